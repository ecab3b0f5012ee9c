// The session's desktop as the processes share it. Each process publishes
// its top-level windows (class, text, style, state, properties, last active
// popup) in a file of the session's desktop folder, and listens on a local
// datagram socket for what other processes ask of its windows: show,
// activate, posted messages and broadcast texts. The foreground window is
// one file of the folder. A window handle carries its process number.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "window.h"

namespace platform::user {
namespace {

std::string Folder() { return platform::SessionFolder() + "/desktop"; }

void EnsureFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0777);
  mkdir(path.c_str(), 0777);
}

// Texts are kept on one line: separators and line ends are escaped.
std::string Escape(const std::u16string& text) {
  std::string out;
  // Works on the UTF-8 bytes: each of the six special bytes becomes '%' and two hex digits, so
  // "a=b" becomes "a%3Db". Tabs, line ends, '=' and ';' then never appear raw inside a field, and
  // a literal '%' cannot be mistaken for an escape.
  for (unsigned char c : platform::Utf16ToUtf8(text)) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c == '=' || c == ';') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses Escape. A '%' with at least two more characters after it is read as a hex byte and
// those two characters are skipped; a '%' nearer the end stays literal. The bytes are then decoded
// from UTF-8.
std::u16string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return platform::Utf8ToUtf16(out);
}

// Empty fields between two separators are kept, but a trailing separator adds no empty last field,
// so "a\tb\t" gives two fields.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// Lowercase hex with no prefix or padding, the form that ParseHandle and the style fields of
// ParseLine read back.
std::string Hex(uintptr_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// Text that is not hex parses as 0, a null handle.
HWND ParseHandle(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

// The field order matches what PublishDesktop writes: handle, thread, style, extended style,
// minimized flag, last active popup, owner, class, text, properties. The process number comes from
// the file name, not from the line.
bool ParseLine(const std::string& line, DWORD process, ForeignWindow& out) {
  auto fields = Split(line, '\t');
  // Nine fields is a window without properties: PublishDesktop ends the text with a tab, but Split
  // drops the empty field after it.
  if (fields.size() < 9) return false;
  out.handle = ParseHandle(fields[0]);
  out.process = process;
  out.thread = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
  out.style = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 16));
  out.exStyle = static_cast<DWORD>(std::strtoul(fields[3].c_str(), nullptr, 16));
  out.minimized = fields[4] == "1";
  out.lastActivePopup = ParseHandle(fields[5]);
  out.owner = ParseHandle(fields[6]);
  out.className = Unescape(fields[7]);
  out.text = Unescape(fields[8]);
  out.props.clear();
  // Properties are "name=hexvalue;" pairs. A piece without '=' is skipped, and the values are
  // taken over as numbers only.
  if (fields.size() > 9) {
    for (const auto& prop : Split(fields[9], ';')) {
      size_t equals = prop.find('=');
      if (equals == std::string::npos) continue;
      out.props.emplace_back(Unescape(prop.substr(0, equals)),
                             reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(prop.c_str() + equals + 1, nullptr, 16))));
    }
  }
  return true;
}

// A missing file yields an empty list, and lines that ParseLine rejects are dropped.
std::vector<ForeignWindow> ReadProcess(DWORD process) {
  std::vector<ForeignWindow> windows;
  std::ifstream in(Folder() + "/" + std::to_string(process) + ".windows");
  std::string line;
  while (std::getline(in, line)) {
    ForeignWindow window;
    if (ParseLine(line, process, window)) windows.push_back(window);
  }
  return windows;
}

// Signal 0 only probes the process. Success, or any error other than ESRCH (such as EPERM for
// another user's process), counts as alive.
bool Alive(DWORD process) { return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH; }

// The temporary name carries this process's pid, so two processes writing the same file never
// share a temporary. The rename replaces the target in one step, so a reader sees either the old
// or the new content in full.
void WriteAtomically(const std::string& path, const std::string& content) {
  EnsureFolder(Folder());
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << content;
  }
  std::rename(temporary.c_str(), path.c_str());
}

// ---- Requests between processes ------------------------------------------------

struct Request {
  // The datagram layout shared by SendToProcess and Serve; the struct itself is sent as raw bytes.
  uint32_t message;
  uint64_t hwnd;
  uint64_t wParam;
  int64_t lParam;
  uint32_t textLength;  // characters of a text that stands for lParam
  // Room for 511 characters and a terminating zero; the sender transmits only the used part.
  char16_t text[512];
};

