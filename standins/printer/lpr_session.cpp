/*
 * A state machine driven by feed: each step reads a command line, a subcommand line, a file's
 * exact bytes, the file's zero terminator or, for data of unknown size, everything up to the
 * close. Lines and files may arrive split across calls, as line_ and remaining_ carry the
 * progress. Each data file gets its own Session that parses its bytes, while control files are
 * logged whole. A protocol error or the planned negative acknowledgement closes the connection,
 * and finish must be called when the peer closes.
 */
#include "lpr_session.h"

#include <algorithm>
#include <cstdio>

#include "decimal.h"

namespace kvprinter {
namespace {

// Longest command or subcommand line accepted, line feed not counted.
constexpr std::size_t kMaxLine = 1024;
constexpr long long kMaxControlFile = 65536;

}  // namespace

std::string LprSession::feed(std::span<const std::uint8_t> bytes, bool& close) {
  std::string reply;
  // Bytes still left when the session closes are dropped.
  while (!bytes.empty() && step_ != Step::Closed) {
    switch (step_) {
      case Step::Command:
      case Step::Subcommand:
        take_line(bytes, reply);
        break;
      case Step::ControlFile:
      case Step::DataFile: {
        // Takes no more than the announced file size; the remaining bytes go to the next step.
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(remaining_, static_cast<long long>(bytes.size())));
        if (step_ == Step::ControlFile) controlFile_.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        else data_->feed(bytes.first(n));  // no way back to the client inside an exact-size file
        remaining_ -= static_cast<long long>(n);
        offset_ += n;
        bytes = bytes.subspan(n);
        // A file split across many feeds still ends in FileEnd, which wants the zero byte next.
        if (remaining_ == 0) step_ = Step::FileEnd;
        break;
      }
      case Step::FileEnd: {
        const std::uint8_t end = bytes[0];
        bytes = bytes.subspan(1);
        ++offset_;
        if (end != 0) {
          char found[8];
          std::snprintf(found, sizeof found, "0x%02X", end);
          fail("LPR file " + fileName_, "a zero byte after the file", found);
          break;
        }
        if (fileIsData_) end_data_file();
        else log_control_file();
        // Back to subcommands, where another file or an abort may follow.
        if (acknowledge(reply)) step_ = Step::Subcommand;
        break;
      }
      case Step::DataUntilClose:
        // Only here are the data session's replies sent back to the client.
        reply += data_->feed(bytes);
        offset_ += bytes.size();
        bytes = {};
        break;
      case Step::Closed:
        break;
    }
  }
  close = step_ == Step::Closed;
  return reply;
}

void LprSession::take_line(std::span<const std::uint8_t>& bytes, std::string& reply) {
  // A line without its line feed yet stays in line_ until later bytes complete it.
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
  const std::size_t n = static_cast<std::size_t>(end - bytes.begin());
  line_.append(bytes.begin(), end);
  offset_ += n;
  bytes = bytes.subspan(n);
  // The limit is checked on the text received so far, so an endless line fails without waiting for
  // its end.
  if (line_.size() > kMaxLine) {
    fail("LPR command line", "a line feed within " + std::to_string(kMaxLine) + " bytes", "a longer line");
    return;
  }
  if (bytes.empty()) return;
  bytes = bytes.subspan(1);  // the line feed
  ++offset_;
  if (step_ == Step::Command) command(reply);
  else subcommand(reply);
  line_.clear();
}

void LprSession::command(std::string& reply) {
  // Only the receive-job command (0x02) is accepted.
  if (line_.empty() || line_[0] != '\x02') {
    fail("LPR command", "receive job (0x02, queue name, line feed)", "\"" + printable(as_bytes(line_)) + "\"");
    return;
  }
  queue_ = line_.substr(1);
  if (acknowledge(reply)) step_ = Step::Subcommand;
}

