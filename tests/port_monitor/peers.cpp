// Loopback printers for the port monitor tests.
#include "peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace peers {
namespace {

// One lock shared by every RawSink and LpdPeer; it guards the recorded strings and hashes between
// the serving threads and the test thread.
std::mutex recordLock;

sockaddr_in Address(const char* text, uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  inet_pton(AF_INET, text, &at.sin_addr);
  return at;
}

// Accepts with a poll so that Stop() is noticed.
int AcceptOne(int listener, const std::atomic<bool>& stopping, uint16_t* sourcePort = nullptr) {
  while (!stopping) {
    pollfd item{listener, POLLIN, 0};
    // The 100 ms poll timeout bounds how long a stop request goes unnoticed; failed accepts just
    // retry.
    if (poll(&item, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int fd = accept(listener, reinterpret_cast<sockaddr*>(&from), &length);
    if (fd >= 0) {
      if (sourcePort) *sourcePort = ntohs(from.sin_port);
      return fd;
    }
  }
  return -1;
}

void ResetAndClose(int fd) {
  // With linger on and a zero timeout, close() sends a reset instead of an orderly end, so the
  // sender sees the connection reset.
  linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd);
}

bool WaitFor(const std::atomic<int>& counter, int wanted, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Checks every 5 ms; false once the deadline passes before the counter reaches the wanted count.
  while (counter.load() < wanted) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reads up to and including '\n'; false at end of stream.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  // Reads one byte at a time, so nothing past the '\n' is taken from the socket; those bytes
  // belong to the next protocol step.
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') return true;
  }
  return false;
}

// Holds a reader to a link's speed: after each read it waits until the
// bytes read so far could have crossed the link.
struct LinkPace {
  uint64_t bytesPerSecond;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t bytes = 0;
  void After(size_t got) {
    // A rate of 0 turns pacing off.
    if (!bytesPerSecond) return;
    bytes += got;
    // Sleeps until start + bytes / rate. At 1000000 B/s, after 250000 bytes it wakes 250 ms after
    // start; start is set when the pace is made, once per connection.
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(bytes * 1000000000ull / bytesPerSecond));
  }
};