// Builds an abstract-namespace address: sun_path[0] stays zero from the value-initialisation and
// the name follows it, so no file appears on disk. The session folder is hashed into the name so
// that processes of different sessions get different names. The length counts the leading zero
// byte and the name, without a terminator.
sockaddr_un AddressOf(DWORD process, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : platform::SessionFolder()) hash = (hash ^ c) * 1099511628211ull;
  int written = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "kv-desktop-%016llx-%u",
                              static_cast<unsigned long long>(hash), process);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + written);
  return address;
}

// Runs forever on its own thread, one datagram at a time. Datagrams shorter than the part before
// text are ignored. A request carrying text is delivered with SendMessageTimeoutW, so the pointer
// to the local copy stays valid for the whole call; one without text is posted with its raw
// parameters.
void Serve(int fd) {
  Request request{};
  while (true) {
    ssize_t received = recv(fd, &request, sizeof request, 0);
    if (received < static_cast<ssize_t>(offsetof(Request, text))) continue;
    auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.hwnd));
    if (request.textLength) {
      // At most 511 characters are used, whatever textLength claims.
      std::u16string text(request.text, std::min<uint32_t>(request.textLength, 511));
      DWORD_PTR ignored;
      SendMessageTimeoutW(hwnd, request.message, static_cast<WPARAM>(request.wParam),
                          reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, &ignored);
    } else {
      PostMessageW(hwnd, request.message, static_cast<WPARAM>(request.wParam), static_cast<LPARAM>(request.lParam));
    }
  }
}

// ---- Pictures and a person's input, over a stream socket --------------------------------
//
// One request a connection: the header, then textLength UTF-16 units; the
// answer is the reply header, then length bytes (the PNG of a drawing).
// Only processes of the same user may connect, every read and write is
// bounded in time, and every field is checked before it is used.

constexpr uint32_t kDeskRequestMagic = 0x5244564B;  // "KVDR"
constexpr uint32_t kDeskReplyMagic = 0x5044564B;    // "KVDP"
// 64 MiB is the largest reply payload DesktopRequest accepts.
constexpr size_t kMaxDeskReply = 64u << 20;
constexpr int kDeskTimeoutSeconds = 5;

struct DeskRequestHeader {
  uint32_t magic;
  uint32_t kind;  // DeskRequestKind
  uint64_t hwnd;
  int32_t x, y, value;
  uint32_t flags;
  uint32_t textLength;  // UTF-16 units that follow
  uint32_t reserved;
};
// The asserts pin the layout, since both headers travel over the socket as raw bytes.
static_assert(sizeof(DeskRequestHeader) == 40);
static_assert(offsetof(DeskRequestHeader, hwnd) == 8 && offsetof(DeskRequestHeader, textLength) == 32);

struct DeskReplyHeader {
  uint32_t magic;
  uint32_t ok;      // 1 when the request was carried out
  uint64_t length;  // bytes that follow
};
static_assert(sizeof(DeskReplyHeader) == 16);

// Appends "-input" to the datagram name, so a process's stream listener has its own address beside
// the datagram one.
sockaddr_un StreamAddressOf(DWORD process, socklen_t& length) {
  sockaddr_un address = AddressOf(process, length);
  size_t used = length - offsetof(sockaddr_un, sun_path);
  int written = std::snprintf(address.sun_path + used, sizeof address.sun_path - used, "-input");
  length = static_cast<socklen_t>(length + written);
  return address;
}

// The five-second limits stop a peer that stops reading or writing from holding a connection. This
// matters because ServeStream answers one connection at a time.
void SetTimeouts(int fd) {
  timeval timeout{kDeskTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Loops until every byte arrives. A closed peer (recv returns 0), a timeout or any error other
// than EINTR gives false.
bool ReadAll(int fd, void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size) {
    ssize_t got = recv(fd, at, size, 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return false;
    }
    at += got, size -= static_cast<size_t>(got);
  }
  return true;
}

// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size) {
    ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      return false;
    }
    at += sent, size -= static_cast<size_t>(sent);
  }
  return true;
}