void LprSession::subcommand(std::string& reply) {
  const char code = line_.empty() ? '\0' : line_[0];
  if (code == '\x01') {  // abort the job: what came so far is dropped
    // The data session is dropped without finish, and the step stays Subcommand.
    data_.reset();
    controlFile_.clear();
    acknowledge(reply);
    return;
  }
  // The count runs from after the code to the first space, e.g. code 0x03 then "120 dfA1" gives
  // count 120 and file name "dfA1".
  const std::size_t space = line_.find(' ');
  const std::optional<long long> count =
      space == std::string::npos ? std::nullopt : parse_digits(as_bytes(std::string_view(line_).substr(1, space - 1)));
  // A name must follow the space; a control file over the limit is refused here rather than
  // buffered.
  if ((code != '\x02' && code != '\x03') || !count || space + 1 >= line_.size() ||
      (code == '\x02' && *count > kMaxControlFile)) {
    fail("LPR subcommand",
         "control file (0x02, up to " + std::to_string(kMaxControlFile) +
             " bytes) or data file (0x03) with its byte count, a space and the file name, or abort (0x01)",
         "\"" + printable(as_bytes(line_)) + "\"");
    return;
  }
  fileName_ = line_.substr(space + 1);
  fileIsData_ = code == '\x03';
  remaining_ = *count;
  if (fileIsData_) {
    // Each data file parses into a new Session.
    data_ = std::make_unique<Session>(printer_, Channel::Lpr);
  } else {
    controlFile_.clear();
  }
  if (!acknowledge(reply)) return;
  // The unknown-size count is honoured only for data files; a zero count goes straight to the
  // terminating zero byte.
  if (fileIsData_ && *count == kLprUnknownSize) step_ = Step::DataUntilClose;
  else if (remaining_ == 0) step_ = Step::FileEnd;
  else step_ = fileIsData_ ? Step::DataFile : Step::ControlFile;
}

void LprSession::log_control_file() {
  JsonObject line = log_line(printer_, "LPR", Channel::Lpr, offset_);
  line.text("queue", queue_)
      .text("controlFile", fileName_)
      .text("control", controlFile_);
  printer_.output.log(line);
}

bool LprSession::acknowledge(std::string& reply) {
  // Every acknowledgement is counted, for commands, subcommands, aborts and file ends alike; a
  // nakAt_ of 0 is never reached because the count starts at 1.
  if (++acknowledgements_ != nakAt_) {
    reply += '\0';
    return true;
  }
  reply += '\x01';
  JsonObject line = log_line(printer_, "fault", Channel::Lpr, offset_);
  line.text("fault", "lpr-nak").number("acknowledgement", acknowledgements_);
  printer_.output.log(line);
  // After the negative acknowledgement nothing more is read.
  step_ = Step::Closed;
  return false;
}

void LprSession::fail(std::string in, std::string expected, std::string found) {
  report_error(printer_, Channel::Lpr, {offset_, std::move(in), std::move(expected), std::move(found)});
  // Closing stops feed from taking any more bytes.
  step_ = Step::Closed;
}

void LprSession::end_data_file() {
  data_->finish();
  // Resetting makes frames() report 0 again.
  data_.reset();
}

void LprSession::finish() {
  switch (step_) {
    case Step::Command:
    case Step::Subcommand:
      // A partial line cut by the close is an error; a close between lines is not.
      if (!line_.empty()) fail("LPR command line", "the rest of the line and a line feed", "the end of the connection");
      break;
    case Step::ControlFile:
    case Step::DataFile:
    case Step::FileEnd:
      // In FileEnd remaining_ is 0, so only the zero byte is missing.
      fail("LPR file " + fileName_, std::to_string(remaining_) + " more bytes and a zero byte",
           "the end of the connection");
      break;
    // Closing is the normal end of an unknown-size data file.
    case Step::DataUntilClose:
    case Step::Closed:
      break;
  }
  // A data session still open, including one cut short by an error, is finished here.
  if (data_) end_data_file();
}

}  // namespace kvprinter
