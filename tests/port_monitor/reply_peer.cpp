// The answering printer connection of the status-connection tests.
#include "reply_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "peers.h"

namespace peers {
namespace {

// Checks `done` every 5 ms. It returns false only when the deadline has passed with `done` still
// false, so a timeout of 0 succeeds only if `done` already holds.
template <typename Done>
bool WaitUntil(const Done& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits for input in short steps so that stopping is noticed.
bool Readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd item{fd, POLLIN, 0};
    // Each poll lasts at most 50 ms, so a stop is seen within about that long. A poll error, such
    // as an interrupted call, gives false just as a stop does.
    int ready = poll(&item, 1, 50);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

}  // namespace

ReplyPeer::ReplyPeer() {
  // Port 0 lets the system choose a free port, and getsockname reads back which one. If Listen
  // fails, no thread starts and Port stays 0.
  listener_ = Listen("127.0.0.1", 0);
  if (listener_ < 0) return;
  sockaddr_in at{};
  socklen_t length = sizeof at;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
  port_ = ntohs(at.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ReplyPeer::~ReplyPeer() { Stop(); }

void ReplyPeer::Serve() {
  // Connections are served one at a time; a second one waits in the backlog until the current one
  // ends.
  while (Readable(listener_, stopping_)) {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    // current_ is set before the count rises, so once WaitAccepted returns, Send can reach this
    // connection.
    current_ = fd;
    ++accepted_;
    char buffer[4096];
    for (ssize_t got; Readable(fd, stopping_) && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      std::lock_guard guard(lock_);
      received_.append(buffer, static_cast<size_t>(got));
    }
    // Cleared before close, so a later Send returns false.
    current_ = -1;
    close(fd);
  }
}

bool ReplyPeer::WaitAccepted(int connections, int timeoutMs) {
  return WaitUntil([&] { return accepted_.load() >= connections; }, timeoutMs);
}

bool ReplyPeer::WaitReceived(size_t bytes, int timeoutMs) {
  return WaitUntil(
      [&] {
        std::lock_guard guard(lock_);
        return received_.size() >= bytes;
      },
      timeoutMs);
}

bool ReplyPeer::Send(const std::string& bytes) {
  int fd = current_.load();
  // True only if one send took the whole string. MSG_NOSIGNAL makes a closed peer give false
  // rather than raise SIGPIPE.
  return fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string ReplyPeer::Received() {
  std::lock_guard guard(lock_);
  return received_;
}

void ReplyPeer::Stop() {
  // The flag is set before the join so that Serve's waits end, and the listener is closed only
  // after Serve has stopped using it.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  CloseSocket(listener_);
  listener_ = -1;
}

}  // namespace peers
