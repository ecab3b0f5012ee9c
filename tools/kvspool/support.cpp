// What kvspool's handlers share: messages, conversions, value display.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace kvspool {
namespace {

// Indexed by type value. These five have the consecutive values 0 to 4, which TypeName relies on.
constexpr const char* kTypeNames[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD"};

// UTF-16LE text of a string value, up to its terminator.
std::u16string ValueText(std::span<const BYTE> data) {
  // An odd trailing byte is dropped, so 7 bytes give 3 characters.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  // Without a terminator, find returns npos and substr keeps the whole text.
  return text.substr(0, text.find(u'\0'));
}

std::string HexDump(std::span<const BYTE> data) {
  std::string dump;
  char line[100];
  for (size_t at = 0; at < data.size(); at += 16) {
    // Each line starts with the 8-digit hex offset. 100 characters leave room for the 9 + 16 × 3
    // used.
    size_t used = static_cast<size_t>(std::snprintf(line, sizeof line, "%08zx ", at));
    std::string ascii;
    for (size_t i = at; i < at + 16; ++i) {
      if (i < data.size()) {
        used += static_cast<size_t>(std::snprintf(line + used, sizeof line - used, " %02x", data[i]));
        ascii += data[i] >= 0x20 && data[i] < 0x7f ? static_cast<char>(data[i]) : '.';
      } else {
        // A short last line is padded with blanks, so its ASCII column lines up with the full
        // lines above.
        used += static_cast<size_t>(std::snprintf(line + used, sizeof line - used, "   "));
      }
    }
    dump += std::string(line, used) + "  |" + ascii + "|\n";
  }
  return dump;
}

}  // namespace

std::string Arguments::Get(std::string_view option, std::string_view fallback) const {
  auto found = options.find(option);
  // The fallback is returned only when the option is absent. An option given with an empty value
  // returns "".
  return std::string(found == options.end() ? fallback : std::string_view(found->second));
}

int Fail(std::string_view message) {
  std::fprintf(stderr, "kvspool: %.*s\n", static_cast<int>(message.size()), message.data());
  // Always returns kFailed, so handlers can write `return Fail(...)`.
  return kFailed;
}

int FailWith(std::string_view what, DWORD error) {
  std::string reason = platform::spooler::SpoolerErrorText(error);
  // The message adds the spooler's text for the error and its number.
  return Fail(std::string(what) + ": " + reason + " (error " + std::to_string(error) + ")");
}

std::u16string Wide(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }
std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

OpenedPrinter::OpenedPrinter(std::string_view name, ACCESS_MASK access) {
  std::u16string wide = Wide(name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  // On success `error` keeps its initial value. Callers test it before using the handle.
  if (!OpenPrinterW(wide.data(), &handle, &defaults)) error = GetLastError();
}

OpenedPrinter::~OpenedPrinter() {
  // Only a handle that was actually opened is closed.
  if (handle) ClosePrinter(handle);
}

bool ReadRegularFile(const std::string& path, platform::spooler::Bytes& data, std::string& problem) {
  int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (file < 0 || fstat(file, &info) != 0) {
    // Covers both a failed open and a failed fstat. The descriptor is closed only if it was
    // opened.
    problem = std::strerror(errno);
    if (file >= 0) close(file);
    return false;
  }
  bool read = S_ISREG(info.st_mode);
  // A folder or device gets a message of its own, and the read loop is skipped.
  if (!read) problem = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
  BYTE buffer[64 * 1024];
  while (read) {
    ssize_t got = ::read(file, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) problem = std::strerror(errno);
      // A return of 0 is end of file and counts as success. A negative return fails with errno's
      // text.
      read = got == 0;
      break;
    }
    // Bytes are appended, so anything already in `data` stays at the front.
    data.insert(data.end(), buffer, buffer + got);
  }
  close(file);
  return read;
}

bool WriteWholeFile(const std::string& path, std::span<const BYTE> data, std::string& problem) {
  // An existing file is truncated, and a new one gets mode 0644 as limited by the umask.
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = file >= 0;
  while (written && !data.empty()) {
    ssize_t put = write(file, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    // A partial write advances the span and writes again. A return of 0 or less ends the loop as a
    // failure.
    written = put > 0;
    if (written) data = data.subspan(static_cast<size_t>(put));
  }
  if (!written) problem = std::strerror(errno);
  // A close error is reported only when the write itself succeeded, so the first problem is the
  // one kept.
  if (file >= 0 && close(file) != 0 && written) {
    problem = std::strerror(errno);
    written = false;
  }
  return written;
}

bool FindPrinter(std::string_view name, platform::spooler::PrinterRecord& printer) {
  DWORD error = platform::spooler::FindPrinterRecord(Wide(name), printer);
  if (error == ERROR_SUCCESS) return true;
  // The message is printed here, so callers return kFailed without saying more.
  if (error == ERROR_INVALID_PRINTER_NAME) Fail("no printer named \"" + std::string(name) + "\"");
  else FailWith(name, error);
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only an optional "0x"/"0X" prefix followed by digits is accepted. Signs, blanks and empty text
// fail.
bool ParseNumber(std::string_view text, uint64_t maximum, uint64_t& value) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    // The check rejects before multiplying. With maximum 0xFFFFFFFF and "4294967296", at the last
    // digit value is 429496729 and (4294967295 - 6) / 10 is 429496728, so it fails. A digit too
    // large for the base, such as "a" in decimal, also fails.
    if (digit < 0 || digit >= base || value > (maximum - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return true;
}

std::string TypeName(DWORD type) {
  if (type < std::size(kTypeNames)) return kTypeNames[type];
  if (type == REG_MULTI_SZ) return "REG_MULTI_SZ";
  // Unknown types are shown by number, such as "type 11".
  return "type " + std::to_string(type);
}

std::string DescribeValue(DWORD type, std::span<const BYTE> data, bool multiLine) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return "\"" + Narrow(ValueText(data)) + "\"";
    case REG_DWORD:
      // A REG_DWORD of any other length falls through to the hex display below.
      if (data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", number);
        return std::to_string(number) + " (" + hex + ")";
      }
      break;
    case REG_MULTI_SZ: {
      std::string list;
      std::u16string all(data.size() / 2, u'\0');
      if (!all.empty()) std::memcpy(all.data(), data.data(), all.size() * 2);
      // Stops at the end of the data or at an empty string, which is the list's terminator.
      for (size_t at = 0; at < all.size() && all[at];) {
        size_t end = std::min(all.find(u'\0', at), all.size());
        // Items are quoted and joined with newlines when multiLine is set, or with ", " otherwise.
        list += (list.empty() ? "\"" : multiLine ? "\n\"" : ", \"") + Narrow(all.substr(at, end - at)) + "\"";
        at = end + 1;
      }
      return list;
    }
    default: break;
  }
  if (!multiLine) {
    std::string preview;
    char hex[4];
    // The one-line form shows at most the first 16 bytes, adding " ..." when there are more.
    for (size_t i = 0; i < data.size() && i < 16; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", data[i]);
      preview += (i ? " " : "") + std::string(hex);
    }
    return data.size() > 16 ? preview + " ..." : preview;
  }
  return HexDump(data);
}

}  // namespace kvspool
