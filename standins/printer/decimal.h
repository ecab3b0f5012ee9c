// Fixed-width ASCII decimal fields, as the records and replies carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvprinter {

// The value of a field of zero-padded digits; a signed field may start with
// '-'. Nothing else is allowed (no spaces, no '+', at least one digit), and
// the value must fit the field's 16-bit type.
std::optional<int> parse_decimal(std::span<const std::uint8_t> text, bool isSigned);

// The value of a field of digits only (request parameters, up to 18 digits).
std::optional<long long> parse_digits(std::span<const std::uint8_t> text);

// The sender's rule: the value formatted zero-padded to at least `width`
// characters, of which the first `width` are kept.
std::string format_decimal(long long value, std::size_t width);

// A reply's counter: zero-padded, held at the largest value the width shows.
std::string format_count(long long value, std::size_t width);

// Bytes shown to a reader: printable ASCII as is, others as \xNN.
std::string printable(std::span<const std::uint8_t> bytes);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kvprinter
