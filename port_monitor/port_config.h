// PortConfig: the 1244-byte configuration of one port, stored unchanged as
// the port's "Property" registry value and carried by the configuration
// forms. Little-endian, text fields UTF-16 and zero-terminated within their
// width.
#pragma once
#include <windows.h>

#include <cstddef>

#define PORT_KIND_NULL 0
#define PORT_KIND_FILE 1
#define PORT_KIND_TCPIP 4

#define PORT_PROTOCOL_RAW 0
#define PORT_PROTOCOL_LPR 1

struct PortConfig {
  DWORD kind;                 // PORT_KIND_*
  BYTE startupScratch[400];   // where the socket library's start-up data lands; never read
  WCHAR ipAddressText[16];    // carried by the configuration form; never used to connect
  DWORD protocol;             // PORT_PROTOCOL_LPR, anything else is RAW
  DWORD waitTimeout;          // ms: each wait for a socket, and the connect retry window
  DWORD timeoutSet[5];        // COMMTIMEOUTS order; copied into the port, otherwise unused
  DWORD statusPort;           // TCP port of the status connection, 0 = none
  DWORD jobPrinterSlot;       // run-time only; ignored when loaded
  DWORD portNumber;           // TCP port of the printer for RAW
  WCHAR queueName[32];        // LPR queue
  DWORD lprByteCount;         // LPR: spool to a file first and announce the exact size
  DWORD snmpEnabled;
  DWORD snmpDeviceIndex;
  WCHAR snmpCommunity[33];
  WCHAR hostAddress[49];      // host name or dotted IPv4 address of the printer
  DWORD extraValue1;
  DWORD extraValue2;
  DWORD extraValue3;
  WCHAR subnetMask[127];
  WCHAR gateway[127];
  DWORD machineNumber;
  DWORD throughputReport;     // 1 = report the throughput after every job
};

static_assert(sizeof(PortConfig) == 1244);
static_assert(offsetof(PortConfig, startupScratch) == 4 && offsetof(PortConfig, ipAddressText) == 404);
static_assert(offsetof(PortConfig, protocol) == 436 && offsetof(PortConfig, waitTimeout) == 440);
static_assert(offsetof(PortConfig, timeoutSet) == 444 && offsetof(PortConfig, statusPort) == 464);
static_assert(offsetof(PortConfig, jobPrinterSlot) == 468 && offsetof(PortConfig, portNumber) == 472);
static_assert(offsetof(PortConfig, queueName) == 476 && offsetof(PortConfig, lprByteCount) == 540);
static_assert(offsetof(PortConfig, snmpEnabled) == 544 && offsetof(PortConfig, snmpDeviceIndex) == 548);
static_assert(offsetof(PortConfig, snmpCommunity) == 552 && offsetof(PortConfig, hostAddress) == 618);
static_assert(offsetof(PortConfig, extraValue1) == 716 && offsetof(PortConfig, extraValue2) == 720);
static_assert(offsetof(PortConfig, extraValue3) == 724 && offsetof(PortConfig, subnetMask) == 728);
static_assert(offsetof(PortConfig, gateway) == 982 && offsetof(PortConfig, machineNumber) == 1236);
static_assert(offsetof(PortConfig, throughputReport) == 1240);

inline bool UsesLpr(const PortConfig& config) { return config.protocol == PORT_PROTOCOL_LPR; }
inline bool SpoolsLprToFile(const PortConfig& config) { return UsesLpr(config) && config.lprByteCount != 0; }
