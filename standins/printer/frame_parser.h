// Cuts the byte stream the printer receives into frames. Three framings
// arrive on the data port:
//   print records  STX, record, ETX; the record's size follows from its
//                  command ("DTI" from its raster lines);
//   requests       STX, the record's length as 4 decimal digits, record, ETX
//                  (as the language monitor passes device-control requests);
//   program        STX, "IDS" header, 4-byte big-endian size, program, ETX.
// A print record has three upper-case letters at bytes 6-8 of its frame;
// a request has its length digits there and its mnemonic at bytes 10-12.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models.h"

namespace kvprinter {

enum class Framing { Print, Request, Program };

struct Frame {
  Framing framing;
  std::size_t offset;                // stream offset of the frame's STX
  std::vector<std::uint8_t> record;  // without STX, length digits and ETX
  std::string command() const;       // bytes 5-7 of the record, as received
};

struct StreamError {
  std::size_t offset;    // stream offset of the offending byte
  std::string in;        // record or frame part it was found in
  std::string expected;
  std::string found;
  std::string message() const;
};

class FrameParser {
 public:
  explicit FrameParser(const ModelInfo& model) : model_(model) {}

  void feed(std::span<const std::uint8_t> bytes);
  // The next complete frame, or nothing when more bytes are needed or the
  // stream is malformed (then error() tells where).
  std::optional<Frame> next();
  // The stream has ended: bytes of an unfinished frame are an error.
  void finish();

  const std::optional<StreamError>& error() const { return error_; }
  std::size_t received() const { return base_ + buffer_.size() - start_; }

 private:
  enum class Scan { Frame, More, Failed };
  struct Found {
    Framing framing;
    std::size_t recordBegin;  // within the frame
    std::size_t recordSize;
    std::size_t frameSize;    // STX to ETX
  };
  // Each looks at the frame starting at start_.
  Scan scan(Found& found);
  Scan scan_print(Found& found);
  Scan scan_raster(Found& found);
  Scan scan_program(Found& found);
  Scan fail(std::size_t at, std::string in, std::string expected, std::string found);
  Scan more(std::string in, std::string expected);
  std::size_t available() const { return buffer_.size() - start_; }
  std::uint8_t at(std::size_t i) const { return buffer_[start_ + i]; }

  const ModelInfo& model_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;      // first unconsumed byte of buffer_
  std::size_t base_ = 0;       // stream offset of buffer_[start_]
  std::size_t rasterScan_ = 0; // "DTI" lines already checked in the frame at start_
  bool ended_ = false;
  std::optional<StreamError> error_;
  StreamError pending_;         // what the frame at start_ still waits for
};

// A program frame larger than this is refused rather than buffered.
inline constexpr std::size_t kMaxProgramSize = 64u << 20;
// The most raster lines a spec record can announce (an unsigned 16-bit count).
inline constexpr std::size_t kMaxRasterLines = 65535;

}  // namespace kvprinter