// Compares the peer's uid from SO_PEERCRED with this process's effective uid; a failed query
// counts as a different user.
bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Carries out one request for a window of this process.
bool Carry(const DeskRequestHeader& header, const std::u16string& text, std::vector<unsigned char>& reply) {
  auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(header.hwnd));
  // Only windows of this process are served; a handle belonging to another process fails the
  // request.
  if (!IsOwnedByProcess(hwnd)) return false;
  switch (static_cast<DeskRequestKind>(header.kind)) {
    case DeskRequestKind::Draw: reply = automation::DrawDesktopWindow(hwnd); return !reply.empty();
    case DeskRequestKind::Mouse:
      // Mouse actions run from 0 to RightClick; other values fail before the cast.
      if (header.value < 0 || header.value > static_cast<int>(automation::MouseAction::RightClick)) return false;
      return automation::MouseAt(hwnd, header.x, header.y, static_cast<automation::MouseAction>(header.value));
    case DeskRequestKind::Wheel: return automation::WheelAt(hwnd, header.x, header.y, header.value);
    case DeskRequestKind::Key:
      // A key needs a code from 1 to 0xFE and flags within four bits. Bit 0 goes as its own flag,
      // and the upper three bits go as a separate value from 0 to 7.
      if (header.value <= 0 || header.value > 0xFE || header.flags > 15) return false;
      return automation::KeyFor(hwnd, static_cast<WORD>(header.value), header.flags & 1, header.flags >> 1);
    case DeskRequestKind::Text: return automation::TextFor(hwnd, text);
    case DeskRequestKind::Describe: {
      std::string json = automation::DescribeDesktopWindow(hwnd);
      reply.assign(json.begin(), json.end());
      return !reply.empty();
    }
  }
  // Reached for a kind number outside the enum.
  return false;
}

// The peer's user is checked before any byte is read. A failed read, a wrong magic or too long a
// text ends the connection without a reply. Otherwise a reply header always goes back, with ok and
// the count of bytes Carry produced, and the payload follows only if the header was written.
void Answer(int fd) {
  SetTimeouts(fd);
  DeskRequestHeader header{};
  if (!SameUser(fd) || !ReadAll(fd, &header, sizeof header) || header.magic != kDeskRequestMagic ||
      header.textLength > kMaxDeskText)
    return;
  std::u16string text(header.textLength, u'\0');
  if (!ReadAll(fd, text.data(), text.size() * sizeof(char16_t))) return;
  std::vector<unsigned char> bytes;
  DeskReplyHeader reply{kDeskReplyMagic, 0, 0};
  reply.ok = Carry(header, text, bytes) ? 1 : 0;
  reply.length = bytes.size();
  if (WriteAll(fd, &reply, sizeof reply)) WriteAll(fd, bytes.data(), bytes.size());
}

// Serves connections one after another and closes each one after its single request.
void ServeStream(int listener) {
  while (true) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // out of descriptors: let some go
      continue;
    }
    // Exceptions from one request are caught, so the serving thread keeps running.
    try {
      Answer(fd);
    } catch (const std::exception&) {
      // Out of memory for a picture: this request fails, the process goes on.
    }
    close(fd);
  }
}

// If bind fails, for example because the name is already bound, the socket is closed and -1
// returned. Stream sockets get a backlog of 16.
int Listen(const sockaddr_un& address, socklen_t length, int type) {
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      (type == SOCK_STREAM && listen(fd, 16) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs on the first PublishDesktop. call_once makes each listener and its detached thread exist at
// most once per process, even when publications race. If a Listen fails, requests of that kind
// cannot reach this process.
void StartListening() {
  static std::once_flag once;
  std::call_once(once, [] {
    socklen_t length = 0;
    sockaddr_un address = AddressOf(static_cast<DWORD>(getpid()), length);
    if (int fd = Listen(address, length, SOCK_DGRAM); fd >= 0) std::thread(Serve, fd).detach();
    address = StreamAddressOf(static_cast<DWORD>(getpid()), length);
    if (int fd = Listen(address, length, SOCK_STREAM); fd >= 0) std::thread(ServeStream, fd).detach();
  });
}

// Holds the pid of the process serving the desktop and its URL, one per line.
std::string ServerFile() { return Folder() + "/server"; }

// The process's file goes when the process ends normally.
struct Publication {
  // Runs at normal exit, as a function-local static. A process that ends otherwise leaves its file
  // behind, and ForeignTopLevelWindows deletes such files once it finds the process gone.
  ~Publication() { unlink((Folder() + "/" + std::to_string(getpid()) + ".windows").c_str()); }
};

}  // namespace

// The process number sits above the low 24 bits of a handle: 0x1234000005 gives process 0x1234.
DWORD ProcessOfHandle(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd) >> 24); }

