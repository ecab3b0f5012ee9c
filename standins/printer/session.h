// One stream of bytes the printer receives (a connection, an LPR data file
// or a saved job): cut into frames, each decoded or answered, each logged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame_parser.h"
#include "models.h"
#include "output.h"
#include "print_decoder.h"
#include "printer_state.h"

namespace kvprinter {

// What every stream of one printer shares.
struct Printer {
  const ModelInfo& model;
  PrinterState state;
  Output output;
};

enum class Channel {
  Data,    // raw port: print jobs and every request but "GMS"
  Status,  // status port: "GMS" only
  Lpr,     // an LPR data file: print jobs and requests but "GMS"
  File,    // a saved job decoded offline: anything
};

std::string_view channel_name(Channel channel);

// The members every line of the record log starts with.
JsonObject log_line(const Printer& printer, std::string_view record, Channel channel, std::size_t offset);

// Logs where and how a stream is malformed, and tells the user.
void report_error(Printer& printer, Channel channel, const StreamError& error);

class Session {
 public:
  Session(Printer& printer, Channel channel) : printer_(printer), channel_(channel), parser_(printer.model) {}

  // Takes the bytes as they arrive; returns the framed replies to send back.
  std::string feed(std::span<const std::uint8_t> bytes);
  // The stream has ended: reports a frame cut off or a page left open, and
  // logs the stream's summary.
  void finish();

  const std::optional<StreamError>& error() const { return error_; }
  int frames() const { return frames_; }
  int labels() const { return job_.labels; }

 private:
  std::optional<StreamError> handle(const Frame& frame, JsonObject& line, std::string& replies);
  std::optional<StreamError> check_channel(const Frame& frame) const;
  void fail(const StreamError& error);

  Printer& printer_;
  Channel channel_;
  FrameParser parser_;
  JobState job_;
  int frames_ = 0;
  std::optional<StreamError> error_;
};

}  // namespace kvprinter
