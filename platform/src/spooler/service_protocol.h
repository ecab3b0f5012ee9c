// The spooler service's requests on its local socket: a fixed header, then
// fields of 32-bit numbers, texts (UTF-16, counted) and byte blocks
// (counted). Both sides read with MessageReader, which checks every count
// against what is left, so a peer's bytes never steer a read out of bounds.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "windows.h"

namespace platform::spooler::service {

inline constexpr uint32_t kMagic = 0x5053564B;       // "KVSP"
inline constexpr uint32_t kMaxPayload = 1u << 20;   // larger messages are refused
inline constexpr uint32_t kMaxTextUnits = 32 * 1024;
inline constexpr uint16_t kReplyFlag = 0x8000;

enum class Request : uint16_t {
  Work = 1,       // jobId -> error, pending: look at the queues; is the job pending here?
  Retry = 2,      // jobId -> error: claim the job now and send it
  EnumPorts = 3,  // level -> error, count, rows (name, monitor, description, type)
  XcvOpen = 4,    // access, name -> error, handle
  XcvData = 5,    // handle, output size, data name, input -> error, status, needed, output
  XcvClose = 6,   // handle -> error
  Status = 7,     // -> process id, jobs pending
  Stop = 8,       // -> error; the service ends once its documents are done
};
inline constexpr uint16_t kLastRequest = static_cast<uint16_t>(Request::Stop);

struct MessageHeader {
  uint32_t magic;
  uint16_t type;  // a Request; with kReplyFlag for its reply
  uint16_t reserved;
  uint32_t length;  // payload bytes that follow
};
static_assert(sizeof(MessageHeader) == 12);
static_assert(offsetof(MessageHeader, type) == 4 && offsetof(MessageHeader, length) == 8);

class MessageWriter {
 public:
  MessageWriter& Number(uint32_t value) {
    Append(&value, sizeof value);
    return *this;
  }
  MessageWriter& Text(std::u16string_view text) {
    Number(static_cast<uint32_t>(text.size()));
    Append(text.data(), text.size() * sizeof(char16_t));
    return *this;
  }
  MessageWriter& Block(std::span<const BYTE> bytes) {
    Number(static_cast<uint32_t>(bytes.size()));
    Append(bytes.data(), bytes.size());
    return *this;
  }
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  void Append(const void* data, size_t size) {
    if (size == 0) return;
    auto* at = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), at, at + size);
  }
  std::vector<BYTE> bytes_;
};

// Reads fields in order; any read past the end, or a count beyond its
// limit, leaves the reader failed and every later read empty.
class MessageReader {
 public:
  explicit MessageReader(std::span<const BYTE> bytes) : bytes_(bytes) {}
  uint32_t Number() {
    uint32_t value = 0;
    if (Take(sizeof value)) std::memcpy(&value, bytes_.data() + at_ - sizeof value, sizeof value);
    return value;
  }
  std::u16string Text() {
    uint32_t units = Number();
    if (units > kMaxTextUnits || !Take(size_t{units} * sizeof(char16_t))) return Fail<std::u16string>();
    std::u16string text(units, u'\0');
    if (units) std::memcpy(text.data(), bytes_.data() + at_ - units * sizeof(char16_t), units * sizeof(char16_t));
    if (text.find(u'\0') != std::u16string::npos) return Fail<std::u16string>();
    return text;
  }
  std::vector<BYTE> Block() {
    uint32_t size = Number();
    if (!Take(size)) return {};
    return {bytes_.begin() + static_cast<ptrdiff_t>(at_ - size), bytes_.begin() + static_cast<ptrdiff_t>(at_)};
  }
  // Whether every field was there and nothing is left over.
  bool Complete() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool Take(size_t size) {
    if (!ok_ || size > bytes_.size() - at_) return ok_ = false;
    at_ += size;
    return true;
  }
  template <typename T>
  T Fail() {
    ok_ = false;
    return {};
  }
  std::span<const BYTE> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Sends one message whole; false when the peer is gone.
bool SendMessage(int socket, uint16_t type, const MessageWriter& payload);
// Receives one message: header checked (magic, length limit), payload read
// whole. False on a closed connection, a broken header or a read error.
bool ReceiveMessage(int socket, uint16_t& type, std::vector<BYTE>& payload);

}  // namespace platform::spooler::service