// Rewrites this process's whole file from the current top-level windows, one line each. Windows
// that vanished since TopLevelWindows are skipped. The model lock is held only while one window's
// fields are formatted.
void PublishDesktop() {
  // Constructing the static here ties the file's removal at exit to the first publication.
  static Publication publication;
  StartListening();
  std::ostringstream out;
  for (HWND hwnd : TopLevelWindows()) {
    WindowPtr window = Find(hwnd);
    if (!window) continue;
    std::lock_guard guard(ModelLock());
    out << Hex(reinterpret_cast<uintptr_t>(hwnd)) << '\t' << window->thread << '\t' << Hex(window->style) << '\t'
        << Hex(window->exStyle) << '\t' << (window->minimized ? 1 : 0) << '\t'
        << Hex(reinterpret_cast<uintptr_t>(window->lastActivePopup)) << '\t'
        << Hex(reinterpret_cast<uintptr_t>(window->owner)) << '\t' << Escape(window->cls->name) << '\t'
        << Escape(window->text) << '\t';
    for (const auto& [name, value] : window->props)
      out << Escape(name) << '=' << Hex(reinterpret_cast<uintptr_t>(value)) << ';';
    out << '\n';
  }
  WriteAtomically(Folder() + "/" + std::to_string(getpid()) + ".windows", out.str());
}

// Any change to the top-level windows republishes the whole file.
void NotifyTopLevelChanged() { PublishDesktop(); }

// Reads only the file of the process encoded in the handle. A null handle, a handle of this
// process or a dead process gives false without reading anything.
bool FindForeign(HWND hwnd, ForeignWindow& out) {
  DWORD process = ProcessOfHandle(hwnd);
  if (!hwnd || process == static_cast<DWORD>(getpid()) || !Alive(process)) return false;
  for (const auto& window : ReadProcess(process)) {
    if (window.handle == hwnd) {
      out = window;
      return true;
    }
  }
  return false;
}

std::vector<ForeignWindow> ForeignTopLevelWindows() {
  std::vector<ForeignWindow> all;
  DIR* directory = opendir(Folder().c_str());
  if (!directory) return all;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    size_t dot = name.find(".windows");
    // Only names ending exactly in ".windows" count: a temporary such as "42.windows.tmp7"
    // contains it but fails the end check.
    if (dot == std::string::npos || dot + 8 != name.size()) continue;
    DWORD process = static_cast<DWORD>(std::strtoul(name.c_str(), nullptr, 10));
    // A name that does not start with digits parses as 0 and is skipped, as is this process's own
    // file.
    if (!process || process == static_cast<DWORD>(getpid())) continue;
    // Files of processes that are gone are deleted here.
    if (!Alive(process)) {
      unlink((Folder() + "/" + name).c_str());
      continue;
    }
    for (auto& window : ReadProcess(process)) all.push_back(window);
  }
  closedir(directory);
  return all;
}

// Fire-and-forget: true only means the datagram was accepted, not that the target handled it.
bool SendToProcess(DWORD process, UINT message, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  Request request{};
  request.message = message;
  request.hwnd = reinterpret_cast<uintptr_t>(hwnd);
  request.wParam = wParam;
  request.lParam = lParam;
  // These two messages carry a pointer to text, so the text is copied into the request and lParam
  // is cleared.
  if (message == WM_DEVMODECHANGE || message == WM_SETTINGCHANGE) {
    // The text the parameter points to travels with the request.
    request.lParam = 0;
    if (lParam) {
      std::u16string text(reinterpret_cast<LPCWSTR>(lParam));
      request.textLength = static_cast<uint32_t>(std::min<size_t>(text.size(), 511));
      std::copy_n(text.begin(), request.textLength, request.text);
      request.text[request.textLength] = 0;
      // An empty text still gets textLength 1, a lone zero, so Serve sends it as text rather than
      // posting lParam 0. A null lParam stays a plain post of 0.
      if (!request.textLength) request.textLength = 1, request.text[0] = 0;
    }
  } else if (message < WM_USER && message != WM_NULL && message != WM_CLOSE && message != WM_COMMAND &&
             message != WM_SYSCOMMAND && !(message >= kInternalFirst && message <= kInternalLast)) {
    SetLastError(ERROR_ACCESS_DENIED);  // parameters that point into this process cannot go
    return false;
  }
  // Messages from WM_USER up, and the few listed system messages, travel with their parameters as
  // raw numbers.
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  sockaddr_un address = AddressOf(process, length);
  // Only the fixed part, the used text and its terminator are sent: a 3-character text adds 8
  // bytes after offsetof(Request, text).
  size_t size = offsetof(Request, text) + (request.textLength + 1) * sizeof(char16_t);
  bool sent = sendto(fd, &request, size, 0, reinterpret_cast<sockaddr*>(&address), length) == static_cast<ssize_t>(size);
  close(fd);
  // A missing listener, such as a process that never published, is reported as an invalid window
  // handle.
  if (!sent) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return sent;
}

