/*
 * Decides which maintenance level a typed text opens by comparing it with two codes read as
 * printer data through a handle opened for administration. ReadCode falls back to the default only
 * when the value does not exist, and any other failed or malformed read yields a code that matches
 * nothing. The service code is compared first, so a text equal to both codes opens the service
 * level. Every buffer that held a code is zeroed before returning.
 */
#include "access_codes.h"

#include <winspool.h>

#include <cstring>

namespace kv::maintenance {
namespace {

struct Code {
  WCHAR text[kMaxAccessCodeChars + 1];
  bool usable;
};

// The stored code, the default when there is none.
Code ReadCode(HANDLE printer, LPCWSTR valueName, LPCWSTR fallback) {
  Code code{};
  BYTE data[(kMaxAccessCodeChars + 1) * sizeof(WCHAR)] = {};
  DWORD type = 0, size = 0;
  const DWORD error = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, data, sizeof data, &size);
  if (error == ERROR_FILE_NOT_FOUND) {
    std::memcpy(code.text, fallback, (std::char_traits<char16_t>::length(fallback) + 1) * sizeof(WCHAR));
    code.usable = true;
  } else if (error == ERROR_SUCCESS && type == REG_SZ && size >= sizeof(WCHAR) && size % sizeof(WCHAR) == 0) {
    std::memcpy(code.text, data, size);
    code.text[size / sizeof(WCHAR) - 1] = 0;
    code.usable = code.text[0] != 0;
  }
  std::memset(data, 0, sizeof data);
  return code;
}

bool Matches(const Code& code, std::u16string_view typed) { return code.usable && typed == code.text; }

}  // namespace

AccessLevel CheckAccessCode(LPCWSTR printerName, std::u16string_view typed) {
  if (typed.empty() || !printerName) return AccessLevel::None;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return AccessLevel::None;
  Code service = ReadCode(printer, kServiceAccessCodeValue, kDefaultServiceAccessCode);
  Code maintenance = ReadCode(printer, kMaintenanceAccessCodeValue, kDefaultMaintenanceAccessCode);
  ClosePrinter(printer);
  AccessLevel level = Matches(service, typed)       ? AccessLevel::Service
                      : Matches(maintenance, typed) ? AccessLevel::Maintenance
                                                    : AccessLevel::None;
  std::memset(&service, 0, sizeof service);
  std::memset(&maintenance, 0, sizeof maintenance);
  return level;
}

}  // namespace kv::maintenance
