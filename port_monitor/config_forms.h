// The data forms of the configuration commands (XcvDataPort), as the port
// dialogs send and receive them. Little-endian, UTF-16 text fields.
#pragma once
#include "port_config.h"

#define CONFIG_FORM_VERSION 1
// Signature of a port entry, also written into the envelope form.
#define PORT_ENTRY_SIGNATURE 0x8940
#define PORT_NAME_FIELD 64  // units of the port-name field of every form

// The 1384-byte form: a port's name and its PortConfig, unchanged.
struct PortConfigEnvelope {
  WCHAR portName[PORT_NAME_FIELD];
  DWORD version;    // CONFIG_FORM_VERSION
  DWORD signature;  // PORT_ENTRY_SIGNATURE; not checked on input
  DWORD size;       // sizeof(PortConfigEnvelope)
  PortConfig config;
};
static_assert(sizeof(PortConfigEnvelope) == 1384);
static_assert(offsetof(PortConfigEnvelope, version) == 128 && offsetof(PortConfigEnvelope, signature) == 132);
static_assert(offsetof(PortConfigEnvelope, size) == 136 && offsetof(PortConfigEnvelope, config) == 140);

#define PORT_DATA_PROTOCOL_RAW 1
#define PORT_DATA_PROTOCOL_LPR 2

// The 976-byte form: the spooler's PORT_DATA_1 followed by the three extra
// values.
struct PortDataV1 {
  WCHAR portName[PORT_NAME_FIELD];
  DWORD version;   // CONFIG_FORM_VERSION
  DWORD protocol;  // PORT_DATA_PROTOCOL_*
  DWORD size;      // at least sizeof(PortDataV1)
  DWORD reserved;
  WCHAR hostAddress[49];
  WCHAR snmpCommunity[33];
  DWORD byteCount;  // LPR byte count flag
  WCHAR queueName[33];
  WCHAR ipAddressText[16];
  BYTE reserved2[540];
  BYTE padding[2];
  DWORD portNumber;
  DWORD snmpEnabled;
  DWORD snmpDeviceIndex;
  DWORD extraValue1;
  DWORD extraValue2;
  DWORD extraValue3;
};
static_assert(sizeof(PortDataV1) == 976);
static_assert(offsetof(PortDataV1, version) == 128 && offsetof(PortDataV1, protocol) == 132);
static_assert(offsetof(PortDataV1, size) == 136 && offsetof(PortDataV1, reserved) == 140);
static_assert(offsetof(PortDataV1, hostAddress) == 144 && offsetof(PortDataV1, snmpCommunity) == 242);
static_assert(offsetof(PortDataV1, byteCount) == 308 && offsetof(PortDataV1, queueName) == 312);
static_assert(offsetof(PortDataV1, ipAddressText) == 378 && offsetof(PortDataV1, reserved2) == 410);
static_assert(offsetof(PortDataV1, padding) == 950 && offsetof(PortDataV1, portNumber) == 952);
static_assert(offsetof(PortDataV1, snmpEnabled) == 956 && offsetof(PortDataV1, snmpDeviceIndex) == 960);
static_assert(offsetof(PortDataV1, extraValue1) == 964 && offsetof(PortDataV1, extraValue2) == 968);
static_assert(offsetof(PortDataV1, extraValue3) == 972);

// The input of "DeletePort".
struct DeletePortData {
  WCHAR portName[PORT_NAME_FIELD];
  BYTE reserved[98];
  BYTE padding[2];
  DWORD version;  // CONFIG_FORM_VERSION
  DWORD reserved2;
};
static_assert(sizeof(DeletePortData) == 236);
static_assert(offsetof(DeletePortData, reserved) == 128 && offsetof(DeletePortData, version) == 228);
static_assert(offsetof(DeletePortData, reserved2) == 232);

// The input of "GetConfigInfo", which the monitor ignores.
struct ConfigInfoRequest {
  BYTE reserved[128];
  DWORD version;  // CONFIG_FORM_VERSION
};
static_assert(sizeof(ConfigInfoRequest) == 132 && offsetof(ConfigInfoRequest, version) == 128);

// Copies a text field into another, within the width of both, terminated
// and zero-filled to the end of the destination.
template <size_t To, size_t From>
void CopyTextField(WCHAR (&to)[To], const WCHAR (&from)[From]) {
  size_t length = 0;
  while (length < From && length < To - 1 && from[length]) ++length;
  for (size_t i = 0; i < To; ++i) to[i] = i < length ? from[i] : 0;
}

// A form's PortConfig: into a zeroed record, as a TCP/IP port.
void PortDataToConfig(const PortDataV1& form, PortConfig* config);
// A PortConfig into a form whose version and size are set first; the port
// name and the reserved bytes keep what the form held.
void ConfigToPortData(const PortConfig& config, DWORD formSize, PortDataV1* form);