// Timeouts are set before connect, so every later read and write is bounded. Returns -1 when
// nothing listens at the process's stream address.
int ConnectDesktopInput(DWORD process) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SetTimeouts(fd);
  socklen_t length = 0;
  sockaddr_un address = StreamAddressOf(process, length);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One request per connection, mirroring Answer: header, text, then the reply header. The payload
// is read only when the caller wants it and its length is within kMaxDeskReply. The result is true
// only when the transfer worked and the other side reported ok == 1.
bool DesktopRequest(HWND hwnd, DeskRequestKind kind, const DeskInput& input, std::vector<unsigned char>* reply) {
  DWORD process = ProcessOfHandle(hwnd);
  if (!hwnd || input.text.size() > kMaxDeskText || !Alive(process)) return false;
  int fd = ConnectDesktopInput(process);
  if (fd < 0) return false;
  DeskRequestHeader header{kDeskRequestMagic, static_cast<uint32_t>(kind), reinterpret_cast<uintptr_t>(hwnd),
                           input.x, input.y, input.value, input.flags, static_cast<uint32_t>(input.text.size()), 0};
  DeskReplyHeader answer{};
  bool done = WriteAll(fd, &header, sizeof header) &&
              WriteAll(fd, input.text.data(), input.text.size() * sizeof(char16_t)) &&
              ReadAll(fd, &answer, sizeof answer) && answer.magic == kDeskReplyMagic && answer.length <= kMaxDeskReply;
  if (done && reply) {
    reply->resize(answer.length);
    done = ReadAll(fd, reply->data(), reply->size());
  }
  close(fd);
  return done && answer.ok == 1;
}

HWND DesktopForeground() {
  std::ifstream in(Folder() + "/foreground");
  std::string text;
  if (!std::getline(in, text)) return nullptr;
  HWND hwnd = ParseHandle(text);
  // A recorded handle that no longer names a window gives null, so a stale file does no harm.
  return Find(hwnd) || IsWindow(hwnd) ? hwnd : nullptr;
}

void SetDesktopForeground(HWND hwnd) {
  // Any process may write this file, and the last write wins.
  WriteAtomically(Folder() + "/foreground", Hex(reinterpret_cast<uintptr_t>(hwnd)) + "\n");
}

}  // namespace platform::user

namespace platform::automation {

bool ServeDesktop(const std::string& url) {
  // An empty URL withdraws the registration. The file is removed only if its first line is this
  // process's pid, so one process cannot remove another's registration.
  if (url.empty()) {
    // Only this process's own mark goes.
    std::ifstream in(user::ServerFile());
    std::string process;
    if (std::getline(in, process) && process == std::to_string(getpid())) unlink(user::ServerFile().c_str());
    return true;
  }
  user::WriteAtomically(user::ServerFile(), std::to_string(getpid()) + "\n" + url + "\n");
  // The file is read back after writing: false when it then names another URL or cannot be read.
  return DesktopServer() == url;
}

// The URL counts only while its recorded process is alive. A missing or short file, a pid of 0 or
// a dead process gives an empty string.
std::string DesktopServer() {
  std::ifstream in(user::ServerFile());
  std::string process, url;
  if (!std::getline(in, process) || !std::getline(in, url)) return {};
  DWORD pid = static_cast<DWORD>(std::strtoul(process.c_str(), nullptr, 10));
  return pid && user::Alive(pid) ? url : std::string{};
}

}  // namespace platform::automation
