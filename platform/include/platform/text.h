// UTF-16 helpers for the platform's own C++ code, tools and tests.
#pragma once
#include <string>
#include <string_view>
#include "../windef.h"

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf8(const WCHAR* text);  // null-terminated; null gives ""
size_t WideLength(const WCHAR* text);
// Case-insensitive comparison as the spooler compares printer and port names.
bool WideEqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
// The form under which such names are compared (and indexed by the spooler's store).
std::u16string WideToLower(std::u16string_view text);
// UTF-8 text as a quoted JSON string (quotes, backslashes and control
// characters escaped), for the logs that tests and users read.
std::string JsonQuote(std::string_view utf8);

}  // namespace platform
