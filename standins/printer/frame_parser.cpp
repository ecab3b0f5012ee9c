/*
 * Frames are cut from a growing byte buffer: feed appends bytes, and next asks scan to classify
 * the frame at start_, which then either yields the frame, waits for more bytes, or records a
 * StreamError that stops all further parsing. scan picks the framing from the first nine bytes and
 * hands print records to scan_print, which branches further to scan_raster and scan_program.
 * Offsets in frames and errors are stream offsets (buffer position plus base_), so they stay valid
 * after the consumed front of the buffer is erased. Call finish once the stream ends so that a
 * frame cut short becomes an error.
 */
#include "frame_parser.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "decimal.h"

namespace kvprinter {
namespace {

constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;

// Formats a byte for messages, e.g. 0x0A as "0x0A".
std::string hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

bool is_upper(std::uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }
bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Fixed record sizes of the print commands, without STX and ETX.
std::optional<std::size_t> print_record_size(const ModelInfo& model, std::string_view command) {
  // PRS and FES sizes depend on the model; any command not listed here is reported as unknown by
  // scan_print.
  if (command == "PRS" || command == "FES") return model.specRecordSize;
  if (command == "EOP") return 12;
  if (command == "CTS") return 8;
  return std::nullopt;
}

}  // namespace

std::string Frame::command() const {
  // A print record begins right after STX and a request record after the length digits, so these
  // are frame bytes 6-8 and 10-12 respectively; a record shorter than 8 bytes yields an empty
  // string.
  return record.size() >= 8 ? std::string(record.begin() + 5, record.begin() + 8) : std::string();
}

std::string StreamError::message() const {
  // Reads e.g. "offset 14, EOP record: expected ETX (0x03) after the 12-byte record, found 0x41";
  // the found part is dropped when empty.
  std::string text = "offset " + std::to_string(offset) + ", " + in + ": expected " + expected;
  if (!found.empty()) text += ", found " + found;
  return text;
}

void FrameParser::feed(std::span<const std::uint8_t> bytes) {
  // After an error or finish the parser takes no more bytes.
  if (error_ || ended_) return;
  // The consumed front is erased only once it is at least half the buffer, so waiting bytes are
  // moved rarely; base_ already holds the stream offset, so nothing else changes.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameParser::next() {
  if (error_ || available() == 0) return std::nullopt;
  Found found{};
  // More and Failed both return nothing; the caller tells them apart through error().
  if (scan(found) != Scan::Frame) return std::nullopt;
  Frame frame{found.framing, base_, {}};
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + found.recordBegin);
  frame.record.assign(first, first + static_cast<std::ptrdiff_t>(found.recordSize));
  // Both advance together so base_ keeps naming the stream offset of buffer_[start_].
  start_ += found.frameSize;
  base_ += found.frameSize;
  // The next frame's raster lines start uncounted.
  rasterScan_ = 0;
  return frame;
}

void FrameParser::finish() {
  ended_ = true;
  if (error_ || available() == 0) return;
  Found found{};
  // A Frame result is left for next() and Failed has already set error_; only a frame still
  // waiting for bytes becomes an error here, placed at the end of the stream.
  if (scan(found) == Scan::More) {
    error_ = pending_;
    error_->offset = received();
    error_->found = "the end of the stream";
  }
}

// at is relative to the frame's STX and becomes a stream offset by adding base_.
FrameParser::Scan FrameParser::fail(std::size_t at, std::string in, std::string expected, std::string found) {
  error_ = StreamError{base_ + at, std::move(in), std::move(expected), std::move(found)};
  return Scan::Failed;
}

FrameParser::Scan FrameParser::more(std::string in, std::string expected) {
  // Only remembered: finish fills in the offset if the stream ends while this is still awaited.
  pending_ = StreamError{0, std::move(in), std::move(expected), {}};
  return Scan::More;
}

FrameParser::Scan FrameParser::scan(Found& found) {
  // Bytes between frames are not skipped; anything but STX at a frame start is an error.
  if (at(0) != STX) return fail(0, "frame", "STX (0x02)", hex(at(0)));
  if (available() < 9) return more("frame header", "a record header or a request length after STX");
  // Three upper-case letters at frame bytes 6-8 are taken as a print record's command; only
  // otherwise are bytes 1-4 read as a request length.
  if (is_upper(at(6)) && is_upper(at(7)) && is_upper(at(8))) return scan_print(found);
  if (!(is_digit(at(1)) && is_digit(at(2)) && is_digit(at(3)) && is_digit(at(4))))
    return fail(1, "frame header",
                "a print record header (model prefix and command) or a 4-digit request length",
                "\"" + printable({buffer_.data() + start_ + 1, 8}) + "\"");

  // The four bytes were just checked to be digits; e.g. "0012" gives a 12-byte record.
  const std::size_t length = static_cast<std::size_t>(*parse_decimal({buffer_.data() + start_ + 1, 4}, false));
  // The record must hold at least the 5-byte prefix and a 3-letter mnemonic.
  if (length < 8) return fail(1, "request frame", "a record length of at least 8", std::to_string(length));
  if (available() < 10) return more("request header", "the model prefix of the request");
  const std::string_view prefix(reinterpret_cast<const char*>(buffer_.data() + start_ + 5), 5);
  if (prefix != model_.prefix)
    return fail(5, "request header", "model prefix \"" + std::string(model_.prefix) + "\" (" +
                std::string(model_.name) + ")", "\"" + printable(as_bytes(prefix)) + "\"");
  // The record starts after STX and the 4 digits; e.g. length 12 makes an 18-byte frame with ETX
  // at byte 17.
  found = {Framing::Request, 5, length, 1 + 4 + length + 1};
  if (available() < found.frameSize)
    return more("request of " + std::to_string(length) + " bytes", "the rest of the request and ETX");
  if (at(found.frameSize - 1) != ETX)
    return fail(found.frameSize - 1, "request of " + std::to_string(length) + " bytes",
                "ETX (0x03) after the record", hex(at(found.frameSize - 1)));
  return Scan::Frame;
}

