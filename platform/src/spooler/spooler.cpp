// Helpers shared by the spooler's entry points: the single exit, DEVMODE
// sizes, and the packing of information structures.
#include "spooler.h"

#include <new>

#include "platform/spooler_monitors.h"

namespace platform::spooler {
namespace {

struct ErrorMessage {
  DWORD code;
  const char* text;
};

// Searched in order by SpoolerErrorText; a code missing from this table reads as the bare word
// "error".
constexpr ErrorMessage kErrorMessages[] = {
    {ERROR_FILE_NOT_FOUND, "no such value"},
    {ERROR_PATH_NOT_FOUND, "file or folder not found"},
    {ERROR_ACCESS_DENIED, "access denied (the user may not administer printers, or the store or its spool folder is "
                          "read-only or another user's)"},
    {ERROR_INVALID_HANDLE, "invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_WRITE_FAULT, "cannot write"},
    {ERROR_READ_FAULT, "cannot read"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_INVALID_PARAMETER, "invalid parameter"},
    {ERROR_OPEN_FAILED, "cannot open the spooler store"},
    {ERROR_BUSY, "in use by another process"},
    {ERROR_BADDB, "the spooler store is damaged or is not a spooler store"},
    {ERROR_REVISION_MISMATCH, "the spooler store was written by a newer version of the spooler"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_PRINT_CANCELLED, "the job was cancelled"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "unknown printer driver"},
    {ERROR_INVALID_PRINTER_NAME, "no such printer, or an invalid printer name"},
    {ERROR_PRINTER_ALREADY_EXISTS, "a printer of that name exists"},
    {ERROR_INVALID_DATATYPE, "unknown data type"},
    {ERROR_PRINTER_DELETED, "the printer was deleted"},
    {ERROR_UNKNOWN_PORT, "no port monitor has that port"},
    {ERROR_SERVICE_NOT_ACTIVE, "the spooler service cannot be started or reached"},
};

}  // namespace

std::string SpoolerErrorText(DWORD error) {
  for (const auto& known : kErrorMessages)
    if (known.code == error) return known.text;
  return "error";
}

// Runs the work and turns an allocation failure into ERROR_NOT_ENOUGH_MEMORY; other exceptions
// pass through. The last error is set only on failure, so a success leaves the thread's earlier
// value in place.
DWORD Finish(const std::function<DWORD()>& work) {
  DWORD error;
  try {
    error = work();
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error != ERROR_SUCCESS) SetLastError(error);
  return error;
}

// Gives the total bytes of a DEVMODEW that begins in header: dmSize plus dmDriverExtra. It gives 0
// when the header is too short to hold dmDriverExtra or dmSize is out of range. The fields are
// copied out with memcpy because the bytes may be unaligned.
size_t DevModeSize(std::span<const BYTE> header) {
  // dmSize must reach at least past dmFields, so a size of 0 or a truncated record is refused.
  constexpr size_t kMinimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  if (header.size() < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD)) return 0;
  WORD size = 0, extra = 0;
  std::memcpy(&size, header.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, header.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  if (size < kMinimum || size > sizeof(DEVMODEW)) return 0;
  return size_t{size} + extra;
}

// Rounds used_ up to the alignment (used_ 5 with alignment 2 becomes 6), then counts the bytes;
// alignment must be nonzero. With no buffer it returns null but still counts, so used_ ends as the
// size a buffer would need.
BYTE* InfoPacker::Reserve(size_t bytes, size_t alignment) {
  used_ = (used_ + alignment - 1) / alignment * alignment;
  BYTE* at = buffer_ ? buffer_ + used_ : nullptr;
  used_ += bytes;
  return at;
}

LPWSTR InfoPacker::String(std::u16string_view text) {
  // Reserves the text and its terminator, so "ab" takes 6 bytes; nothing is written when there is
  // no buffer.
  auto* at = reinterpret_cast<LPWSTR>(Reserve((text.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
  if (at) {
    std::memcpy(at, text.data(), text.size() * sizeof(WCHAR));
    at[text.size()] = 0;
  }
  return at;
}

// An empty text takes no space and packs as a null pointer.
LPWSTR InfoPacker::StringOrNull(std::u16string_view text) { return text.empty() ? nullptr : String(text); }

// Each text gets its own terminator and String adds one more, so {"a","b"} packs as a, 0, b, 0, 0:
// five units, ten bytes.
LPWSTR InfoPacker::MultiString(const std::vector<std::u16string>& texts) {
  if (texts.empty()) return nullptr;
  std::u16string joined;
  for (const auto& text : texts) {
    joined += text;
    joined += u'\0';
  }
  return String(joined);  // the final terminator ends the list
}

LPDEVMODEW InfoPacker::DevMode(std::span<const BYTE> devMode) {
  // An empty DEVMODE reserves nothing and packs as null; otherwise the copy is aligned for a
  // pointer.
  if (devMode.empty()) return nullptr;
  BYTE* at = Reserve(devMode.size(), alignof(void*));
  if (at) std::memcpy(at, devMode.data(), devMode.size());
  return reinterpret_cast<LPDEVMODEW>(at);
}

}  // namespace platform::spooler
