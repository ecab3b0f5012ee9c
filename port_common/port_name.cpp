// Port name rules of the port libraries.
#include "port_name.h"

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsNoncharacter(WCHAR unit) { return (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE; }

}  // namespace

BOOL IsValidPortName(LPCWSTR name) {
  static const WCHAR kForbidden[] = u"\\/:*?\"<>|";
  if (!name || !name[0] || lstrlenW(name) > PORT_NAME_FORM_MAX) return FALSE;
  for (LPCWSTR at = name; *at; ++at) {
    for (LPCWSTR bad = kForbidden; *bad; ++bad)
      if (*at == *bad) return FALSE;
    if (IsLowSurrogate(*at) || IsNoncharacter(*at)) return FALSE;  // a pair's second half is skipped below
    if (IsHighSurrogate(*at) && !IsLowSurrogate(*++at)) return FALSE;
  }
  return TRUE;
}
