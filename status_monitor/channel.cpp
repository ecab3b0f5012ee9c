// The status channel: its objects, the dispatch of requests to the main
// window, the reply written into the block, the retry of a reply that
// found the mutex busy.
#include <sddl.h>

#include <cstring>

#include "status_monitor.h"

ProgramValues& Program() {
  static ProgramValues values;
  return values;
}

void SetPrinterName(LPCWSTR text, size_t units) {
  auto& program = Program();
  std::lock_guard guard(program.nameLock);
  size_t length = 0;
  while (length < units && length < STATUS_PRINTER_NAME_CHARS && text[length] != 0) ++length;
  std::memcpy(program.printerName, text, length * sizeof(WCHAR));
  program.printerName[length] = 0;
}

void GetPrinterName(WCHAR (&name)[STATUS_NAME_UNITS]) {
  auto& program = Program();
  std::lock_guard guard(program.nameLock);
  std::memcpy(name, program.printerName, sizeof(name));
}

void LoadMessage(UINT number, LPWSTR text, int units) {
  text[0] = 0;
  if (LoadStringW(AfxGetResourceHandle(), number, text, units) <= 0) text[0] = 0;
}

namespace {

bool Obtained(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

// The kinds whose message carries a copy of the whole block.
bool CarriesCopy(DWORD kind) {
  switch (kind) {
    case STATUS_REQUEST_ADDRESS_CHANGE:
    case STATUS_REQUEST_SERIAL_CHANGE:
    case STATUS_REQUEST_INSTALL_START:
    case STATUS_REQUEST_PEEL_OFF:
    case STATUS_REQUEST_TEST_PRINT:
    case STATUS_REQUEST_UNUSED:
    case STATUS_REQUEST_RS232C_TEST: return true;
  }
  return false;
}

// Reads the request under the mutex and hands it to the main window.
void DispatchRequest(StatusChannel& channel) {
  const StatusBlock& block = *channel.view;
  DWORD kind = block.requestKind;
  if (kind == STATUS_REQUEST_QUIT) {
    PostMessageW(channel.window, WM_CLOSE, 0, 0);
    return;
  }
  if (kind >= STATUS_REQUEST_LIMIT) return;
  if (block.requestState == STATUS_STATE_OPEN) SetPrinterName(block.text1, STATUS_TEXT_UNITS);
  PostMessageW(channel.window, WM_STATUS_CAPTION, 0, 0);
  if (kind == STATUS_REQUEST_INSTALL_START) PostMessageW(channel.window, WM_STATUS_CLOSE_READY, 0, 0);
  if (!CarriesCopy(kind)) {
    PostMessageW(channel.window, WM_STATUS_REQUEST + kind, block.requestParam1, block.requestParam2);
    return;
  }
  auto* copy = static_cast<StatusBlock*>(HeapAlloc(channel.copyHeap, 0, sizeof(StatusBlock)));
  if (!copy) return;
  std::memcpy(copy, &block, sizeof(StatusBlock));
  if (!PostMessageW(channel.window, WM_STATUS_REQUEST + kind, 0, reinterpret_cast<LPARAM>(copy)))
    HeapFree(channel.copyHeap, 0, copy);
}

}  // namespace

// Creates or opens the block, the mutex and both events. The block is
// cleared only when this program created it.
bool OpenStatusChannel(StatusChannel& channel, LPCWSTR portName) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(STATUS_CHANNEL_SECURITY, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, TRUE};
  WCHAR name[STATUS_OBJECT_NAME_UNITS];
  FormatStatusObjectName(name, STATUS_MEMORY_NAME, portName);
  channel.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(StatusBlock), name);
  if (channel.mapping)
    channel.view = static_cast<StatusBlock*>(MapViewOfFile(channel.mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StatusBlock)));
  FormatStatusObjectName(name, STATUS_MUTEX_NAME, portName);
  if (channel.view) channel.mutex = CreateMutexW(&attributes, FALSE, name);
  FormatStatusObjectName(name, STATUS_REQUEST_EVENT_NAME, portName);
  if (channel.mutex) channel.requestEvent = CreateEventW(&attributes, TRUE, FALSE, name);
  FormatStatusObjectName(name, STATUS_REPLY_EVENT_NAME, portName);
  if (channel.requestEvent) channel.replyEvent = CreateEventW(&attributes, TRUE, FALSE, name);
  if (channel.replyEvent) channel.copyHeap = HeapCreate(0, 0, 0);
  LocalFree(descriptor);
  if (!channel.copyHeap) {
    CloseStatusChannel(channel);
    return false;
  }
  return true;
}

void CloseStatusChannel(StatusChannel& channel) {
  if (channel.mutex) CloseHandle(channel.mutex);
  if (channel.replyEvent) CloseHandle(channel.replyEvent);
  if (channel.requestEvent) CloseHandle(channel.requestEvent);
  if (channel.view) UnmapViewOfFile(channel.view);
  if (channel.mapping) CloseHandle(channel.mapping);
  if (channel.copyHeap) HeapDestroy(channel.copyHeap);
  channel = StatusChannel{};
}

void WriteReply(StatusChannel& channel, DWORD code, DWORD param1, DWORD param2, const AddressRecord* newAddress) {
  StatusBlock& block = *channel.view;
  block.replySequence = block.replySequence + 1;
  block.replyCode = code;
  block.replyParam1 = param1;
  block.replyParam2 = param2;
  if (newAddress) block.newAddress = *newAddress;
  SetEvent(channel.replyEvent);
}

void FreeBlockCopy(StatusChannel& channel, LPARAM copy) {
  if (copy && channel.copyHeap) HeapFree(channel.copyHeap, 0, reinterpret_cast<void*>(copy));
}

// Waits for requests in 200 ms steps so that it sees the quit flag soon.
DWORD WINAPI DispatchThread(LPVOID parameter) {
  auto& channel = *static_cast<StatusChannel*>(parameter);
  const auto& quit = Program().quit;
  while (!quit) {
    if (WaitForSingleObject(channel.requestEvent, 200) != WAIT_OBJECT_0) continue;
    ResetEvent(channel.requestEvent);
    if (quit) break;
    DWORD wait = WaitForSingleObject(channel.mutex, 100);
    while (!Obtained(wait)) {
      Sleep(100);
      wait = WaitForSingleObject(channel.mutex, 100);
    }
    DispatchRequest(channel);
    ReleaseMutex(channel.mutex);
  }
  return 0;
}

// Hands the reply to the main thread again every 100 ms until it is written
// or the program ends.
DWORD WINAPI RetryThread(LPVOID parameter) {
  const auto& retry = *static_cast<const RetryRecord*>(parameter);
  while (SendMessageW(retry.window, retry.message, retry.param1, retry.param2) == 0 && !*retry.quit) Sleep(100);
  return 0;
}
