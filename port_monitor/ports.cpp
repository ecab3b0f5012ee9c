// The port list: loading it from the registry, looking ports up, EnumPorts,
// OpenPort, ClosePort and GetPrinterDataFromPort. One lock guards every walk
// and change of the list.
#include <cstring>

#include "port_monitor.h"
#include "resource.h"

namespace {

// Guards listHead and every walk or change of the next links. InitializePortList creates it and
// ReleasePortList deletes it, so no other function here may run before the first or after the
// second.
CRITICAL_SECTION portsLock;
// The sentinel from LoadPortList: an entry with an empty name and a null monitor, whose next chain
// holds the real ports. Entries that LoadPortList creates point their monitor back at it.
PortEntry* listHead = nullptr;

struct KindText {
  DWORD kind;
  UINT text;  // the library's string resource
};

constexpr KindText kKindTexts[] = {
    {PORT_KIND_NULL, IDS_KIND_NULL},
    {PORT_KIND_FILE, IDS_KIND_FILE},
    {PORT_KIND_TCPIP, IDS_KIND_TCPIP},
};

// GPTR memory is zeroed, but zero is a usable file handle and socket value, so the handles are set
// to their invalid values to mean nothing is open.
void ClearTransportHandles(JobTransport* transport) {
  transport->tempFile = INVALID_HANDLE_VALUE;
  transport->mainSocket = INVALID_SOCKET;
  transport->statusSocket = INVALID_SOCKET;
  transport->lastWriteSocket = INVALID_SOCKET;
}

}  // namespace

// Frees the entry's XcvContext chain, its name and the entry itself; it does not unlink it, so a
// listed entry must go through RemoveEntry first. A null entry is ignored.
void FreeEntry(PortEntry* entry) {
  if (!entry) return;
  while (XcvContext* context = entry->xcvContexts) {
    entry->xcvContexts = context->next;
    GlobalFree(context);
  }
  GlobalFree(entry->name);
  GlobalFree(entry);
}

