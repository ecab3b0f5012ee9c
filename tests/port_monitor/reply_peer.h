// A printer connection that answers when the test says so: it accepts
// connections on 127.0.0.1 one after the other, records what arrives, and
// sends on the current connection whatever the test gives it. Plain BSD
// sockets, kept apart from the tests like the other peers.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace peers {

class ReplyPeer {
 public:
  ReplyPeer();
  ~ReplyPeer();
  uint16_t Port() const { return port_; }
  bool Listening() const { return listener_ >= 0; }
  // Waits (bounded) until `connections` connections were accepted, or
  // `bytes` bytes have arrived over all of them.
  bool WaitAccepted(int connections, int timeoutMs = 20000);
  bool WaitReceived(size_t bytes, int timeoutMs = 20000);
  int Accepted() const { return accepted_.load(); }
  // Sends on the current connection; false when there is none.
  bool Send(const std::string& bytes);
  std::string Received();
  void Stop();

 private:
  void Serve();
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> current_{-1};
  std::mutex lock_;
  std::string received_;
  std::thread thread_;
};

}  // namespace peers