FrameParser::Scan FrameParser::scan_print(Found& found) {
  const std::string_view prefix(reinterpret_cast<const char*>(buffer_.data() + start_ + 1), 5);
  const std::string command(buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 6),
                            buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 9));
  if (prefix != model_.prefix)
    return fail(1, command + " record header", "model prefix \"" + std::string(model_.prefix) + "\" (" +
                std::string(model_.name) + ")", "\"" + printable(as_bytes(prefix)) + "\"");
  if (command == "DTI") return scan_raster(found);
  if (command == "IDS") return scan_program(found);
  const std::optional<std::size_t> size = print_record_size(model_, command);
  if (!size) return fail(6, "record header", "command PRS, FES, DTI, EOP, CTS or IDS", "\"" + command + "\"");

  const std::string in = command + " record";
  const std::string expected = "ETX (0x03) after the " + std::to_string(*size) + "-byte record";
  // The fixed records are all text, so an early ETX shows a short record.
  const std::size_t seen = std::min(available(), 1 + *size);
  for (std::size_t i = 9; i < seen; ++i)
    if (at(i) == ETX) return fail(i, in, expected, "ETX after " + std::to_string(i - 1) + " bytes");
  // E.g. CTS: an 8-byte record, a 10-byte frame with ETX at byte 9.
  found = {Framing::Print, 1, *size, 1 + *size + 1};
  if (available() < found.frameSize) return more(in, expected);
  if (at(found.frameSize - 1) != ETX) return fail(found.frameSize - 1, in, expected, hex(at(found.frameSize - 1)));
  return Scan::Frame;
}

FrameParser::Scan FrameParser::scan_raster(Found& found) {
  // The record header: 5-byte prefix, "DTI" and four zero bytes, frame bytes 1-12.
  constexpr std::size_t kHeader = 12;
  // Zero bytes already received are checked before the header is complete, so a wrong byte fails
  // at once.
  for (std::size_t i = 9; i < std::min(available(), 1 + kHeader); ++i)
    if (at(i) != 0) return fail(i, "DTI header", "four 0x00 bytes after the command", hex(at(i)));
  if (available() < 1 + kHeader) return more("DTI header", "four 0x00 bytes after the command");

  const std::size_t lineSize = model_.rasterLineSize();
  // Each call resumes at line rasterScan_, so lines checked on an earlier call with fewer bytes
  // are not checked again.
  for (;;) {
    const std::size_t line = 1 + kHeader + rasterScan_ * lineSize;
    const std::string in = "DTI line " + std::to_string(rasterScan_ + 1);
    const std::string expected = "a " + std::to_string(lineSize) + "-byte raster line (0x00 0x00 and " +
                                 std::to_string(model_.headWidthBytes()) + " image bytes) or ETX";
    if (available() <= line) return more(in, expected);
    // A line starts with a zero byte, so an ETX where a line would start ends the record; with no
    // lines the record is the 12-byte header and the frame 14 bytes.
    if (at(line) == ETX) {
      found = {Framing::Print, 1, line - 1, line + 1};
      return Scan::Frame;
    }
    // After kMaxRasterLines lines only ETX is accepted.
    if (rasterScan_ == kMaxRasterLines)
      return fail(line, in, "ETX: a page has at most " + std::to_string(kMaxRasterLines) + " lines", hex(at(line)));
    for (std::size_t i = line; i < std::min(available(), line + 2); ++i)
      if (at(i) != 0) return fail(i, in, expected, hex(at(i)));
    // Only a complete line is counted; until then the same line is re-examined on the next call.
    if (available() < line + lineSize) return more(in, expected);
    ++rasterScan_;
  }
}

FrameParser::Scan FrameParser::scan_program(Found& found) {
  if (available() < 13) return more("IDS program frame", "a 4-byte program size");
  // Frame bytes 9-12, after the prefix and "IDS", give the program size, big-endian.
  const std::size_t size = (std::size_t{at(9)} << 24) | (std::size_t{at(10)} << 16) |
                           (std::size_t{at(11)} << 8) | std::size_t{at(12)};
  // A size above the limit fails at once, before the parser waits for the program.
  if (size > kMaxProgramSize)
    return fail(9, "IDS program frame", "a program size up to " + std::to_string(kMaxProgramSize),
                std::to_string(size));
  // The record is the 12-byte header plus the program; e.g. size 100 gives a 114-byte frame with
  // ETX at byte 113.
  found = {Framing::Program, 1, 12 + size, 1 + 12 + size + 1};
  const std::string expected = "a " + std::to_string(size) + "-byte program and ETX";
  if (available() < found.frameSize) return more("IDS program frame", expected);
  if (at(found.frameSize - 1) != ETX)
    return fail(found.frameSize - 1, "IDS program frame", expected, hex(at(found.frameSize - 1)));
  return Scan::Frame;
}

}  // namespace kvprinter
