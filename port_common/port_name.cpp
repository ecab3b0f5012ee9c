// Port name rules of the port libraries.
#include "port_name.h"

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

BOOL IsValidPortName(LPCWSTR name) {
  static const WCHAR kForbidden[] = u"\\/:*?\"<>|";
  if (!name || !name[0] || lstrlenW(name) > PORT_NAME_FORM_MAX) return FALSE;
  for (LPCWSTR at = name; *at; ++at) {
    for (LPCWSTR bad = kForbidden; *bad; ++bad)
      if (*at == *bad) return FALSE;
    if (IsLowSurrogate(*at)) return FALSE;  // the second half of a pair is skipped below
    if (IsHighSurrogate(*at) && !IsLowSurrogate(*++at)) return FALSE;
  }
  return TRUE;
}
