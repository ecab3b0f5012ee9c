// The configuration interface (Xcv): XcvOpenPort, XcvClosePort and the
// commands of XcvDataPort, through which ports are added, configured,
// deleted and queried. Caller buffers are read and written only within
// their stated sizes, through local copies of the forms.
#include <cstring>

#include "config_forms.h"
#include "port_address.h"
#include "port_monitor.h"
#include "port_name.h"

namespace {

#define MONITOR_UI_LIBRARY u"QDLBPMU7.dll"
constexpr DWORD kMonitorUiBytes = 28;  // the size the dialogs library's name is answered with
static_assert(sizeof(MONITOR_UI_LIBRARY) <= kMonitorUiBytes);
#define IP_ADDRESS_CHECK_PORT u"9100"

// One XcvDataPort call as a command sees it. A missing buffer has size 0.
struct CommandCall {
  XcvContext* context;  // null when the handle is no open context
  const BYTE* input;
  DWORD inputSize;
  BYTE* output;
  DWORD outputSize;
  DWORD* needed;  // may be null
};

void SetNeeded(const CommandCall& call, DWORD size) {
  if (call.needed) *call.needed = size;
}

// A form from the caller's input (which need not be aligned).
template <typename Form>
Form InputForm(const CommandCall& call) {
  Form form;
  std::memcpy(&form, call.input, sizeof form);
  return form;
}

// The port name of a form, with room to tell an unterminated field (64
// characters) from a valid name.
typedef WCHAR FormName[PORT_NAME_FIELD + 1];
void NameOfField(const WCHAR (&field)[PORT_NAME_FIELD], FormName& name) {
  std::memcpy(name, field, sizeof field);
  name[PORT_NAME_FIELD] = 0;
}

// A copy of the context's port's config and flags, taken under the list
// lock (the entry may be deleted as soon as the lock is left).
BOOL ContextPort(const XcvContext* context, PortConfig* config, DWORD* flags) {
  if (!context || !context->objectName[0]) return FALSE;
  LockPortList();
  PortEntry* port = FindPort(context->monitor, context->objectName);
  if (port) {
    *config = port->config;
    *flags = port->flags;
  }
  UnlockPortList();
  return port != nullptr;
}

// A text field of the context's port with its terminator into the output;
// the needed size is reported.
template <size_t N>
DWORD PortTextOut(const CommandCall& call, WCHAR (PortConfig::*field)[N]) {
  PortConfig config;
  DWORD flags = 0;
  if (!ContextPort(call.context, &config, &flags)) return ERROR_INVALID_PARAMETER;
  WCHAR text[N];
  CopyTextField(text, config.*field);
  DWORD bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
  SetNeeded(call, bytes);
  if (call.outputSize < bytes) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(call.output, text, bytes);
  return ERROR_SUCCESS;
}

// A 32-bit field of the context's port into the output.
DWORD PortValueOut(const CommandCall& call, DWORD PortConfig::*field) {
  PortConfig config;
  DWORD flags = 0;
  if (!ContextPort(call.context, &config, &flags)) return ERROR_INVALID_PARAMETER;
  DWORD value = config.*field;
  SetNeeded(call, sizeof value);
  if (call.outputSize < sizeof value) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(call.output, &value, sizeof value);
  return ERROR_SUCCESS;
}

// Creates the port's key and value, then links the entry; under the list
// lock, so that a name is never added twice.
DWORD AddListedPort(PortEntry* head, LPCWSTR name, const PortConfig& config) {
  if (!name[0]) return ERROR_INSUFFICIENT_BUFFER;
  // A name that breaks a registry key or the port lists would damage the
  // stored list for good.
  if (!IsValidPortName(name)) return ERROR_INVALID_PARAMETER;
  LockPortList();
  DWORD status = ERROR_SUCCESS;
  PortEntry* entry = nullptr;
  if (FindPort(head, name)) {
    status = ERROR_ALREADY_EXISTS;
  } else if (!(entry = NewEntry(name, head->monitorInit, head))) {
    status = ERROR_INSUFFICIENT_BUFFER;
  } else {
    entry->config = config;
    if (!CreatePortKey(entry->monitorInit, name)) {
      status = GetLastError();
    } else if (!WritePortConfig(entry->monitorInit, name, &entry->config) || !AppendEntry(head, entry)) {
      status = GetLastError();
      DeletePortKey(entry->monitorInit, name);  // a key without its value would stop the next load
    }
    if (status != ERROR_SUCCESS) FreeEntry(entry);
  }
  UnlockPortList();
  return status;
}

DWORD AddPortCommand(const CommandCall& call) {
  SetNeeded(call, sizeof(PortConfigEnvelope));
  FormName name;
  PortConfig config;
  if (call.inputSize >= sizeof(PortConfigEnvelope)) {
    auto envelope = InputForm<PortConfigEnvelope>(call);
    NameOfField(envelope.portName, name);
    config = envelope.config;
  } else if (call.inputSize >= sizeof(PortDataV1)) {
    auto form = InputForm<PortDataV1>(call);
    if (form.version == CONFIG_FORM_VERSION) SetNeeded(call, sizeof(PortDataV1));
    if (form.version != CONFIG_FORM_VERSION || form.size < sizeof(PortDataV1)) return ERROR_INVALID_PARAMETER;
    NameOfField(form.portName, name);
    PortDataToConfig(form, &config);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return AddListedPort(call.context->monitor, name, config);
}

DWORD ConfigPortCommand(const CommandCall& call) {
  FormName name;
  PortConfig config;
  DWORD busy = ERROR_INVALID_PARAMETER;  // a document in progress
  if (call.inputSize >= sizeof(PortConfigEnvelope)) {
    auto envelope = InputForm<PortConfigEnvelope>(call);
    NameOfField(envelope.portName, name);
    config = envelope.config;
  } else if (call.inputSize >= sizeof(PortDataV1) && InputForm<PortDataV1>(call).version == CONFIG_FORM_VERSION) {
    auto form = InputForm<PortDataV1>(call);
    if (form.size < sizeof(PortDataV1)) return ERROR_INVALID_PARAMETER;
    NameOfField(form.portName, name);
    PortDataToConfig(form, &config);
    busy = ERROR_BUSY;
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  LockPortList();
  PortEntry* port = FindPort(call.context->monitor, name);
  DWORD status = !port                              ? ERROR_INVALID_PARAMETER
                 : (port->flags & PORT_FLAG_DOCUMENT) ? busy
                                                      : StorePortConfig(port, &config);
  UnlockPortList();
  return status;
}

DWORD DeletePortCommand(const CommandCall& call) {
  if (call.inputSize < sizeof(DeletePortData)) return ERROR_INVALID_DATA;
  FormName name;
  NameOfField(InputForm<DeletePortData>(call).portName, name);
  PortEntry* head = call.context->monitor;
  LockPortList();
  PortEntry* port = FindPort(head, name);
  DWORD status = ERROR_SUCCESS;
  if (!port) {
    status = ERROR_INVALID_PARAMETER;
  } else if (port->flags & PORT_FLAG_OPEN) {
    status = ERROR_PRINT_MONITOR_IN_USE;
  } else if (!DeletePortKey(port->monitorInit, port->name) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A key already gone (removed behind the monitor's back) does not keep
    // the port in the list.
    status = GetLastError();
  } else if (RemoveEntry(head, port)) {
    FreeEntry(port);
  } else {
    status = GetLastError();
  }
  UnlockPortList();
  return status;
}

DWORD GetConfigInfoCommand(const CommandCall& call) {
  SetNeeded(call, sizeof(PortConfigEnvelope));
  PortConfig config;
  DWORD flags = 0;
  if (!ContextPort(call.context, &config, &flags)) return ERROR_INVALID_PARAMETER;
  if (flags & PORT_FLAG_DOCUMENT) return ERROR_PRINT_MONITOR_IN_USE;  // the dialog asks again
  if (call.outputSize >= sizeof(PortConfigEnvelope)) {
    PortConfigEnvelope envelope = {};
    CopyTextField(envelope.portName, call.context->objectName);
    envelope.version = CONFIG_FORM_VERSION;
    envelope.signature = PORT_ENTRY_SIGNATURE;
    envelope.size = sizeof envelope;
    envelope.config = config;
    std::memcpy(call.output, &envelope, sizeof envelope);
    return ERROR_SUCCESS;
  }
  if (call.outputSize < sizeof(PortDataV1)) return ERROR_INSUFFICIENT_BUFFER;
  if (config.kind != PORT_KIND_TCPIP) return ERROR_INVALID_PARAMETER;
  // The port name and the reserved bytes keep what the caller had there.
  PortDataV1 form;
  std::memcpy(&form, call.output, sizeof form);
  ConfigToPortData(config, call.outputSize, &form);
  std::memcpy(call.output, &form, sizeof form);
  return ERROR_SUCCESS;
}

DWORD MonitorUiCommand(const CommandCall& call) {
  SetNeeded(call, kMonitorUiBytes);
  if (call.outputSize < kMonitorUiBytes) return ERROR_INSUFFICIENT_BUFFER;
  WCHAR library[kMonitorUiBytes / sizeof(WCHAR)] = MONITOR_UI_LIBRARY;
  std::memcpy(call.output, library, kMonitorUiBytes);
  return ERROR_SUCCESS;
}

DWORD CleanupPortCommand(const CommandCall&) { return ERROR_SUCCESS; }

DWORD HostAddressCommand(const CommandCall& call) { return PortTextOut(call, &PortConfig::hostAddress); }

DWORD IpAddressCommand(const CommandCall& call) {
  SetNeeded(call, 0);
  PortConfig config;
  DWORD flags = 0;
  if (!ContextPort(call.context, &config, &flags)) return ERROR_INVALID_PARAMETER;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return ERROR_INVALID_ADDRESS;
  WCHAR host[49];
  CopyTextField(host, config.hostAddress);
  SOCKADDR_IN address;
  BOOL resolved = ResolvePortAddress(host, IP_ADDRESS_CHECK_PORT, &address);
  WSACleanup();
  return resolved ? ERROR_SUCCESS : ERROR_INVALID_ADDRESS;
}

DWORD SnmpCommunityCommand(const CommandCall& call) { return PortTextOut(call, &PortConfig::snmpCommunity); }

DWORD SnmpDeviceIndexCommand(const CommandCall& call) { return PortValueOut(call, &PortConfig::snmpDeviceIndex); }

DWORD SnmpEnabledCommand(const CommandCall& call) { return PortValueOut(call, &PortConfig::snmpEnabled); }

struct Command {
  const WCHAR* name;
  DWORD (*run)(const CommandCall& call);
  BOOL administers;       // changes ports: needs SERVER_ACCESS_ADMINISTER, runs as the monitor
  DWORD withoutContext;   // the status of a changing command without an open context
};

constexpr Command kCommands[] = {
    {u"AddPort", AddPortCommand, TRUE, ERROR_INVALID_PARAMETER},
    {u"DeletePort", DeletePortCommand, TRUE, ERROR_INVALID_DATA},
    {u"ConfigPort", ConfigPortCommand, TRUE, ERROR_INVALID_PARAMETER},
    {u"GetConfigInfo", GetConfigInfoCommand, FALSE, 0},
    {u"MonitorUI", MonitorUiCommand, FALSE, 0},
    {u"CleanupPort", CleanupPortCommand, FALSE, 0},
    {u"HostAddress", HostAddressCommand, FALSE, 0},
    {u"IPAddress", IpAddressCommand, FALSE, 0},
    {u"SNMPCommunity", SnmpCommunityCommand, FALSE, 0},
    {u"SNMPDeviceIndex", SnmpDeviceIndexCommand, FALSE, 0},
    {u"SNMPEnabled", SnmpEnabledCommand, FALSE, 0},
};

const Command* FindCommand(LPCWSTR name) {
  if (!name) return nullptr;
  for (const Command& command : kCommands)
    if (lstrcmpW(command.name, name) == 0) return &command;
  return nullptr;
}

// The context a handle names, if it is in the list of open ones.
XcvContext* ValidContext(HANDLE hXcv) {
  XcvContext* found = nullptr;
  LockPortList();
  PortEntry* head = PortListHead();
  for (XcvContext* context = head ? head->xcvContexts : nullptr; context && !found; context = context->next)
    if (context == hXcv && context->signature == XCV_CONTEXT_SIGNATURE) found = context;
  UnlockPortList();
  return found;
}

}  // namespace

DWORD StorePortConfig(PortEntry* port, const PortConfig* config) {
  // Stored first: the port in memory changes only when the registry took it.
  if (!WritePortConfig(port->monitorInit, port->name, config)) return GetLastError();
  LockPortList();
  port->config = *config;
  UnlockPortList();
  return ERROR_SUCCESS;
}

BOOL WINAPI XcvOpenPortEntry(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv) {
  if (!phXcv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phXcv = nullptr;
  PortEntry* head = PortListHead();
  if (!head) {
    SetLastError(ERROR_DLL_INIT_FAILED);
    return FALSE;
  }
  if ((hMonitor && hMonitor != head) || (pszObject && lstrlenW(pszObject) > XCV_OBJECT_NAME_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* context = static_cast<XcvContext*>(GlobalAlloc(GPTR, sizeof(XcvContext)));
  if (!context) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  context->signature = XCV_CONTEXT_SIGNATURE;
  context->size = sizeof(XcvContext);
  if (pszObject) lstrcpynW(context->objectName, pszObject, XCV_OBJECT_NAME_MAX + 1);
  context->grantedAccess = GrantedAccess;
  context->monitor = head;
  LockPortList();
  XcvContext** last = &head->xcvContexts;
  while (*last) last = &(*last)->next;
  *last = context;
  UnlockPortList();
  *phXcv = context;
  return TRUE;
}

BOOL WINAPI XcvClosePortEntry(HANDLE hXcv) {
  XcvContext* found = nullptr;
  LockPortList();
  PortEntry* head = PortListHead();
  for (XcvContext** link = head ? &head->xcvContexts : nullptr; link && *link; link = &(*link)->next) {
    if (*link == hXcv) {
      found = *link;
      *link = found->next;
      break;
    }
  }
  UnlockPortList();
  if (!found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GlobalFree(found);
  return TRUE;
}

DWORD WINAPI XcvDataPortEntry(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                              PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded) {
  const Command* command = FindCommand(pszDataName);
  if (!command) return ERROR_INVALID_PARAMETER;
  CommandCall call = {ValidContext(hXcv),         pInputData, pInputData ? cbInputData : 0,
                      pOutputData,                pOutputData ? cbOutputData : 0,
                      pcbOutputNeeded};
  if (!command->administers) return command->run(call);
  if (!call.context) return command->withoutContext;
  if (!(call.context->grantedAccess & SERVER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  HANDLE token = RevertToPrinterSelf();
  DWORD status = command->run(call);
  if (token) ImpersonatePrinterClient(token);
  return status;
}
