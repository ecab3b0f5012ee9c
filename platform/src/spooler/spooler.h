// What the files of the spooler stand-in share: printer handles, the single
// exit of the entry points, and the packing of information structures into
// callers' buffers.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler_store.h"

namespace platform::spooler {

// ---- handles ----

// Tags of handle records, checked before a handle is used.
inline constexpr DWORD kPrinterHandleTag = 0x544E5250;  // "PRNT": a printer
inline constexpr DWORD kServerHandleTag = 0x52565253;   // "SRVR": the local print server
inline constexpr DWORD kXcvHandleTag = 0x20564358;      // "XCV ": a port monitor's configuration road

struct PrinterHandle {
  DWORD tag = 0;
  int64_t printerId = 0;  // 0 for the server
  ACCESS_MASK access = 0;
  std::u16string dataType;  // from the defaults given when opened; empty for none
  Bytes devMode;            // likewise
  DWORD jobId = 0;          // the document in progress; 0 for none
  JobLock jobLock;          // held while that document is spooled
  int xcvSocket = -1;  // an Xcv handle: its connection to the spooler service
  DWORD xcvId = 0;     // and the service's number for it (0 once it is closed)
  bool closed = false;
  std::mutex lock;  // one call at a time on a handle
};

// The store's spool folder, created and checked (the owner's alone, see
// spooler_store.h); its path in `folder`.
DWORD PrepareSpoolFolder(std::string& folder);

// A handle in use by one call: found among the open handles (a stale or
// foreign handle is never dereferenced), its tag checked, and locked.
struct HandleUse {
  std::shared_ptr<PrinterHandle> record;
  std::unique_lock<std::mutex> guard;
  PrinterHandle* operator->() const { return record.get(); }
};

// ERROR_INVALID_HANDLE unless `handle` is open and carries `tag`.
DWORD UseHandle(HANDLE handle, DWORD tag, HandleUse& use);

// Puts a new record among the open handles and returns it as the handle.
HANDLE RegisterHandle(std::shared_ptr<PrinterHandle> record);

// Xcv handles (xcv.cpp): names that begin with a comma, the handle opened on
// one (the monitor's XcvOpenPort in the spooler service, reached over a
// connection of the handle's own), and its end (XcvClosePort).
inline bool IsXcvName(std::u16string_view name) { return name.starts_with(u','); }
DWORD OpenXcvHandle(std::u16string_view name, ACCESS_MASK desired, LPHANDLE phPrinter);
void CloseXcv(PrinterHandle& handle);

// Ends the document in progress on the handle (EndDocPrinter, and
// ClosePrinter of a handle that still has one).
DWORD FinishDocument(PrinterHandle& handle);

// ---- names and data ----

// Takes the local machine's "\\<computer>\" prefix off a name; a name for
// another machine gives ERROR_INVALID_NAME.
DWORD StripLocalServer(std::u16string_view name, std::u16string& rest);

// Data types the print processor takes.
bool IsKnownDataType(std::u16string_view dataType);

// The size a DEVMODE's header gives it (dmSize + dmDriverExtra), or 0 when
// the header cannot be that of a DEVMODEW.
size_t DevModeSize(std::span<const BYTE> header);

// ---- entry points ----

// The one way out of an entry point: runs its work (allocation failure
// becomes ERROR_NOT_ENOUGH_MEMORY; nothing is thrown to the caller) and sets
// the last error when it failed. Returns the work's error.
DWORD Finish(const std::function<DWORD()>& work);
inline BOOL Succeeded(DWORD error) { return error == ERROR_SUCCESS ? TRUE : FALSE; }

// ---- information structures ----

// Lays out information structures and the strings and DEVMODEs they point
// to in a caller's buffer: the structures first, their data after them. A
// packer without a buffer only measures, so the needed size is exact.
class InfoPacker {
 public:
  InfoPacker(BYTE* buffer, size_t structureBytes) : buffer_(buffer), used_(structureBytes) {}

  LPWSTR String(std::u16string_view text);
  LPWSTR StringOrNull(std::u16string_view text);  // null for ""
  LPWSTR MultiString(const std::vector<std::u16string>& texts);  // null for none
  LPDEVMODEW DevMode(std::span<const BYTE> devMode);  // null for none

  template <typename Info>
  void Place(size_t index, const Info& info) {
    if (buffer_) std::memcpy(buffer_ + index * sizeof(Info), &info, sizeof(Info));
  }
  size_t Used() const { return used_; }

 private:
  BYTE* Reserve(size_t bytes, size_t alignment);
  BYTE* buffer_;
  size_t used_;
};

// Fills a caller's buffer with `count` structures made by
// fill(index, packer), following the size rules of the spooler's Get and
// Enum calls: *pcbNeeded receives the size needed, and a buffer too small for
// it gives ERROR_INSUFFICIENT_BUFFER.
template <typename Info, typename Fill>
DWORD PackInfo(size_t count, const Fill& fill, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  InfoPacker measure(nullptr, count * sizeof(Info));
  for (size_t i = 0; i < count; ++i) fill(i, measure);
  if (measure.Used() > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  *pcbNeeded = static_cast<DWORD>(measure.Used());
  if (cbBuf < *pcbNeeded) return ERROR_INSUFFICIENT_BUFFER;
  InfoPacker pack(buffer, count * sizeof(Info));
  for (size_t i = 0; i < count; ++i) pack.Place(i, fill(i, pack));
  return ERROR_SUCCESS;
}

// Checks the buffer arguments every Get and Enum call shares.
inline DWORD CheckInfoBuffer(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  if (!buffer && cbBuf) return ERROR_INVALID_USER_BUFFER;
  return ERROR_SUCCESS;
}

}  // namespace platform::spooler
