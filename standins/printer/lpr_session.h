// The printer's side of an LPR connection (RFC 1179): the receive-job
// command, its control-file and data-file subcommands, one acknowledgement
// byte per step. A data file of exact size ends with a zero byte; one whose
// size is announced as "125899906843000" runs until the connection closes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "session.h"

namespace kvprinter {

inline constexpr long long kLprUnknownSize = 125899906843000LL;

class LprSession {
 public:
  // nakAt: the number of the acknowledgement (from 1) answered with a
  // non-zero byte, after which the connection closes; 0 for none.
  LprSession(Printer& printer, int nakAt) : printer_(printer), nakAt_(nakAt) {}

  // Takes received bytes; returns the bytes to send back. `close` is set
  // when the printer ends the connection.
  std::string feed(std::span<const std::uint8_t> bytes, bool& close);
  // The peer closed the connection.
  void finish();

  int frames() const { return data_ ? data_->frames() : 0; }

 private:
  enum class Step { Command, Subcommand, ControlFile, DataFile, FileEnd, DataUntilClose, Closed };

  void take_line(std::span<const std::uint8_t>& bytes, std::string& reply);
  void command(std::string& reply);
  void subcommand(std::string& reply);
  void log_control_file();
  bool acknowledge(std::string& reply);
  void fail(std::string in, std::string expected, std::string found);
  void end_data_file();

  Printer& printer_;
  int nakAt_;
  Step step_ = Step::Command;
  std::size_t offset_ = 0;      // connection bytes taken so far
  std::string line_;            // command or subcommand line being read
  std::string queue_;
  int acknowledgements_ = 0;
  long long remaining_ = 0;     // bytes of the file being received
  bool fileIsData_ = false;     // the file ending with FileEnd is the data file
  std::string controlFile_;
  std::string fileName_;
  std::unique_ptr<Session> data_;
};

}  // namespace kvprinter
