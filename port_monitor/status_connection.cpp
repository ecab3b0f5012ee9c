// Requests and replies through a port: written packets go to the main or the
// status connection by their command code, ReadPort reads the reply from
// where the last request went, and a printer's address change made by an
// address-set packet is learned from its reply and stored.
#include <cstdio>
#include <cstring>

#include "config_forms.h"
#include "port_monitor.h"

namespace {

// The command code of a packet: three letters at offset 10.
constexpr DWORD kCodeOffset = 10;
constexpr DWORD kCodeSize = 3;
constexpr char kStatusCode[] = "GMS";   // gap and mark sensor settings: the status connection
constexpr char kAddressCode[] = "ADS";  // address set: its payload is kept

// The address-set packet from offset 13 on, as kept in the payload.
constexpr DWORD kPayloadOffset = 13;
constexpr DWORD kChangeFlag = 13 - kPayloadOffset;  // '1': the address is to change
constexpr DWORD kNewAddress = 26 - kPayloadOffset;
constexpr DWORD kNewMask = 38 - kPayloadOffset;
constexpr DWORD kNewGateway = 50 - kPayloadOffset;
constexpr DWORD kNewMachine = 62 - kPayloadOffset;
constexpr DWORD kGroupDigits = 12;  // four groups of three digits
static_assert(kNewAddress + kGroupDigits == kNewMask && kNewMask + kGroupDigits == kNewGateway);
static_assert(kNewMachine + 2 == sizeof(JobTransport::addressChangePayload));

// The reply confirms the change when bytes 13-15 add up to 144 ("000") and
// byte 66 is '0'.
constexpr DWORD kReplyCheck = 13;
constexpr DWORD kReplyCheckSum = 3 * '0';
constexpr DWORD kReplyResult = 66;
constexpr DWORD kReplyMinimum = 67;

bool IsCode(const BYTE* buffer, const char* code) { return std::memcmp(buffer + kCodeOffset, code, kCodeSize) == 0; }

// Two decimal digits; -1 for anything else.
int MachineNumber(const BYTE* digits) {
  if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return -1;
  return (digits[0] - '0') * 10 + (digits[1] - '0');
}

// ReadPort's budget: the multiplier per byte plus the constant, at most the
// longest a DWORD can say.
DWORD ReadBudget(const JobTransport* transport, DWORD size) {
  ULONGLONG budget = ULONGLONG{transport->readTotalMultiplier} * size + transport->readTotalConstant;
  return budget > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(budget);
}

// Stores the port's config as it is now, with the kind of the port that
// reads (TCP/IP), as the monitor's own identity; a failure stays here.
void RewriteConfig(PortEntry* port) {
  HANDLE token = RevertToPrinterSelf();
  PortConfig record = port->config;
  record.kind = PORT_KIND_TCPIP;
  // The whole record goes back, throughputReport included: an address
  // change is no reason to stop reporting the throughput.
  StorePortConfig(port, &record);
  if (token) ImpersonatePrinterClient(token);
}

}  // namespace

SOCKET RouteWrite(JobTransport* transport, const BYTE* buffer, DWORD size) {
  if (size < kCodeOffset + kCodeSize) return transport->mainSocket;
  if (IsCode(buffer, kStatusCode)) return transport->statusSocket;
  if (IsCode(buffer, kAddressCode)) {
    DWORD kept = size - kPayloadOffset;
    if (kept > sizeof transport->addressChangePayload) kept = sizeof transport->addressChangePayload;
    std::memset(transport->addressChangePayload, 0, sizeof transport->addressChangePayload);
    std::memcpy(transport->addressChangePayload, buffer + kPayloadOffset, kept);
    if (transport->addressChangePayload[kChangeFlag] == '1') transport->addressChangePending = 1;
  }
  return transport->mainSocket;
}

BOOL DottedAddressText(const BYTE* digits, LPWSTR text, int size) {
  int groups[4];
  for (int group = 0; group < 4; ++group) {
    groups[group] = 0;
    for (int i = 0; i < 3; ++i) {
      BYTE digit = digits[group * 3 + i];
      if (digit < '0' || digit > '9') return FALSE;
      groups[group] = groups[group] * 10 + (digit - '0');
    }
    if (groups[group] > 255) return FALSE;
  }
  char dotted[16];
  int length = std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", groups[0], groups[1], groups[2], groups[3]);
  if (length < 0 || length >= size) return FALSE;
  for (int i = 0; i <= length; ++i) text[i] = static_cast<WCHAR>(dotted[i]);
  return TRUE;
}

void TrackAddressChange(PortConfig* config, JobTransport* transport, const BYTE* reply, DWORD size) {
  const BYTE* payload = transport->addressChangePayload;
  bool confirmed = reply && size >= kReplyMinimum &&
                   DWORD{reply[kReplyCheck]} + reply[kReplyCheck + 1] + reply[kReplyCheck + 2] == kReplyCheckSum &&
                   reply[kReplyResult] == '0';
  WCHAR address[16], mask[16], gateway[16];
  int machine = MachineNumber(payload + kNewMachine);
  // The packet came from above the port: only a whole, well-formed change
  // is learned, so that a garbled one cannot leave the port unreachable.
  if (confirmed && machine >= 0 && DottedAddressText(payload + kNewAddress, address, 16) &&
      DottedAddressText(payload + kNewMask, mask, 16) && DottedAddressText(payload + kNewGateway, gateway, 16)) {
    config->machineNumber = static_cast<DWORD>(machine);
    CopyTextField(config->gateway, gateway);
    CopyTextField(config->subnetMask, mask);
    CopyTextField(config->hostAddress, address);
  }
  transport->addressChangePending = 0;
  transport->configSavePending = 1;
}

BOOL WINAPI ReadPortEntry(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  PortEntry* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!pBuffer || cbBuffer == 0 || !pcbRead || !(port->flags & PORT_FLAG_DOCUMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbRead = 0;
  if (port->activeKind != PORT_KIND_TCPIP) return TRUE;
  JobTransport* transport = &port->transport;
  if (transport->mainSocket == INVALID_SOCKET) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  transport->lastSocketError = 0;
  SOCKET source =
      transport->lastWriteSocket != INVALID_SOCKET ? transport->lastWriteSocket : transport->statusSocket;
  DWORD received = 0;
  BOOL read = ReceiveExact(transport, source, pBuffer, cbBuffer, transport->waitLimit,
                           ReadBudget(transport, cbBuffer), &received);
  if (!read) HandleTransferError(transport);
  DWORD error = GetLastError();
  *pcbRead = received;
  transport->lastWriteSocket = INVALID_SOCKET;
  if (transport->addressChangePending) TrackAddressChange(&port->config, transport, pBuffer, received);
  if (transport->configSavePending) {
    RewriteConfig(port);
    transport->configSavePending = 0;
  }
  SetLastError(error);
  return read;
}
