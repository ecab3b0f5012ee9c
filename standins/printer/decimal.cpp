/*
 * Reads and writes the fixed-width ASCII decimal fields of records and replies. Parsing accepts
 * digits only, with a leading '-' allowed in signed fields, and checks the 16-bit range;
 * formatting zero-pads, and counters are clamped to what the width can show.
 */
#include "decimal.h"

#include <algorithm>
#include <cstdio>

namespace kvprinter {

std::optional<long long> parse_digits(std::span<const std::uint8_t> text) {
  // At most 18 digits, so the value stays below 10^18 and cannot overflow a long long; an empty
  // field has no value.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (std::uint8_t c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> parse_decimal(std::span<const std::uint8_t> text, bool isSigned) {
  const bool negative = isSigned && !text.empty() && text[0] == '-';
  const std::optional<long long> digits = parse_digits(text.subspan(negative ? 1 : 0));
  if (!digits) return std::nullopt;
  const long long value = negative ? -*digits : *digits;
  // A lone "-" fails in parse_digits as an empty span. Signed fields hold -32768 to 32767 and
  // unsigned ones 0 to 65535, so "65536" is refused.
  if (isSigned ? (value < -32768 || value > 32767) : value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

std::string format_decimal(long long value, std::size_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", static_cast<int>(width), value);
  // Longer output is cut, not widened: 12345 at width 3 prints "12345" and keeps "123".
  return std::string(text).substr(0, width);
}

std::string format_count(long long value, std::size_t width) {
  long long largest = 1;
  // largest - 1 is the widest value the field can show, for example 999 at width 3, so 1234 is
  // sent as "999" and -5 as "000".
  for (std::size_t i = 0; i < width; ++i) largest *= 10;
  return format_decimal(std::clamp(value, 0LL, largest - 1), width);
}

std::string printable(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    // The backslash is escaped as well ("\x5C"), so each \x in the output marks an escaped byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

}  // namespace kvprinter
