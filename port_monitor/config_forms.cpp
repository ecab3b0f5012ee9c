// Conversions between PortConfig and the 976-byte form of the port dialogs.
#include <cstring>

#include "config_forms.h"

void PortDataToConfig(const PortDataV1& form, PortConfig* config) {
  // Fields the form does not carry (waitTimeout, timeoutSet, subnetMask, gateway, machineNumber,
  // throughputReport) stay zero.
  std::memset(config, 0, sizeof *config);
  config->kind = PORT_KIND_TCPIP;
  // The widths limit what is kept: a full 16-unit form field keeps 15 characters. The form's
  // 33-unit queueName keeps at most 31 in the 32-unit config field.
  CopyTextField(config->ipAddressText, form.ipAddressText);
  // Only PORT_DATA_PROTOCOL_LPR (2) means LPR; 0, 1 or any other value becomes RAW.
  config->protocol = form.protocol == PORT_DATA_PROTOCOL_LPR ? PORT_PROTOCOL_LPR : PORT_PROTOCOL_RAW;
  config->statusPort = 0;
  config->portNumber = form.portNumber;
  CopyTextField(config->queueName, form.queueName);
  config->lprByteCount = form.byteCount;
  config->snmpEnabled = form.snmpEnabled;
  config->snmpDeviceIndex = form.snmpDeviceIndex;
  CopyTextField(config->snmpCommunity, form.snmpCommunity);
  CopyTextField(config->hostAddress, form.hostAddress);
  config->extraValue1 = form.extraValue1;
  config->extraValue2 = form.extraValue2;
  config->extraValue3 = form.extraValue3;
}

void ConfigToPortData(const PortConfig& config, DWORD formSize, PortDataV1* form) {
  form->version = CONFIG_FORM_VERSION;
  // formSize is stored as given, without a check against sizeof(PortDataV1).
  form->size = formSize;
  CopyTextField(form->ipAddressText, config.ipAddressText);
  // Only a config protocol of exactly PORT_PROTOCOL_LPR (1) is sent as LPR, so unknown values go
  // out as RAW.
  form->protocol = UsesLpr(config) ? PORT_DATA_PROTOCOL_LPR : PORT_DATA_PROTOCOL_RAW;
  form->portNumber = config.portNumber;
  CopyTextField(form->queueName, config.queueName);
  form->byteCount = config.lprByteCount;
  form->snmpEnabled = config.snmpEnabled;
  form->snmpDeviceIndex = config.snmpDeviceIndex;
  form->extraValue1 = config.extraValue1;
  form->extraValue2 = config.extraValue2;
  form->extraValue3 = config.extraValue3;
  CopyTextField(form->snmpCommunity, config.snmpCommunity);
  CopyTextField(form->hostAddress, config.hostAddress);
}
