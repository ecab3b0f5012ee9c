// Stand-in of the configuration library QDLBCONF: export number 1 answers
// the platform code of KV_STANDIN_PLATFORM_CODE in bits 8-15, with noise in
// the low byte that the launcher must ignore.
#include <cstdlib>

#include "record.h"
#include "windows.h"

extern "C" __attribute__((visibility("default"))) WORD WINAPI __ordinal_1() {
  const char* value = std::getenv("KV_STANDIN_PLATFORM_CODE");
  unsigned code = value ? static_cast<unsigned>(std::strtoul(value, nullptr, 0)) : 0;
  standins::Record("{\"library\":\"QDLBCONF\",\"ordinal\":1,\"platformCode\":" + std::to_string(code & 0xFF) + "}");
  return static_cast<WORD>(((code & 0xFF) << 8) | 0x5A);
}
