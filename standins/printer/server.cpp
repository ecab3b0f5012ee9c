#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvprinter {

namespace {

// When the data port is chosen freely and the status port must sit one above it, up to this many
// pairs are tried. The port after a kernel-chosen one may already be taken.
constexpr int kPairAttempts = 50;
// A control client has this long to send its commands.
constexpr timeval kControlLimit{2, 0};
// Once the buffer holds this many bytes without a newline, no more is read and the control client
// is dropped.
constexpr std::size_t kControlLineLimit = 4096;

// False for an empty path, or for one whose bytes plus the terminating NUL do not fit sun_path, so
// a long path is refused rather than cut short.
bool control_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// These names serve both parse_fault and the ready and fault log lines; the empty string comes
// back only for a value outside the enum.
std::string_view fault_name(Fault fault) {
  switch (fault) {
    case Fault::None: return "none";
    case Fault::Refuse: return "refuse";
    case Fault::Stall: return "stall";
    case Fault::CloseMidJob: return "close-mid-job";
    case Fault::LprNak: return "lpr-nak";
  }
  return "";
}

// Retries after a signal interruption. MSG_NOSIGNAL turns a vanished peer into an error return
// instead of SIGPIPE. False on any error or zero-byte send, after which callers drop the
// connection.
bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Exact names are matched first, then "lpr-nak" with an optional ":N" of one to three digits.
// "lpr-nak" gives nakAt 1 and "lpr-nak:12" gives 12, while "lpr-nak:0", "lpr-nak:" and "lpr-nakx"
// fail. LprNak is kept out of the loop because its name is only a prefix here.
bool parse_fault(std::string_view text, ServerOptions& options) {
  for (Fault fault : {Fault::None, Fault::Refuse, Fault::Stall, Fault::CloseMidJob}) {
    if (text == fault_name(fault)) {
      options.fault = fault;
      return true;
    }
  }
  constexpr std::string_view kNak = "lpr-nak";
  if (text.substr(0, kNak.size()) != kNak) return false;
  options.fault = Fault::LprNak;
  options.nakAt = 1;
  if (text.size() == kNak.size()) return true;
  const std::string number(text.substr(kNak.size() + 1));
  if (text[kNak.size()] != ':' || number.empty() || number.size() > 3 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  options.nakAt = std::stoi(number);
  return options.nakAt > 0;
}

// Closes every socket still open, and removes the control socket's file whenever that socket was
// created.
Server::~Server() {
  for (Connection& connection : connections_) ::close(connection.fd);
  for (int fd : {dataListener_, statusListener_, lprListener_, controlListener_})
    if (fd >= 0) ::close(fd);
  if (controlListener_ >= 0) ::unlink(options_.controlPath.c_str());
}

// The socket is bound to host and port, and listens unless the fault is Refuse. bound receives the
// port actually taken, so port 0 reports the kernel's choice. On failure the result is -1 with
// error set, and the socket is closed.
int Server::listen_on(int port, int& bound, std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + options_.host;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  socklen_t length = sizeof address;
  // A bound socket that does not listen makes the system refuse connections.
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (options_.fault != Fault::Refuse && ::listen(fd, 16) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "cannot listen on " + options_.host + " port " + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  bound = ntohs(address.sin_port);
  return fd;
}

// When both ports are free choices, a kernel-picked data port of 40000 needs 40001 free for
// status. If it is taken, the data socket is closed and a new pair is tried, up to kPairAttempts
// times. Any fixed port gets a single try, and error keeps the last failure.
bool Server::bind_pair(std::string& error) {
  const bool anyPair = options_.dataPort == 0 && options_.statusPort < 0;
  for (int attempt = 0; attempt < (anyPair ? kPairAttempts : 1); ++attempt) {
    dataListener_ = listen_on(options_.dataPort, dataPort_, error);
    if (dataListener_ < 0) return false;
    statusListener_ = listen_on(options_.statusPort < 0 ? dataPort_ + 1 : options_.statusPort, statusPort_, error);
    if (statusListener_ >= 0) return true;
    ::close(dataListener_);
    dataListener_ = -1;
  }
  return false;
}

bool Server::open(std::string& error) {
  if (!bind_pair(error)) return false;
  if (options_.lpr) {
    lprListener_ = listen_on(options_.lprPort, lprPort_, error);
    if (lprListener_ < 0) return false;
  }
  // Without a control path the printer takes no control commands. Otherwise any file left at the
  // path is removed before binding, since bind fails on an existing one.
  if (options_.controlPath.empty()) return true;
  // Only the owner may tell the printer what to do: the socket is made
  // under a mask that leaves it to the owner alone.
  sockaddr_un address{};
  if (!control_address(options_.controlPath, address)) {
    error = "control socket path too long: " + options_.controlPath;
    return false;
  }
  ::unlink(options_.controlPath.c_str());
  controlListener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // umask returns the old mask, which is restored right after bind so only the socket file is
  // affected.
  const mode_t mask = ::umask(0077);
  const bool bound = controlListener_ >= 0 &&
                     ::bind(controlListener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(controlListener_, 4) != 0) {
    error = "cannot listen on " + options_.controlPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// One client: its lines are commands, each answered before the next.
void Server::serve_control() {
  // One client is served to its end inside the poll loop, so every other connection waits
  // meanwhile. The receive timeout bounds each wait on the client to two seconds.
  const int fd = ::accept4(controlListener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kControlLimit, sizeof kControlLimit);
  std::string pending;
  char buffer[512];
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) {
      // At the line limit n is 0, so an overlong line drops the client just like a close or a
      // timeout.
      const ssize_t n = pending.size() < kControlLineLimit ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const std::string command = pending.substr(0, end);
    pending.erase(0, end + 1);
    std::string error;
    // Each command is applied and logged whether or not it succeeded, then answered before the
    // next line is looked at.
    const bool done = apply_control(printer_.state, command, printer_.model, error);
    JsonObject line = log_line(printer_, "control", Channel::File, 0);
    printer_.output.log(line.text("command", command).flag("done", done));
    if (!send_all(fd, done ? "ok\n" : "error: " + error + "\n")) break;
  }
  ::close(fd);
}

bool send_control(const std::string& path, const std::vector<std::string>& commands, std::string& answers) {
  sockaddr_un address{};
  if (!control_address(path, address)) {
    answers += "error: control socket path too long\n";
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    answers += "error: no printer listens on " + path + ": " + std::strerror(errno) + "\n";
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kControlLimit, sizeof kControlLimit);
  bool good = true;
  for (const std::string& command : commands) {
    // A command holding a newline would reach the printer as two commands, so it is refused
    // unsent.
    if (command.find('\n') != std::string::npos || !send_all(fd, command + "\n")) {
      answers += "error: cannot send \"" + command + "\"\n";
      good = false;
      break;
    }
    // The answer is read one byte at a time up to its newline, so nothing of a later answer is
    // consumed. A timeout or close leaves it empty, and it is recorded as "error: no answer".
    std::string answer;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    answers += (answer.empty() ? "error: no answer" : answer) + "\n";
    if (answer != "ok") {
      good = false;
      break;
    }
  }
  ::close(fd);
  return good;
}

std::string Server::ready_line() const {
  std::string line = "kvprinter: " + std::string(printer_.model.name) + " ready on " + options_.host +
                     ", data port " + std::to_string(dataPort_) + ", status port " + std::to_string(statusPort_);
  if (options_.lpr) line += ", LPR port " + std::to_string(lprPort_);
  if (options_.fault != Fault::None) line += " (fault: " + std::string(fault_name(options_.fault)) + ")";
  return line;
}

// LPR connections get an LprSession told which acknowledgement to refuse (0 without LprNak); the
// others get a Session for their channel. Under Stall the connection is marked, so run never asks
// poll for its input.
void Server::accept_on(int listener, Channel channel) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  Connection connection;
  connection.fd = fd;
  connection.channel = channel;
  connection.stalled = options_.fault == Fault::Stall;
  if (channel == Channel::Lpr)
    connection.lpr = std::make_unique<LprSession>(printer_, options_.fault == Fault::LprNak ? options_.nakAt : 0);
  else
    connection.session = std::make_unique<Session>(printer_, channel);
  connections_.push_back(std::move(connection));
}

// False once the peer closed, a read or send failed, the LPR session asked to close, or
// CloseMidJob fired. EINTR keeps the connection open.
bool Server::serve(Connection& connection) {
  std::uint8_t buffer[65536];
  const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  connection.received += static_cast<std::size_t>(n);
  std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
  // To hang up right after the first frame of a job, the bytes are taken one
  // at a time, whatever came in together with it.
  const bool hangUp = options_.fault == Fault::CloseMidJob && connection.channel != Channel::Status;
  while (!bytes.empty()) {
    const auto piece = bytes.first(hangUp ? 1 : bytes.size());
    bytes = bytes.subspan(piece.size());
    bool close = false;
    const std::string replies = connection.lpr ? connection.lpr->feed(piece, close) : connection.session->feed(piece);
    if (!send_all(connection.fd, replies) || close) return false;
    const int frames = connection.lpr ? connection.lpr->frames() : connection.session->frames();
    // received minus the unread bytes is the offset just past the byte that completed the first
    // frame. With 100 bytes in the first read and the frame ending at byte 30, 70 remain, so the
    // fault is logged at 30.
    if (hangUp && frames > 0) {
      JsonObject line = log_line(printer_, "fault", connection.channel, connection.received - bytes.size());
      printer_.output.log(line.text("fault", fault_name(options_.fault)));
      return false;
    }
  }
  return true;
}

// The session finishes its stream, then the socket is closed and fd set to -1, the mark run uses
// for removal. Any data or LPR connection ending counts as the job done for once.
void Server::end(Connection& connection) {
  if (connection.lpr) connection.lpr->finish();
  else connection.session->finish();
  ::close(connection.fd);
  connection.fd = -1;
  if (connection.channel != Channel::Status) jobDone_ = true;
}

// The loop ends on the stop descriptor, on a poll failure other than EINTR, or with once after a
// job connection has ended.
void Server::run(int stopFd) {
  const std::pair<int, Channel> listeners[] = {
      {dataListener_, Channel::Data}, {statusListener_, Channel::Status}, {lprListener_, Channel::Lpr}};
  while (!(options_.once && jobDone_)) {
    // controlListener_ is -1 without a control path, and poll ignores negative descriptors.
    std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {controlListener_, POLLIN, 0}};
    // Under Refuse the sockets are not listening, so they are left out.
    if (options_.fault != Fault::Refuse)
      for (const auto& [fd, channel] : listeners)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    const std::size_t first = fds.size();
    // Jobs are taken one at a time in the order they came, as on a printer's
    // job port: a later job connection is not looked at (fd -1) until the
    // earlier ones have ended, so a job's end never overtakes another's.
    bool jobAhead = false;
    for (const Connection& connection : connections_) {
      const bool job = connection.channel != Channel::Status;
      const bool waiting = job && jobAhead;
      jobAhead = jobAhead || job;
      // A stalled connection asks for no events, yet poll still reports hang-up and error for it.
      fds.push_back({waiting ? -1 : connection.fd, static_cast<short>(connection.stalled ? 0 : POLLIN), 0});
    }

    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A stop request wins over anything else ready in the same round.
    if (fds[0].revents) break;
    if (fds[1].revents) serve_control();

    // fds[first + i] belongs to connections_[i] only while the vector is unchanged. Removal
    // therefore waits until this pass ends, and new connections are accepted after it.
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      Connection& connection = connections_[i];
      const short events = fds[first + i].revents;
      // A stalled connection is kept until its peer goes away.
      const bool over = connection.stalled ? (events & (POLLHUP | POLLERR)) != 0 : events != 0 && !serve(connection);
      if (over) end(connection);
    }
    std::erase_if(connections_, [](const Connection& connection) { return connection.fd < 0; });

    // Entries from 2 up to first are the listeners; each ready one is matched back to its channel
    // by descriptor.
    for (std::size_t i = 2; i < first; ++i) {
      if (!fds[i].revents) continue;
      for (const auto& [fd, channel] : listeners)
        if (fd == fds[i].fd) accept_on(fd, channel);
    }
  }
  // Connections still open when the loop ends are finished too, so their sessions write their end
  // lines.
  for (Connection& connection : connections_) end(connection);
  connections_.clear();
}

}  // namespace kvprinter
