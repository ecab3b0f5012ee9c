// Printers on the network for the port monitor tests, on loopback: a raw
// sink that records (or hashes) what it receives, and a small LPD that
// records the conversation. Written over BSD sockets, so kept apart from the
// tests, which see the platform's Windows Sockets.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace peers {

// Running FNV-1a hash, for comparing large streams without keeping them.
struct StreamHash {
  uint64_t value = 1469598103934665603ull;
  uint64_t bytes = 0;
  void Add(const void* data, size_t size);
};

enum class SinkMode {
  Record,  // keep every byte
  Hash,    // keep only the hash and count
  Count,   // keep only the count (fast enough for throughput figures)
  Stall,   // accept, never read
  Reset,   // reset the connection after resetAfter bytes
  Close,   // close the connection after resetAfter bytes, leaving the rest unread
};

// Listens on 127.0.0.1 (port chosen by the system unless given); serves
// connections one after the other until stopped.
class RawSink {
 public:
  explicit RawSink(SinkMode mode, uint64_t resetAfter = 0, uint16_t port = 0);
  ~RawSink();
  uint16_t Port() const { return port_; }
  // Waits (bounded) until `connections` connections have ended.
  bool WaitForConnections(int connections, int timeoutMs = 20000);
  std::string Received();  // Record mode: bytes of all connections
  StreamHash Hash();
  int Connections() const { return ended_.load(); }
  void Stop();  // closes everything, also a stalled connection
  // Reads no faster than a link of that speed (0: as fast as it can).
  void LimitRate(uint64_t bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }

 private:
  void Serve();
  SinkMode mode_;
  uint64_t resetAfter_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> ended_{0};
  std::atomic<int> current_{-1};
  std::atomic<uint64_t> bytesPerSecond_{0};
  std::string received_;
  StreamHash hash_;
  std::thread thread_;
};

// Sends the bytes to 127.0.0.1:<port> over a plain blocking socket, `chunk`
// bytes per send() call, then closes; false when not all of them went.
bool SendPlain(uint16_t port, const void* data, size_t size, size_t chunk);

// A port on 127.0.0.1 that nobody listens on.
uint16_t ClosedPort();

// The SO_LINGER setting of a socket descriptor, as the system keeps it.
bool LingerOf(int fd, bool& on, int& seconds);

// Binds 127.0.0.1:<port> and listens; -1 when that is not possible.
int Listen(const char* address, uint16_t port);
void CloseSocket(int fd);

enum class LpdAnswer {
  Zero,
  NonZeroAtStep,     // the preamble step `step` (0-3) is answered 1
  StallAtStep,
  ResetAtStep,
  NonZeroAtEnd,      // a data file of unknown size, or the zero byte after a known one, is answered 1
  ResetInDataOnce,   // the first connection is reset after `step` bytes of the data file
  PauseInDataOnce,   // the first connection stops reading after `step` bytes of the data file until Resume()
};

// An LPD on address:515 (root only) that answers the four preamble steps,
// then reads the data file until the connection ends (or, for a known size,
// the size and its zero byte), and records every byte. A data file of
// unknown size is answered by a zero byte once the connection has ended,
// as servers that take such files do.
class LpdPeer {
 public:
  // countOnly: the data file is counted (DataHash().bytes), not hashed.
  LpdPeer(const char* address, LpdAnswer answer = LpdAnswer::Zero, int step = 0, bool countOnly = false);
  ~LpdPeer();
  bool Listening() const { return listener_ >= 0; }
  bool WaitForConnections(int connections, int timeoutMs = 20000);
  int Connections() const { return ended_.load(); }
  std::string Conversation();  // everything received, in order
  StreamHash DataHash();       // the data file's bytes
  uint16_t LastSourcePort() const { return sourcePort_.load(); }
  void Resume() { resumed_ = true; }
  void Stop();
  // Reads data files no faster than a link of that speed (0: as fast as it can).
  void LimitRate(uint64_t bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }

 private:
  void Serve();
  void ServeOne(int fd);
  LpdAnswer answer_;
  int step_;
  bool countOnly_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> resumed_{false};
  std::atomic<int> ended_{0};
  std::atomic<int> current_{-1};
  std::atomic<uint16_t> sourcePort_{0};
  std::atomic<uint64_t> bytesPerSecond_{0};
  bool resetDone_ = false;
  std::string conversation_;
  StreamHash data_;
  std::thread thread_;
};

}  // namespace peers
