// Resources compiled into a module at build time (tools/kvrc turns a
// module's resource script into a table of these). The table registers
// itself when the module is loaded and leaves when it is unloaded; the
// platform finds it again through the module's handle.
#pragma once
#include <cstdint>

extern "C" {

struct KvResource {
  uint16_t typeId;            // numeric type (RT_*), or 0 when typeName is set
  const char16_t* typeName;   // upper-case type name, or null
  uint16_t nameId;            // numeric name, or 0 when nameText is set
  const char16_t* nameText;   // upper-case name, or null
  uint16_t language;
  const unsigned char* data;  // the resource as Windows lays it out
  uint32_t size;
};

__attribute__((visibility("default"))) void KvRegisterResources(const KvResource* table, uint32_t count);
__attribute__((visibility("default"))) void KvUnregisterResources(const KvResource* table);

}  // extern "C"
