// The configuration forms as the port dialogs fill them, and what the tests
// read back: text fields and the ports' stored "Property" values.
#pragma once
#include <algorithm>
#include <vector>

#include "config_forms.h"
#include "fixture.h"

namespace fixture {

inline PortConfigEnvelope Envelope(std::u16string_view name, const PortConfig& config) {
  PortConfigEnvelope envelope = {};
  CopyText(envelope.portName, PORT_NAME_FIELD, name);
  envelope.version = 1;
  envelope.signature = 0x8940;
  envelope.size = sizeof envelope;
  envelope.config = config;
  return envelope;
}

inline DeletePortData Deletion(std::u16string_view name) {
  DeletePortData data = {};
  CopyText(data.portName, PORT_NAME_FIELD, name);
  data.version = 1;
  return data;
}

// A text field up to its terminator or its width.
inline std::u16string Text(const WCHAR* field, size_t units) {
  return std::u16string(field, std::find(field, field + units, u'\0'));
}

// The "Property" value of a port; empty when there is none.
inline std::vector<BYTE> StoredProperty(const std::u16string& port) {
  using namespace platform::spooler;
  RegistryKey key;
  RegistryValue value;
  if (OpenRegistryKey(RegistryRoot(), kPortsKey + u"\\" + port, key) || QueryRegistryValue(key, u"Property", value))
    return {};
  return value.data;
}

}  // namespace fixture
