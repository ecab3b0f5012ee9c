// The two access codes of the maintenance settings. They are printer data
// that only an administrator of the printer may read or write: the values
// "Protected:ServiceAccessCode" and "Protected:MaintenanceAccessCode"
// (REG_SZ, at most 15 characters), which the spooler answers only through a
// handle opened with PRINTER_ACCESS_ADMINISTER. Without a value the defaults
// apply. The codes are compared here and never shown or logged.
#pragma once
#include <windows.h>

#include <string_view>

namespace kv::maintenance {

inline constexpr WCHAR kServiceAccessCodeValue[] = u"Protected:ServiceAccessCode";
inline constexpr WCHAR kMaintenanceAccessCodeValue[] = u"Protected:MaintenanceAccessCode";
inline constexpr WCHAR kDefaultServiceAccessCode[] = u"472";
inline constexpr WCHAR kDefaultMaintenanceAccessCode[] = u"864";
inline constexpr DWORD kMaxAccessCodeChars = 15;

enum class AccessLevel { None, Service, Maintenance };

// Which maintenance the typed text opens: `serviceAccessCode` the advanced,
// `maintenanceAccessCode` the normal one. None for anything else, for an
// empty text, and whenever the codes cannot be read (no administer access to
// the printer, a stored value that is no code): a code that cannot be read
// opens nothing.
AccessLevel CheckAccessCode(LPCWSTR printerName, std::u16string_view typed);

}  // namespace kv::maintenance
