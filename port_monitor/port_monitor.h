// What the files of QDLBPMS7 share: the port entry and its job transport,
// the port list, persistence, and the transport procedures.
#pragma once
#include <windows.h>
#include <winsock2.h>
#include <winsplp.h>

#include "port_config.h"

#define PORT_ENTRY_SIGNATURE 0x8940
#define MONITOR_NAME u"HALBERN KV Port"
#define PORT_NAME_MAX 255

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
  LPCWSTR printerName;  // the job's printer, for the temporary file and the job status
};

struct PortEntry {
  DWORD signature;  // PORT_ENTRY_SIGNATURE
  DWORD size;
  PortEntry* next;
  DWORD flags;  // PORT_FLAG_*
  LPWSTR name;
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
void GracefulClose(JobTransport* transport, SOCKET s);
void HandleTransferError(JobTransport* transport);
// A connection to mainAddress from one of the source ports 721 to 731.
SOCKET ConnectFromReservedPort(JobTransport* transport);

// ---- LPR (lpr.cpp) ----
#define LPR_UNKNOWN_SIZE (-1)
BOOL SendLprPreamble(JobTransport* transport, SOCKET s, LPCWSTR queue, DWORD jobNumber, LONGLONG dataSize);

// ---- job status (job_status.cpp) ----
DWORD ReadJobStatus(LPCWSTR printerName, DWORD jobId);
void ChangeJobStatus(LPCWSTR printerName, DWORD jobId, DWORD setBits, DWORD clearBits);

// ---- temporary spool file (spool_file.cpp) ----
BOOL CreateSpoolFile(JobTransport* transport);
void SendSpoolFile(JobTransport* transport);
void DiscardSpoolFile(JobTransport* transport);

// ---- transport (transport.cpp) ----
void SetUpTransport(JobTransport* transport, PortConfig* config);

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
