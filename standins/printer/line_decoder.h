// Raster lines of the image block: the printer receives each line's bytes
// in pairs taken from the end of the composed line, every byte bit-reversed.
#pragma once

#include <cstdint>
#include <span>

namespace kvprinter {

// From the transmitted image bytes of one line (after its two lead bytes)
// back to the composed line: byte 0 bit 7 is the leftmost dot. Both spans
// are one head width long (an even number of bytes).
void decode_line(std::span<const std::uint8_t> transmitted, std::span<std::uint8_t> composed);

}  // namespace kvprinter
