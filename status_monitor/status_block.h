// The status channel between a port's language monitor and QDLBUIM7: the
// 3136-byte shared block, its 16-byte address record, the request kinds,
// the reply codes and the names of the channel's objects. Both sides
// include this one definition. Little-endian; texts are UTF-16 and
// zero-terminated within their width.
#pragma once
#include <windows.h>

#include <cstddef>

// Request kinds (requestKind), written by the language monitor.
#define STATUS_REQUEST_NONE 0
#define STATUS_REQUEST_ADDRESS_CHANGE 1
#define STATUS_REQUEST_SERIAL_CHANGE 2
#define STATUS_REQUEST_INSTALL_START 3
#define STATUS_REQUEST_INSTALL_PROGRESS 4
#define STATUS_REQUEST_PEEL_OFF 5
#define STATUS_REQUEST_TEST_PRINT 6
#define STATUS_REQUEST_ERROR_REISSUE 7
#define STATUS_REQUEST_ERROR 8
#define STATUS_REQUEST_UNUSED 9
#define STATUS_REQUEST_RS232C_TEST 10
#define STATUS_REQUEST_QUIT 11
#define STATUS_REQUEST_LIMIT 12  // kinds from here on are ignored

// requestState.
#define STATUS_STATE_OPEN 0  // also: text1 holds the printer name
#define STATUS_STATE_CLOSE 1
#define STATUS_STATE_UPDATE 2

// Reply codes (replyCode), written by the status monitor.
#define STATUS_REPLY_ADDRESS_CHANGE 1
#define STATUS_REPLY_SERIAL_CHANGE 2
#define STATUS_REPLY_PEEL_OFF 5
#define STATUS_REPLY_TEST_PRINT 6
#define STATUS_REPLY_ERROR_REISSUE 7
#define STATUS_REPLY_ERROR 8
#define STATUS_REPLY_QUIT 11

// First reply parameters.
#define STATUS_ADDRESS_CONFIRMED 1  // new settings in newAddress
#define STATUS_ADDRESS_CANCELLED 2
#define STATUS_BUTTON_CONTINUE 1
#define STATUS_BUTTON_CANCEL 2
#define STATUS_BUTTON_FEED 103
#define STATUS_BUTTON_REISSUE 104

// modelKind (requestParam1 of kinds 1 and 3).
#define STATUS_MODEL_KV730NE 1
#define STATUS_MODEL_KV5200T 2
#define STATUS_MODEL_KV5200T_24DPM 3
#define STATUS_MODEL_KV8800T 4

// Addresses in network byte order: the first octet in the lowest byte.
struct AddressRecord {
  DWORD ipAddress;
  DWORD subnetMask;
  DWORD gateway;
  WORD machineNumber;
  WORD portNumber;
};
static_assert(sizeof(AddressRecord) == 16);
static_assert(offsetof(AddressRecord, subnetMask) == 4 && offsetof(AddressRecord, gateway) == 8);
static_assert(offsetof(AddressRecord, machineNumber) == 12 && offsetof(AddressRecord, portNumber) == 14);

#define STATUS_TEXT_UNITS 512
#define STATUS_PRINTER_NAME_CHARS 259  // the longest printer name text1 carries

struct StatusBlock {
  DWORD reserved0;
  DWORD requestKind;    // STATUS_REQUEST_*
  DWORD requestParam1;
  DWORD requestParam2;
  DWORD requestState;   // STATUS_STATE_*
  DWORD totalBytes;     // size of the program being installed (kind 3)
  BYTE reserved24[8];
  DWORD replySequence;  // one more with every reply, wrapping
  DWORD replyCode;      // STATUS_REPLY_*
  DWORD replyParam1;
  DWORD replyParam2;
  BYTE reserved48[16];
  WCHAR text1[STATUS_TEXT_UNITS];  // printer name, or the first line of a test-print update
  WCHAR text2[STATUS_TEXT_UNITS];  // second line of a test-print update
  AddressRecord currentAddress;    // the printer's present settings (kind 1)
  AddressRecord newAddress;        // the settings the user confirmed (reply 1, 1)
  BYTE reserved2144[992];
};
static_assert(sizeof(StatusBlock) == 3136);
static_assert(offsetof(StatusBlock, requestKind) == 4 && offsetof(StatusBlock, requestParam1) == 8);
static_assert(offsetof(StatusBlock, requestParam2) == 12 && offsetof(StatusBlock, requestState) == 16);
static_assert(offsetof(StatusBlock, totalBytes) == 20 && offsetof(StatusBlock, replySequence) == 32);
static_assert(offsetof(StatusBlock, replyCode) == 36 && offsetof(StatusBlock, replyParam1) == 40);
static_assert(offsetof(StatusBlock, replyParam2) == 44 && offsetof(StatusBlock, text1) == 64);
static_assert(offsetof(StatusBlock, text2) == 1088 && offsetof(StatusBlock, currentAddress) == 2112);
static_assert(offsetof(StatusBlock, newAddress) == 2128 && offsetof(StatusBlock, reserved2144) == 2144);

// Object names: the prefix followed by the port name, cut to fit
// STATUS_OBJECT_NAME_UNITS units with the terminator.
#define STATUS_OBJECT_NAME_UNITS 260
#define STATUS_MEMORY_NAME u"Global\\$QDSMEMORY$"
#define STATUS_MUTEX_NAME u"Global\\$QDSMUTEX$"
#define STATUS_REQUEST_EVENT_NAME u"Global\\$QDSEVENTM$"
#define STATUS_REPLY_EVENT_NAME u"Global\\$QDSEVENTA$"
#define STATUS_INSTANCE_MUTEX_NAME u"Global\\$QDSUIMUTEX$"

// Grants everyone full access; the platform keeps its objects to their owner.
#define STATUS_CHANNEL_SECURITY u"D:(A;OICI;GA;;;WD)"

inline void FormatStatusObjectName(WCHAR (&name)[STATUS_OBJECT_NAME_UNITS], LPCWSTR prefix, LPCWSTR portName) {
  size_t used = 0;
  LPCWSTR parts[] = {prefix, portName};
  for (LPCWSTR part : parts) {
    for (; part != nullptr && *part != 0 && used + 1 < STATUS_OBJECT_NAME_UNITS; ++part) name[used++] = *part;
  }
  name[used] = 0;
}
