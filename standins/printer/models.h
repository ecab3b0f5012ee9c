// The four KV models as the printer knows itself: identity on the wire,
// resolution and head geometry.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kvprinter {

enum class Model { Kv730Ne, Kv5200T, Kv5200T24, Kv8800T };

struct ModelInfo {
  Model model;
  int index;                 // 0-3, the order every per-model table uses
  std::string_view name;     // "KV-730Ne"
  std::string_view prefix;   // record header prefix, "73200"
  int dotsPerMm;
  int headWidthDots;
  std::size_t specRecordSize;  // "PRS" and "FES"
  int lineMultiple;          // a page's line count is padded to a multiple of it

  std::size_t headWidthBytes() const { return static_cast<std::size_t>(headWidthDots) / 8; }
  std::size_t rasterLineSize() const { return 2 + headWidthBytes(); }
};

const ModelInfo& model_info(Model model);
std::span<const ModelInfo> all_models();
std::optional<Model> model_by_name(std::string_view name);

}  // namespace kvprinter
