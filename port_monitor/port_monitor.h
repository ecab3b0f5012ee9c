// What the files of QDLBPMS7 share: the port entry and its job transport,
// the port list, persistence, and the transport procedures.
#pragma once
#include <windows.h>
#include <winsock2.h>
#include <winsplp.h>

#include "config_forms.h"

#define MONITOR_NAME u"HALBERN KV Port"
#define PORT_NAME_MAX 255

#define XCV_CONTEXT_SIGNATURE 0x5843
#define XCV_OBJECT_NAME_MAX 257

// Port entry flags.
#define PORT_FLAG_OPEN 0x1
#define PORT_FLAG_DOCUMENT 0x2

// Per-port transport state; see transport.cpp.
struct JobTransport {
  DWORD jobId;
  HANDLE tempFile;
  WCHAR tempFileName[MAX_PATH];
  PortConfig* config;
  SOCKADDR_IN mainAddress;
  SOCKADDR_IN statusAddress;
  SOCKET mainSocket;
  SOCKET statusSocket;
  DWORD waitLimit;
  DWORD readIntervalTimeout;
  DWORD readTotalMultiplier;
  DWORD readTotalConstant;
  DWORD writeTotalMultiplier;
  DWORD writeTotalConstant;
  DWORD firstWritePending;
  SOCKET lastWriteSocket;
  int lastSocketError;
  DWORD addressChangePending;      // an address-set packet with the change flag went out
  DWORD configSavePending;         // the port's config is to be stored after the read
  BYTE addressChangePayload[51];   // bytes 13-63 of the last address-set packet
  LPCWSTR printerName;  // the job's printer, for the temporary file and the job status
  HANDLE printer;       // that printer opened for the job (may be null), for reading its status
  // Why the document cannot be reported delivered (a Win32 or socket error
  // code); 0 while nothing went wrong.
  DWORD deliveryError;
};

struct PortEntry;

// One open configuration handle (XcvOpenPort to XcvClosePort), in the list
// of the monitor's head entry.
struct XcvContext {
  DWORD signature;  // XCV_CONTEXT_SIGNATURE
  DWORD size;
  XcvContext* next;
  WCHAR objectName[XCV_OBJECT_NAME_MAX + 3];  // the port's name; empty for the monitor
  ACCESS_MASK grantedAccess;
  PortEntry* monitor;  // the head entry
};

// 540 bytes in the 32-bit layout.
static_assert(offsetof(XcvContext, next) == 8 && offsetof(XcvContext, objectName) == 8 + sizeof(void*));
static_assert(offsetof(XcvContext, grantedAccess) == 8 + sizeof(void*) + 520);
static_assert(sizeof(XcvContext) == (sizeof(void*) == 4 ? 540 : 552));

struct PortEntry {
  DWORD signature;  // PORT_ENTRY_SIGNATURE
  DWORD size;
  PortEntry* next;
  DWORD flags;  // PORT_FLAG_*
  LPWSTR name;
  XcvContext* xcvContexts;  // head entry only
  HANDLE savedClientToken;  // while working as the spooler's own identity
  MONITORINIT monitorInit;
  PortEntry* monitor;  // the head entry; null for the head itself
  WCHAR enumMonitorName[128];
  WCHAR enumDescription[128];
  DWORD enumPortType;
  PortConfig config;
  WCHAR printerName[512];
  WCHAR documentName[256];
  DWORD jobId;
  HANDLE printer;
  DWORD activeKind;
  JobTransport transport;
  DWORD jobStartTime;
  LONG jobBytes;
  BOOL socketsStarted;  // OpenPort started the socket library; ClosePort releases it
};

// ---- the library (monitor.cpp) ----
HMODULE MonitorModule();
// Windows version code: 103 Windows 2000, 104 XP, 201/105 5.2, 106/107 6.0,
// 108 Windows 7, -1 anything else.
int WindowsVersionCode();

// ---- the port list (ports.cpp) ----
void InitializePortList();  // process attach: the lock
void ReleasePortList();     // process detach: the list and the lock
// The list (head entry and ports) loaded from the registry; null when any
// part of the load failed, with the last error set.
PortEntry* LoadPortList(const MONITORINIT& init);
void FreePortList(PortEntry* head);
// A port handle given to the spooler; null with ERROR_INVALID_PARAMETER.
PortEntry* ValidPort(HANDLE handle);
// The lock over the list (recursive), for changes made outside this file.
void LockPortList();
void UnlockPortList();
PortEntry* PortListHead();  // null while no list is loaded
// A zeroed entry named `name` (empty for the head); null with the last error.
PortEntry* NewEntry(LPCWSTR name, const MONITORINIT& init, PortEntry* head);
void FreeEntry(PortEntry* entry);  // with its configuration handles
// Links an entry at the end of the list; a nameless one is refused.
BOOL AppendEntry(PortEntry* head, PortEntry* entry);
// Unlinks an entry; ERROR_INVALID_PARAMETER when it is not in the list.
BOOL RemoveEntry(PortEntry* head, PortEntry* entry);
// Looks a port up by name, ignoring case; ERROR_UNKNOWN_PORT when none has it.
PortEntry* FindPort(PortEntry* head, LPCWSTR name);
// Description text of a port kind (string resources 1, 2, 10; empty for others).
int LoadKindDescription(DWORD kind, LPWSTR buffer, int size);

