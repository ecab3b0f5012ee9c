// Messages on the spooler service's socket, and where that socket lies.
#include "service_protocol.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "service_address.h"
#include "platform/settings.h"

namespace platform::spooler::service {
namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error here rather than a SIGPIPE that would end the process, and a return of zero counts as
// failure so the loop cannot spin.
bool WriteAll(int socket, const BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// A return of zero means the peer closed before the whole field arrived, so a message cut short
// reads as a failure rather than as a shorter message.
bool ReadAll(int socket, BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t got = recv(socket, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool SendMessage(int socket, uint16_t type, const MessageWriter& payload) {
  // Checked before the cast on the next line, so the length always fits the header's 32 bits and
  // the receiver never refuses the message for its size.
  if (payload.Bytes().size() > kMaxPayload) return false;
  MessageHeader header{kMagic, type, 0, static_cast<uint32_t>(payload.Bytes().size())};
  std::vector<BYTE> message(sizeof header + payload.Bytes().size());
  std::memcpy(message.data(), &header, sizeof header);
  std::copy(payload.Bytes().begin(), payload.Bytes().end(), message.begin() + sizeof header);
  return WriteAll(socket, message.data(), message.size());
}

bool ReceiveMessage(int socket, uint16_t& type, std::vector<BYTE>& payload) {
  MessageHeader header{};
  if (!ReadAll(socket, reinterpret_cast<BYTE*>(&header), sizeof header)) return false;
  // The length is checked before the resize, so a peer can make this side allocate at most
  // kMaxPayload (1 MiB) for each message.
  if (header.magic != kMagic || header.reserved != 0 || header.length > kMaxPayload) return false;
  type = header.type;
  payload.resize(header.length);
  return ReadAll(socket, payload.data(), payload.size());
}

ServiceAddress::~ServiceAddress() {
  if (folder >= 0) close(folder);
}

DWORD OpenServiceAddress(ServiceAddress& address) {
  std::string store = SpoolerStorePath();
  size_t slash = store.rfind('/');
  // For "/home/u/s.db" the folder is "/home/u" and the base is "s.db". For "/s.db" the slash at 0
  // keeps "/" as the folder. A path without a slash uses ".".
  std::string folder = slash == std::string::npos ? "." : store.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? store : store.substr(slash + 1);
  address.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (address.folder < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  // Another user who could write the folder could put a socket of theirs in
  // its place.
  struct stat info {};
  if (fstat(address.folder, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 022)) return ERROR_ACCESS_DENIED;
  // Reached through the folder's descriptor, so the store's path may be
  // longer than a socket address holds.
  address.socketName = base + "-service";
  // With the folder open on descriptor 5, the name is "/proc/self/fd/5/s.db-service". The test
  // below uses >= because sun_path must also hold the terminator.
  std::string path = "/proc/self/fd/" + std::to_string(address.folder) + "/" + address.socketName;
  if (path.size() >= sizeof address.socket.sun_path) return ERROR_INVALID_NAME;
  address.socket.sun_family = AF_UNIX;
  std::memcpy(address.socket.sun_path, path.c_str(), path.size() + 1);
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  address.lockName = base + "-service.lock";
  return ERROR_SUCCESS;
}

}  // namespace platform::spooler::service
