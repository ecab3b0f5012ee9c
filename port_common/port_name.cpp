// Port name rules of the port libraries.
#include "port_name.h"

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// U+FDD0-U+FDEF and the last two code points of every plane.
bool IsNoncharacter(char32_t point) { return (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE; }

}  // namespace

BOOL IsValidPortName(LPCWSTR name) {
  static const WCHAR kForbidden[] = u"\\/:*?\"<>|";
  if (!name || !name[0] || lstrlenW(name) > PORT_NAME_FORM_MAX) return FALSE;
  for (LPCWSTR at = name; *at; ++at) {
    for (LPCWSTR bad = kForbidden; *bad; ++bad)
      if (*at == *bad) return FALSE;
    char32_t point = *at;
    if (IsLowSurrogate(*at)) return FALSE;  // a pair's second half is taken with its first
    if (IsHighSurrogate(*at)) {
      if (!IsLowSurrogate(at[1])) return FALSE;
      point = 0x10000 + ((point - 0xD800) << 10) + (at[1] - 0xDC00);
      ++at;
    }
    if (IsNoncharacter(point)) return FALSE;
  }
  return TRUE;
}