bool ReadExactly(int fd, std::string& out, size_t size) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    // Loops over short reads; end of stream or an error returns false, leaving out at the full
    // size.
    ssize_t got = read(fd, out.data() + done, size - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void StreamHash::Add(const void* data, size_t size) {
  auto* bytes = static_cast<const unsigned char*>(data);
  // FNV-1a step: xor the byte, then multiply by the 64-bit FNV prime, so byte order changes the
  // value.
  for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
  this->bytes += size;
}

int Listen(const char* address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Lets a port just closed be bound again right away.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at = Address(address, port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool LingerOf(int fd, bool& on, int& seconds) {
  linger setting{};
  socklen_t length = sizeof setting;
  // The out parameters are written only on success.
  if (getsockopt(fd, SOL_SOCKET, SO_LINGER, &setting, &length) != 0) return false;
  on = setting.l_onoff != 0;
  seconds = setting.l_linger;
  return true;
}

void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

bool SendPlain(uint16_t port, const void* data, size_t size, size_t chunk) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at = Address("127.0.0.1", port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return false;
  }
  auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE; a failed send
    // ends the loop, and the return value reports the shortfall.
    ssize_t sent = send(fd, bytes + done, std::min(chunk, size - done), MSG_NOSIGNAL);
    if (sent <= 0) break;
    done += static_cast<size_t>(sent);
  }
  close(fd);
  return done == size;
}

uint16_t ClosedPort() {
  // Binding port 0 has the system pick a free port; closing it right after leaves that port with
  // no listener.
  int fd = Listen("127.0.0.1", 0);
  sockaddr_in at{};
  socklen_t length = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  close(fd);
  return ntohs(at.sin_port);
}

RawSink::RawSink(SinkMode mode, uint64_t resetAfter, uint16_t port) : mode_(mode), resetAfter_(resetAfter) {
  listener_ = Listen("127.0.0.1", port);
  sockaddr_in at{};
  socklen_t length = sizeof at;
  // The real port is read before the thread starts, so Port() is right as soon as construction
  // ends.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
  port_ = ntohs(at.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawSink::~RawSink() { Stop(); }

void RawSink::Stop() {
  stopping_ = true;
  int fd = current_.load();
  // Shutting down the live connection wakes a read blocked in Serve. The listener is closed only
  // after the join, because Serve polls it until then; a second Stop finds nothing left to do.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void RawSink::Serve() {
  std::vector<char> buffer(256 * 1024);
  while (!stopping_) {
    int fd = AcceptOne(listener_, stopping_);
    if (fd < 0) return;
    current_ = fd;
    uint64_t total = 0;
    bool reset = false;
    LinkPace pace{bytesPerSecond_};
    // Stall mode skips reading altogether and waits for Stop below.
    while (!stopping_ && mode_ != SinkMode::Stall) {
      size_t want = buffer.size();
      bool cut = mode_ == SinkMode::Reset || mode_ == SinkMode::Close;
      // In Reset and Close modes each read is capped at what remains before resetAfter. With
      // resetAfter 1000 and 800 read, at most 200 more are read. At 0 the loop ends, and only
      // Reset mode aborts the connection.
      if (cut) want = std::min<uint64_t>(want, resetAfter_ - total);
      if (want == 0) {
        reset = mode_ == SinkMode::Reset;
        break;
      }
      ssize_t got = read(fd, buffer.data(), want);
      if (got <= 0) break;
      total += static_cast<uint64_t>(got);
      pace.After(static_cast<size_t>(got));
      std::lock_guard guard(recordLock);
      // Count mode only adds to the byte count and leaves the hash value as it was. Record mode
      // also hashes, through the else branch.
      if (mode_ == SinkMode::Count) hash_.bytes += static_cast<uint64_t>(got);
      else hash_.Add(buffer.data(), static_cast<size_t>(got));
      if (mode_ == SinkMode::Record) received_.append(buffer.data(), static_cast<size_t>(got));
    }
    while (mode_ == SinkMode::Stall && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Cleared before the close, so Stop does not shut down a descriptor that may already be
    // closed.
    current_ = -1;
    if (reset) ResetAndClose(fd);
    else close(fd);
    // Counted only after the close, so a waiter sees fully ended connections.
    ++ended_;
  }
}

bool RawSink::WaitForConnections(int connections, int timeoutMs) { return WaitFor(ended_, connections, timeoutMs); }

std::string RawSink::Received() {
  std::lock_guard guard(recordLock);
  return received_;
}

StreamHash RawSink::Hash() {
  std::lock_guard guard(recordLock);
  return hash_;
}

LpdPeer::LpdPeer(const char* address, LpdAnswer answer, int step, bool countOnly)
    : answer_(answer), step_(step), countOnly_(countOnly) {
  // Port 515 needs privileges; when the bind fails no thread starts and Listening() reports false.
  listener_ = Listen(address, 515);
  if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

LpdPeer::~LpdPeer() { Stop(); }

void LpdPeer::Stop() {
  stopping_ = true;
  int fd = current_.load();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void LpdPeer::Serve() {
  while (!stopping_) {
    uint16_t source = 0;
    int fd = AcceptOne(listener_, stopping_, &source);
    if (fd < 0) return;
    // Overwritten at each accept, so it holds the source port of the latest connection.
    sourcePort_ = source;
    current_ = fd;
    ServeOne(fd);
    current_ = -1;
    ++ended_;
  }
}

// One conversation: the four preamble steps, each answered as asked, then
// the data file.
void LpdPeer::ServeOne(int fd) {
  auto record = [this](const std::string& bytes) {
    std::lock_guard guard(recordLock);
    conversation_ += bytes;
  };
  auto answer = [&](int step) {
    // Returns true after an ordinary zero acknowledgement. At the configured step, NonZeroAtStep
    // writes 1 and closes, ResetAtStep resets, and StallAtStep waits for Stop before closing;
    // false ends the conversation.
    bool atStep = answer_ == LpdAnswer::NonZeroAtStep || answer_ == LpdAnswer::StallAtStep ||
                  answer_ == LpdAnswer::ResetAtStep;
    if (!atStep || step != step_) {
      char zero = 0;
      return write(fd, &zero, 1) == 1;
    }
    if (answer_ == LpdAnswer::NonZeroAtStep) {
      char one = 1;
      (void)!write(fd, &one, 1);
      close(fd);
    } else if (answer_ == LpdAnswer::ResetAtStep) {
      ResetAndClose(fd);
    } else {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      close(fd);
    }
    return false;
  };
  std::string line, control;
  if (!ReadLine(fd, line)) { close(fd); return; }
  record(line);
  if (!answer(0)) return;
  if (!ReadLine(fd, line)) { close(fd); return; }
  record(line);
  // The count after the line's first byte is the control file length; one more byte, the trailing
  // zero, is read with it.
  size_t controlLength = std::strtoul(line.c_str() + 1, nullptr, 10);
  if (!answer(1)) return;
  if (!ReadExactly(fd, control, controlLength + 1)) { close(fd); return; }
  record(control);
  if (!answer(2)) return;
  if (!ReadLine(fd, line)) { close(fd); return; }
  record(line);
  unsigned long long size = std::strtoull(line.c_str() + 1, nullptr, 10);
  if (!answer(3)) return;
  // A size of exactly this value makes the data be read until the connection ends rather than
  // counted down.
  bool untilEnd = size == 125899906843000ull;
  std::vector<char> buffer(256 * 1024);
  LinkPace pace{bytesPerSecond_};
  unsigned long long left = untilEnd ? ~0ull : size;
  unsigned long long cutAfter = ~0ull;
  // resetDone_ limits these answers to the first connection, whose data is cut after step_ bytes.
  bool once = answer_ == LpdAnswer::ResetInDataOnce || answer_ == LpdAnswer::PauseInDataOnce;
  if (once && !resetDone_) {
    resetDone_ = true;
    cutAfter = static_cast<unsigned long long>(step_);
  }
  while (left > 0) {
    // With the cut reached, PauseInDataOnce waits for Resume or Stop, then reads the rest without
    // limit; ResetInDataOnce resets the connection.
    if (cutAfter == 0 && answer_ == LpdAnswer::PauseInDataOnce) {
      while (!resumed_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      cutAfter = ~0ull;
    } else if (cutAfter == 0) {
      ResetAndClose(fd);
      return;
    }
    // Capping the read at cutAfter makes the cut land exactly step_ bytes into the data.
    ssize_t got = read(fd, buffer.data(), std::min({left, static_cast<unsigned long long>(buffer.size()), cutAfter}));
    if (got > 0 && cutAfter != ~0ull) cutAfter -= static_cast<unsigned long long>(got);
    if (got <= 0) break;
    left -= static_cast<unsigned long long>(got);
    pace.After(static_cast<size_t>(got));
    std::lock_guard guard(recordLock);
    if (countOnly_) data_.bytes += static_cast<uint64_t>(got);
    else data_.Add(buffer.data(), static_cast<size_t>(got));
  }
  char verdict = answer_ == LpdAnswer::NonZeroAtEnd ? 1 : 0;
  // A fully read known size gets its trailing byte read, recorded and answered with the verdict.
  // Unknown-size data is answered once the loop ends. A short known size gets no answer.
  if (!untilEnd && left == 0) {
    // The zero byte after a data file of known size, acknowledged; then this
    // side closes first.
    char zero = 1;
    if (read(fd, &zero, 1) == 1) {
      record(std::string(1, zero));
      (void)!write(fd, &verdict, 1);
    }
  } else if (untilEnd) {
    (void)!write(fd, &verdict, 1);
  }
  close(fd);
}

bool LpdPeer::WaitForConnections(int connections, int timeoutMs) { return WaitFor(ended_, connections, timeoutMs); }

std::string LpdPeer::Conversation() {
  std::lock_guard guard(recordLock);
  return conversation_;
}

StreamHash LpdPeer::DataHash() {
  std::lock_guard guard(recordLock);
  return data_;
}

}  // namespace peers
