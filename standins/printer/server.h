// The printer on the network: the raw data port, the status port and, on
// request, LPR; one poll loop serves every connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "lpr_session.h"
#include "session.h"

namespace kvprinter {

enum class Fault {
  None,
  Refuse,       // ports bound but not listening: connections are refused
  Stall,        // connections accepted and never read or answered
  CloseMidJob,  // a data connection closed after its first frame
  LprNak,       // one LPR acknowledgement is a non-zero byte
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int dataPort = 10000;   // 0: any free port (with a free port after it)
  int statusPort = -1;    // -1: the data port + 1
  bool lpr = false;
  int lprPort = 515;      // 0: any free port
  Fault fault = Fault::None;
  int nakAt = 1;          // LprNak: the acknowledgement answered with 1
  bool once = false;      // stop after the first data or LPR connection
  std::string controlPath;  // local socket of the control interface; "" none
};

// Sends control commands to a serving printer, one a line; each answer is
// "ok" or "error: ..." and is appended to `answers`. False when the printer
// cannot be reached or refused a command.
bool send_control(const std::string& path, const std::vector<std::string>& commands, std::string& answers);

// Parses a --fault value: "refuse", "stall", "close-mid-job", "lpr-nak" or
// "lpr-nak:N".
bool parse_fault(std::string_view text, ServerOptions& options);

class Server {
 public:
  Server(Printer& printer, ServerOptions options) : printer_(printer), options_(std::move(options)) {}
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Binds the ports; false with `error` set when one cannot be had.
  bool open(std::string& error);
  int data_port() const { return dataPort_; }
  int status_port() const { return statusPort_; }
  int lpr_port() const { return lprPort_; }
  // "KV-730Ne on 127.0.0.1: data port 10000, status port 10001, ..."
  std::string ready_line() const;
  // Serves until `stopFd` becomes readable, or after the first job with
  // `once`.
  void run(int stopFd);

 private:
  struct Connection {
    int fd = -1;
    Channel channel = Channel::Data;
    bool stalled = false;
    std::size_t received = 0;
    std::unique_ptr<Session> session;  // raw data or status connection
    std::unique_ptr<LprSession> lpr;
  };
  bool bind_pair(std::string& error);
  int listen_on(int port, int& bound, std::string& error);
  void accept_on(int listener, Channel channel);
  void serve_control();
  bool serve(Connection& connection);  // false once the connection is over
  void end(Connection& connection);

  Printer& printer_;
  ServerOptions options_;
  int dataListener_ = -1, statusListener_ = -1, lprListener_ = -1, controlListener_ = -1;
  int dataPort_ = 0, statusPort_ = 0, lprPort_ = 0;
  std::vector<Connection> connections_;
  bool jobDone_ = false;
};

}  // namespace kvprinter
