// Port name rules of the port libraries.
#include "port_name.h"

BOOL IsValidPortName(LPCWSTR name) {
  static const WCHAR kForbidden[] = u"\\/:*?\"<>|";
  if (!name || !name[0] || lstrlenW(name) > PORT_NAME_FORM_MAX) return FALSE;
  for (LPCWSTR at = name; *at; ++at)
    for (LPCWSTR bad = kForbidden; *bad; ++bad)
      if (*at == *bad) return FALSE;
  return TRUE;
}
