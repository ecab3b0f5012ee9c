/*
 * Carries one connection's byte stream through the frame parser to the printer. feed hands bytes
 * to the parser and, for each complete frame, checks it against the channel, dispatches it by
 * framing and writes one log line. It returns framed replies for the caller to send. The first
 * stream error is reported to the log and to standard error, and later bytes are ignored. finish
 * runs once the connection ends: it flushes the parser, checks the job's end and logs the counts.
 */
#include "session.h"

#include <cstdio>

#include "decimal.h"
#include "device_control.h"

namespace kvprinter {

std::string_view channel_name(Channel channel) {
  switch (channel) {
    case Channel::Data: return "raw";
    case Channel::Status: return "status";
    case Channel::Lpr: return "lpr";
    case Channel::File: return "file";
  }
  return "";
}

// Gives every log record the same four leading fields; callers add their own before passing it to
// the printer's output.
JsonObject log_line(const Printer& printer, std::string_view record, Channel channel, std::size_t offset) {
  JsonObject line;
  line.text("record", record)
      .text("model", printer.model.name)
      .text("channel", channel_name(channel))
      .number("offset", static_cast<long long>(offset));
  return line;
}

void report_error(Printer& printer, Channel channel, const StreamError& error) {
  JsonObject line = log_line(printer, "error", channel, error.offset);
  line.text("in", error.in).text("expected", error.expected).text("found", error.found).text("message", error.message());
  printer.output.log(line);
  std::fprintf(stderr, "kvprinter: %s stream: %s\n", std::string(channel_name(channel)).c_str(),
               error.message().c_str());
}

std::string Session::feed(std::span<const std::uint8_t> bytes) {
  std::string replies;
  // After the first error the rest of the stream is dropped unparsed.
  if (error_) return replies;
  parser_.feed(bytes);
  while (std::optional<Frame> frame = parser_.next()) {
    ++frames_;
    // The frame's printable command names its record. The line is logged even when handling fails,
    // with whatever handle added to it.
    JsonObject line = log_line(printer_, printable(as_bytes(frame->command())), channel_, frame->offset);
    std::optional<StreamError> error = handle(*frame, line, replies);
    printer_.output.log(line);
    if (error) {
      fail(*error);
      return replies;
    }
  }
  // A parser error is taken up only after every frame completed before it has been handled.
  if (parser_.error()) fail(*parser_.error());
  return replies;
}

// The status connection carries only GMS requests, and GMS belongs to it alone; the File channel
// may mix both.
std::optional<StreamError> Session::check_channel(const Frame& frame) const {
  const bool sensors = frame.framing == Framing::Request && frame.command() == "GMS";
  if (channel_ == Channel::Status && !sensors)
    return StreamError{frame.offset, "status connection", "a GMS request, the only traffic of this connection",
                       "\"" + printable(as_bytes(frame.command())) + "\""};
  if (channel_ != Channel::File && channel_ != Channel::Status && sensors)
    return StreamError{frame.offset + 10, "GMS request", "GMS on the status connection, not the data connection",
                       "GMS"};
  return std::nullopt;
}

std::optional<StreamError> Session::handle(const Frame& frame, JsonObject& line, std::string& replies) {
  if (std::optional<StreamError> error = check_channel(frame)) return error;
  switch (frame.framing) {
    case Framing::Print:
      return decode_print_frame(frame, printer_.model, job_, printer_.state, printer_.output, line);
    case Framing::Program:
      receive_program(frame, printer_.model, printer_.state, printer_.output, line);
      return std::nullopt;
    case Framing::Request: {
      RequestOutcome outcome = answer_request(frame, printer_.model, printer_.state, printer_.output, line);
      // Each answered request appends its framed reply, so one read can send back several replies.
      if (outcome.reply) replies += frame_reply(*outcome.reply);
      return outcome.error;
    }
  }
  return std::nullopt;
}

void Session::fail(const StreamError& error) {
  error_ = error;
  report_error(printer_, channel_, error);
}

// The parser's leftover bytes and the job are checked only if no error came first. A connection
// that sent no bytes writes no end line.
void Session::finish() {
  if (!error_) {
    parser_.finish();
    if (parser_.error()) fail(*parser_.error());
    else if (std::optional<StreamError> error = finish_job(job_, parser_.received())) fail(*error);
  }
  if (parser_.received() == 0) return;
  JsonObject line = log_line(printer_, "end", channel_, parser_.received());
  line.number("bytes", static_cast<long long>(parser_.received()))
      .number("frames", frames_)
      .number("labels", job_.labels)
      .flag("malformed", error_.has_value());
  printer_.output.log(line);
}

}  // namespace kvprinter