PortEntry* NewEntry(LPCWSTR name, const MONITORINIT& init, PortEntry* head) {
  auto* entry = static_cast<PortEntry*>(GlobalAlloc(GPTR, sizeof(PortEntry)));
  int length = name ? lstrlenW(name) : 0;
  // A null name counts as empty (length 0) and gives an entry named "", which is how LoadPortList
  // makes the sentinel; a name longer than PORT_NAME_MAX is refused. The last error tells a failed
  // allocation from a name too long.
  if (!entry || length > PORT_NAME_MAX) {
    GlobalFree(entry);
    SetLastError(entry ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  entry->name = static_cast<LPWSTR>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (!entry->name) {
    GlobalFree(entry);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The name buffer is zeroed by GPTR, so with length 0 it already holds the empty string.
  if (length) lstrcpyW(entry->name, name);
  entry->signature = PORT_ENTRY_SIGNATURE;
  entry->size = sizeof(PortEntry);
  entry->monitorInit = init;
  entry->monitor = head;
  ClearTransportHandles(&entry->transport);
  return entry;
}

BOOL AppendEntry(PortEntry* head, PortEntry* entry) {
  // Only the sentinel has an empty name; refusing it here keeps FindPort and EnumPorts from
  // meeting an unnamed port. Appending at the tail keeps the order in which entries arrive.
  if (!entry->name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnterCriticalSection(&portsLock);
  PortEntry* last = head;
  while (last->next) last = last->next;
  last->next = entry;
  LeaveCriticalSection(&portsLock);
  return TRUE;
}

BOOL RemoveEntry(PortEntry* head, PortEntry* entry) {
  EnterCriticalSection(&portsLock);
  PortEntry* previous = head;
  while (previous->next && previous->next != entry) previous = previous->next;
  // With a null entry the walk stops at the tail, where previous->next == entry also holds; the &&
  // entry keeps that from counting as found. A removed entry gets its next cleared but is not
  // freed.
  BOOL found = previous->next == entry && entry;
  if (found) {
    previous->next = entry->next;
    entry->next = nullptr;
  }
  LeaveCriticalSection(&portsLock);
  if (!found) SetLastError(ERROR_INVALID_PARAMETER);
  return found;
}

// Walks from the head's successor.
PortEntry* FindPort(PortEntry* head, LPCWSTR name) {
  if (!name || !name[0]) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return nullptr;
  }
  EnterCriticalSection(&portsLock);
  // The comparison ignores case, so "lpt1" finds "LPT1". The pointer is returned after the lock is
  // released; OpenPortEntry holds the lock around the call, which works because a critical section
  // can be re-entered by the thread that owns it.
  PortEntry* found = head->next;
  while (found && lstrcmpiW(found->name, name) != 0) found = found->next;
  LeaveCriticalSection(&portsLock);
  if (!found) SetLastError(ERROR_UNKNOWN_PORT);
  return found;
}

namespace {

// Fills the entry's fields that EnumPorts packs: the monitor name, the kind's description (empty
// for a kind without a string) and the port type, always writable and also readable for a TCP/IP
// port that does not use LPR. Callers hold portsLock, as these fields live in the shared entry.
void FillEnumScratch(PortEntry* port) {
  lstrcpynW(port->enumMonitorName, MONITOR_NAME, 128);
  LoadKindDescription(port->config.kind, port->enumDescription, 128);
  port->enumPortType = PORT_TYPE_WRITE;
  if (port->config.kind == PORT_KIND_TCPIP && !UsesLpr(port->config)) port->enumPortType |= PORT_TYPE_READ;
}

DWORD StringBytes(LPCWSTR text) { return static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)); }

// Bytes for one PORT_INFO structure and its strings; at level 1 a port "P1" needs
// sizeof(PORT_INFO_1W) + 6 (three WCHARs with the terminator). Any level other than 1 is sized as
// level 2.
DWORD EntryBytes(PortEntry* port, DWORD level) {
  if (level == 1) return sizeof(PORT_INFO_1W) + StringBytes(port->name);
  return sizeof(PORT_INFO_2W) + StringBytes(port->name) + StringBytes(port->enumMonitorName) +
         StringBytes(port->enumDescription);
}

// Copies a string to just below `end`; returns where it starts.
LPBYTE PackString(LPBYTE end, LPCWSTR text) {
  // Byte counts are whole WCHARs, so an even end stays even and each string stays WCHAR-aligned.
  DWORD bytes = StringBytes(text);
  end -= bytes;
  std::memcpy(end, text, bytes);
  return end;
}

}  // namespace

// Must run once before any other function that takes portsLock.
void InitializePortList() { InitializeCriticalSection(&portsLock); }

void LockPortList() { EnterCriticalSection(&portsLock); }

void UnlockPortList() { LeaveCriticalSection(&portsLock); }

// The pointer goes stale after a later LoadPortList, which frees the list it names.
PortEntry* PortListHead() {
  EnterCriticalSection(&portsLock);
  PortEntry* head = listHead;
  LeaveCriticalSection(&portsLock);
  return head;
}

// Frees head and every entry after it without taking the lock, so the chain must already be out of
// other threads' reach.
void FreePortList(PortEntry* head) {
  while (head) {
    PortEntry* next = head->next;
    FreeEntry(head);
    head = next;
  }
}

// The list is freed under the lock and the lock deleted afterwards; nothing may use the port list
// or its handles after this call.
void ReleasePortList() {
  EnterCriticalSection(&portsLock);
  FreePortList(listHead);
  listHead = nullptr;
  LeaveCriticalSection(&portsLock);
  DeleteCriticalSection(&portsLock);
}

PortEntry* LoadPortList(const MONITORINIT& init) {
  // The new sentinel replaces the current list before any port is read, so EnumPorts and FindPort
  // see an empty, then growing, list during the load; the old list is freed once it is
  // unreachable.
  PortEntry* head = NewEntry(u"", init, nullptr);
  if (!head) return nullptr;
  EnterCriticalSection(&portsLock);
  PortEntry* previous = listHead;
  listHead = head;
  LeaveCriticalSection(&portsLock);
  FreePortList(previous);

  DWORD count = 0;
  BOOL loaded = CountRegistryPorts(init, &count);
  // Indexes follow CountRegistryPorts' enumeration and the first failure ends the loop. entry
  // stays null when the name read or NewEntry fails, so only a failed config read or append needs
  // the FreeEntry below.
  for (DWORD i = 0; loaded && i < count; ++i) {
    WCHAR name[PORT_NAME_MAX + 1] = {};
    PortEntry* entry = nullptr;
    loaded = ReadRegistryPortName(init, i, name, PORT_NAME_MAX + 1) && (entry = NewEntry(name, init, head));
    if (loaded && !(ReadPortConfig(init, name, &entry->config) && AppendEntry(head, entry))) {
      FreeEntry(entry);  // not linked
      loaded = FALSE;
    }
  }
  // On failure every entry already appended goes with the new head: with three ports and the
  // second name unreadable, the first port is freed too and no list remains. The last error is
  // saved because the clean-up calls may change it.
  if (loaded) return head;
  DWORD error = GetLastError();
  EnterCriticalSection(&portsLock);
  // Another LoadPortList may have installed its own head meanwhile; only this call's head is
  // unhooked.
  if (listHead == head) listHead = nullptr;
  LeaveCriticalSection(&portsLock);
  FreePortList(head);
  SetLastError(error);
  return nullptr;
}

PortEntry* ValidPort(HANDLE handle) {
  auto* port = static_cast<PortEntry*>(handle);
  PortEntry* found = nullptr;
  if (port) {
    // Only entries of the list are dereferenced; the signature confirms it.
    EnterCriticalSection(&portsLock);
    for (PortEntry* walk = listHead ? listHead->next : nullptr; walk && !found; walk = walk->next)
      if (walk == port && walk->signature == PORT_ENTRY_SIGNATURE) found = walk;
    LeaveCriticalSection(&portsLock);
  }
  // A handle that is not a current entry, such as one from a list freed by a reload, fails with
  // ERROR_INVALID_PARAMETER without being read.
  if (!found) SetLastError(ERROR_INVALID_PARAMETER);
  return found;
}

// Loads the kind's string resource into buffer, cut to size characters; returns the characters
// loaded, or 0 with an empty buffer for an unknown kind or a failed load. A null buffer or a size
// of 0 or less returns 0 with the buffer untouched.
int LoadKindDescription(DWORD kind, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  for (const KindText& entry : kKindTexts) {
    if (entry.kind == kind) {
      int length = LoadStringW(MonitorModule(), entry.text, buffer, size);
      if (length <= 0) buffer[0] = 0;
      return length > 0 ? length : 0;
    }
  }
  return 0;
}

BOOL WINAPI EnumPortsEntry(HANDLE hMonitor, LPWSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned) {
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnterCriticalSection(&portsLock);
  // A null hMonitor means the current list. The head must be a sentinel: the right signature and
  // no monitor, which only entries created with a null head have.
  auto* head = hMonitor ? static_cast<PortEntry*>(hMonitor) : listHead;
  DWORD error = ERROR_SUCCESS;
  if (!head) error = ERROR_DLL_INIT_FAILED;
  else if (head->signature != PORT_ENTRY_SIGNATURE || head->monitor) error = ERROR_INVALID_PARAMETER;
  DWORD needed = 0, count = 0;
  // Both passes run under one lock, so the packed layout matches the sizes counted here.
  for (PortEntry* port = error ? nullptr : head->next; port; port = port->next) {
    FillEnumScratch(port);
    needed += EntryBytes(port, Level);
    ++count;
  }
  if (!error) {
    *pcbNeeded = needed;
    // pcbNeeded is set even when the buffer is short, so the caller can retry with that size; an
    // empty list needs 0 bytes and succeeds with a null pPorts and no ports.
    if (needed > cbBuf || (needed && !pPorts)) {
      *pcReturned = 0;
      error = ERROR_INSUFFICIENT_BUFFER;
    }
  }
  if (!error) {
    // Structures from the start, their strings from the (even) end downwards.
    LPBYTE end = pPorts + (cbBuf & ~1u);
    DWORD index = 0;
    for (PortEntry* port = head->next; port; port = port->next, ++index) {
      if (Level == 1) {
        PORT_INFO_1W info = {};
        end = PackString(end, port->name);
        info.pName = reinterpret_cast<LPWSTR>(end);
        std::memcpy(pPorts + index * sizeof info, &info, sizeof info);
      } else {
        PORT_INFO_2W info = {};
        end = PackString(end, port->name);
        info.pPortName = reinterpret_cast<LPWSTR>(end);
        end = PackString(end, port->enumMonitorName);
        info.pMonitorName = reinterpret_cast<LPWSTR>(end);
        end = PackString(end, port->enumDescription);
        info.pDescription = reinterpret_cast<LPWSTR>(end);
        info.fPortType = port->enumPortType;
        std::memcpy(pPorts + index * sizeof info, &info, sizeof info);
      }
    }
    *pcReturned = count;
  }
  LeaveCriticalSection(&portsLock);
  if (error) SetLastError(error);
  return error ? FALSE : TRUE;
}

namespace {

// The caller holds portsLock. A null head means no list was loaded, reported as
// ERROR_DLL_INIT_FAILED.
BOOL OpenListedPort(PortEntry* head, LPWSTR pName, PHANDLE pHandle) {
  if (!head) {
    SetLastError(ERROR_DLL_INIT_FAILED);
    return FALSE;
  }
  PortEntry* port = FindPort(head, pName);
  if (!port) return FALSE;
  // activeKind records the configured kind as of this open.
  port->activeKind = port->config.kind;
  // Winsock is started once per open TCP/IP port; socketsStarted records it so ClosePortEntry
  // makes the matching WSACleanup. A port already started keeps its transport as it is.
  if (port->activeKind == PORT_KIND_TCPIP && !port->socketsStarted) {
    WSADATA data;
    int error = WSAStartup(MAKEWORD(2, 2), &data);
    // The start-up data lands in the config's scratch area, as it always has.
    std::memcpy(port->config.startupScratch, &data, sizeof port->config.startupScratch);
    // WSAStartup returns its error directly rather than through WSAGetLastError, so that value
    // becomes the last error, and the port is not marked open.
    if (error) {
      SetLastError(error);
      return FALSE;
    }
    port->socketsStarted = TRUE;
    // The transport is zeroed and set up from the config on each fresh start.
    std::memset(&port->transport, 0, sizeof port->transport);
    SetUpTransport(&port->transport, &port->config);
  }
  port->flags |= PORT_FLAG_OPEN;
  *pHandle = port;
  return TRUE;
}

}  // namespace

BOOL WINAPI OpenPortEntry(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle) {
  if (!pName || !pHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Found and marked open under the lock: the delete command, which refuses
  // open ports, sees the port either gone or open.
  EnterCriticalSection(&portsLock);
  BOOL opened = OpenListedPort(hMonitor ? static_cast<PortEntry*>(hMonitor) : listHead, pName, pHandle);
  LeaveCriticalSection(&portsLock);
  return opened;
}

BOOL WINAPI ClosePortEntry(HANDLE hPort) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  JobTransport* transport = &port->transport;
  // The main socket is closed through GracefulClose before WSACleanup ends the Winsock use this
  // port started.
  if (transport->mainSocket != INVALID_SOCKET) {
    GracefulClose(transport, transport->mainSocket);
    transport->mainSocket = INVALID_SOCKET;
  }
  if (port->socketsStarted) {
    WSACleanup();
    port->socketsStarted = FALSE;
  }
  // The entry stays listed, so the same handle still passes ValidPort after the close.
  port->flags &= ~PORT_FLAG_OPEN;
  return TRUE;
}

BOOL WINAPI GetPrinterDataFromPortEntry(HANDLE hPort, DWORD, LPWSTR, LPWSTR, DWORD, LPWSTR, DWORD,
                                        LPDWORD lpcbReturned) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  // No printer data is ever returned: for a TCP/IP port the call fails with ERROR_NOT_SUPPORTED,
  // for any other kind it succeeds with 0 bytes.
  if (lpcbReturned) *lpcbReturned = 0;
  if (port->config.kind == PORT_KIND_TCPIP) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}
