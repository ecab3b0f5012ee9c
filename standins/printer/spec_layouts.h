// Field layouts of the spec record ("PRS" and "FES") of each model.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "models.h"

namespace kvprinter {

enum class FieldKind : std::uint8_t {
  Signed,    // a signed 16-bit value, a minus sign inside the width
  Unsigned,  // an unsigned 16-bit value
  Constant,  // fixed digits; checked, not reported
};

struct SpecField {
  std::string_view name;
  std::uint16_t offset;
  std::uint8_t width;
  FieldKind kind;
  std::int16_t constant;  // the value of a Constant field
};

// The fields after the 8-byte header, in offset order, covering the record
// without gap up to the model's spec record size.
std::span<const SpecField> spec_layout(Model model);

}  // namespace kvprinter
