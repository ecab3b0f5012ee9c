/*
 * Keeps one fixed row of identity and head geometry per model and finds a row either by the Model
 * value or by its exact display name.
 */
#include "models.h"

#include <array>

namespace kvprinter {
namespace {

// Rows follow the order of the Model enumerators and each index field equals its row position,
// because model_info indexes this array by casting the enum.
constexpr std::array<ModelInfo, 4> kModels{{
    {Model::Kv730Ne, 0, "KV-730Ne", "73200", 8, 640, 180, 5},
    {Model::Kv5200T, 1, "KV-5200T", "52200", 12, 1536, 260, 5},
    {Model::Kv5200T24, 2, "KV-5200T 24dpm", "5F200", 24, 2688, 262, 2},
    {Model::Kv8800T, 3, "KV-8800T", "8T200", 12, 960, 208, 5},
}};

// Pins each head width to a whole number of bytes, so headWidthBytes drops no dots.
static_assert(kModels[0].headWidthDots / 8 == 80 && kModels[1].headWidthDots / 8 == 192 &&
              kModels[2].headWidthDots / 8 == 336 && kModels[3].headWidthDots / 8 == 120);

}  // namespace

const ModelInfo& model_info(Model model) { return kModels[static_cast<std::size_t>(model)]; }

std::span<const ModelInfo> all_models() { return kModels; }

std::optional<Model> model_by_name(std::string_view name) {
  for (const ModelInfo& info : kModels)
    if (info.name == name) return info.model;
  return std::nullopt;
}

}  // namespace kvprinter