// ---- persistence (port_registry.cpp): the spooler's error is the last error ----
BOOL CountRegistryPorts(const MONITORINIT& init, DWORD* count);
BOOL ReadRegistryPortName(const MONITORINIT& init, DWORD index, LPWSTR name, DWORD size);
BOOL ReadPortConfig(const MONITORINIT& init, LPCWSTR port, PortConfig* config);
BOOL WritePortConfig(const MONITORINIT& init, LPCWSTR port, const PortConfig* config);
BOOL CreatePortKey(const MONITORINIT& init, LPCWSTR port);
BOOL DeletePortKey(const MONITORINIT& init, LPCWSTR port);

// ---- sockets (sockets.cpp) ----
DWORD ElapsedSince(DWORD start);
BOOL WaitReady(JobTransport* transport, SOCKET s, BOOL forWriting, DWORD limit);
BOOL SendAll(JobTransport* transport, SOCKET s, const BYTE* buffer, DWORD size, DWORD waitLimit, DWORD budget,
             DWORD* sent);
BOOL ReceiveExact(JobTransport* transport, SOCKET s, BYTE* buffer, DWORD size, DWORD waitLimit, DWORD budget,
                  DWORD* received);
int ConnectWithRetry(SOCKET s, const SOCKADDR_IN* address, DWORD window);
SOCKET NewSocket();
// The config's host with a TCP port number.
BOOL ResolveHostAddress(const PortConfig* config, DWORD port, SOCKADDR_IN* address);
// Ends a connection: our side is shut down after the data, and the peer
// must end its side (having read everything) within the close limit, which
// bounds the whole call: waitLimit, at least 5000 ms. Returns 0 for that
// clean ending; otherwise the cause (a socket error for a reset or a failed
// shutdown, ERROR_TIMEOUT for a peer that did not finish reading), and the
// connection is reset rather than left lingering. `firstByte` receives the
// first byte the peer sent meanwhile, -1 for none.
DWORD GracefulClose(JobTransport* transport, SOCKET s, int* firstByte = nullptr);
// Closes at once with a reset, for a connection that failed.
void AbortConnection(SOCKET s);
// After a failed transfer: a broken main connection is closed, and after the
// first byte of the document its socket error becomes the delivery error.
void HandleTransferError(JobTransport* transport);
// A connection to mainAddress from one of the source ports 721 to 731.
SOCKET ConnectFromReservedPort(JobTransport* transport);

// ---- LPR (lpr.cpp) ----
#define LPR_UNKNOWN_SIZE (-1)
BOOL SendLprPreamble(JobTransport* transport, SOCKET s, LPCWSTR queue, DWORD jobNumber, LONGLONG dataSize);

// ---- job status (job_status.cpp) ----
// The job's status bits; FALSE when the job cannot be read (it is gone).
BOOL ReadJobStatus(JobTransport* transport, DWORD* status);
void ChangeJobStatus(LPCWSTR printerName, DWORD jobId, DWORD setBits, DWORD clearBits);

// ---- temporary spool file (spool_file.cpp) ----
BOOL CreateSpoolFile(JobTransport* transport);
// Delivers the file by LPR with its exact size, retrying until it is
// delivered or the job is deleted, restarted or gone; 0 when delivered,
// otherwise the cause. The main connection is closed when it returns.
DWORD SendSpoolFile(JobTransport* transport);
void DiscardSpoolFile(JobTransport* transport);

// ---- transport (transport.cpp) ----
void SetUpTransport(JobTransport* transport, PortConfig* config);

// ---- requests and replies through the port (status_connection.cpp) ----
// The socket a written packet goes to by its command code ("GMS": the status
// connection, which may be invalid); notes an address-set ("ADS") packet.
SOCKET RouteWrite(JobTransport* transport, const BYTE* buffer, DWORD size);
// After a read while an address change is pending: the new address, mask,
// gateway and machine number from the kept packet when the reply confirms
// the change; either way the config is then to be stored.
void TrackAddressChange(PortConfig* config, JobTransport* transport, const BYTE* reply, DWORD size);
// Twelve digits (four groups of three) as "%d.%d.%d.%d"; FALSE for other
// characters, a group above 255 or a text that does not fit.
BOOL DottedAddressText(const BYTE* digits, LPWSTR text, int size);

// ---- configuration interface (xcv.cpp) ----
// Writes the port's "Property" value, then takes the record as its config;
// the registry's error when it cannot be written.
DWORD StorePortConfig(PortEntry* port, const PortConfig* config);

// ---- messages to the users (user_messages.cpp) ----
// The throughput text of a job; returns its length.
int FormatThroughput(LPCWSTR printer, LPCWSTR document, LONG bytes, DWORD elapsed, LPWSTR text, int size);
// A message box on Windows 2000 (and unknown versions), else a message to
// the active sessions' desktops, or to the monitor's own session if none is
// active. A time-out of -1 sends without waiting.
void ShowUserMessage(LPCWSTR text, LPCWSTR caption, DWORD style, DWORD timeout);
// After a job of a port whose config asks for it: the debugger output and
// the users.
void ReportThroughput(PortEntry* port);

// ---- monitor entries ----
BOOL WINAPI EnumPortsEntry(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf,
                           LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL WINAPI OpenPortEntry(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle);
BOOL WINAPI ClosePortEntry(HANDLE hPort);
BOOL WINAPI GetPrinterDataFromPortEntry(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                        DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                        LPDWORD lpcbReturned);
BOOL WINAPI StartDocPortEntry(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI WritePortEntry(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
BOOL WINAPI EndDocPortEntry(HANDLE hPort);
BOOL WINAPI SetPortTimeOutsEntry(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD reserved);
BOOL WINAPI ReadPortEntry(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
BOOL WINAPI XcvOpenPortEntry(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv);
DWORD WINAPI XcvDataPortEntry(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                              PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded);
BOOL WINAPI XcvClosePortEntry(HANDLE hXcv);
