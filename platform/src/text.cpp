// Code-page conversions through iconv, and wide-string helpers.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>

#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

namespace {

// iconv name of a Windows code page; null for one we do not know.
const char* IconvName(UINT codePage) {
  // Both CP_ACP and CP_OEMCP resolve to the configured ANSI code page, so OEM text is read with
  // the same table. A null result makes both conversion calls fail with ERROR_INVALID_PARAMETER.
  if (codePage == CP_ACP || codePage == CP_OEMCP) codePage = platform::AnsiCodePage();
  switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    default: return nullptr;
  }
}

// iconv_open and iconv_close load and unload the C library's converter
// modules; it guards that with locks of its own that race detectors cannot
// see, so opening and closing are serialised here where they can. Converting
// through a handle of one's own needs no lock.
std::mutex convertersLock;

// Owns one iconv descriptor for the length of a single conversion call. Each MultiByteToWideChar
// or WideCharToMultiByte call opens its own, so no descriptor is shared between calls.
struct Converter {
  iconv_t handle;
  Converter(const char* to, const char* from) {
    std::lock_guard guard(convertersLock);
    handle = iconv_open(to, from);
  }
  ~Converter() {
    std::lock_guard guard(convertersLock);
    if (ok()) iconv_close(handle);
  }
  bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
  // Converts one unit of input; returns false when it cannot be converted.
  bool Convert(const char* in, size_t inBytes, std::string& out) {
    char buffer[16];
    char* inPtr = const_cast<char*>(in);
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // Resets the conversion state, so a failure on an earlier unit cannot carry shift or
    // partial-input state into this one.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // A unit counts as converted only if iconv succeeded and consumed every input byte. A
    // truncated multibyte sequence, for instance, makes iconv fail with EINVAL, and the caller
    // then applies its replacement rule.
    if (iconv(handle, &inPtr, &inBytes, &outPtr, &outLeft) == static_cast<size_t>(-1) || inBytes != 0) return false;
    out.append(buffer, sizeof buffer - outLeft);
    return true;
  }
};

// Length in bytes of the multibyte character that starts at text[0].
size_t MultiByteCharLength(UINT codePage, const unsigned char* text, size_t left) {
  if (codePage == CP_ACP || codePage == CP_OEMCP) codePage = platform::AnsiCodePage();
  unsigned char lead = text[0];
  size_t length = 1;
  if (codePage == CP_UTF8) {
    // The lead byte alone gives the UTF-8 length: F0 and above give 4, E0 to EF give 3, and C0 to
    // DF give 2. ASCII or a stray continuation byte (80 to BF) gives 1. Trail bytes are left for
    // iconv to judge.
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
  } else if (codePage == 932) {
    if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) length = 2;
  } else if (codePage == 936 || codePage == 949 || codePage == 950) {
    if (lead >= 0x81 && lead <= 0xFE) length = 2;
  }
  // The length is clamped to what remains. A lead byte at the very end of the input, such as UTF-8
  // E3 with one byte left, yields 1, and its Convert then fails as incomplete.
  return length <= left ? length : left;
}

// Shared output contract: a zero size asks only for the length needed, and a buffer too small
// fails with ERROR_INSUFFICIENT_BUFFER. Otherwise the units are copied and counted, with no
// terminator added beyond what the input held.
int FinishOutput(const std::u16string& converted, LPWSTR out, int outSize) {
  if (outSize == 0) return static_cast<int>(converted.size());
  if (static_cast<size_t>(outSize) < converted.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, converted.data(), converted.size() * sizeof(WCHAR));
  return static_cast<int>(converted.size());
}

}  // namespace

extern "C" {

UINT WINAPI GetACP(void) { return platform::AnsiCodePage(); }

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  const char* fromName = IconvName(CodePage);
  if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
      !fromName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative count means the input is NUL-terminated, and the terminator is counted and
  // converted too. For example, "ab" with -1 yields 3 units, the last of them 0.
  size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  Converter converter("UTF-16LE", fromName);
  if (!converter.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  std::u16string result;
  std::string unit;
  // Each character is converted on its own, so a bad sequence can be replaced or rejected by
  // itself instead of failing the whole string.
  for (size_t at = 0; at < length;) {
    size_t charLength = MultiByteCharLength(CodePage, bytes + at, length - at);
    unit.clear();
    if (bytes[at] < 0x80) {
      result.push_back(bytes[at]);
    } else if (converter.Convert(lpMultiByteStr + at, charLength, unit)) {
      // iconv wrote UTF-16LE, so each byte pair is joined low byte first. For UTF-8 E2 82 AC it
      // writes AC 20, giving unit 0x20AC. A four-byte character yields two units, a surrogate
      // pair.
      for (size_t i = 0; i + 1 < unit.size(); i += 2)
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(unit[i]) |
                                               (static_cast<unsigned char>(unit[i + 1]) << 8)));
    } else if (dwFlags & MB_ERR_INVALID_CHARS) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    } else {
      // Only the bad byte is replaced; what follows it is read again.
      result.push_back(u'\uFFFD');
      // With the length set to 1, the next byte starts a new character. For example, C3 41 gives
      // U+FFFD and then 'A'.
      charLength = 1;
    }
    at += charLength;
  }
  return FinishOutput(result, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  const char* toName = IconvName(CodePage);
  if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) || !toName ||
      (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = cchWideChar < 0 ? platform::WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  Converter converter(toName, "UTF-16LE");
  if (!converter.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string result;
  // With no default character given, "?" is used. A caller's default is a C string appended whole,
  // so one replacement may add more than one byte.
  std::string defaultChar = lpDefaultChar ? std::string(lpDefaultChar) : std::string("?");
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  for (size_t at = 0; at < length;) {
    char16_t unit = lpWideCharStr[at];
    // A high surrogate (D800 to DBFF) followed by a low one (DC00 to DFFF) goes to iconv as one
    // 4-byte unit. A lone surrogate, or a high one at the end of the input, goes alone as 1 unit.
    size_t units = (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < length && lpWideCharStr[at + 1] >= 0xDC00 &&
                    lpWideCharStr[at + 1] <= 0xDFFF)
                       ? 2
                       : 1;
    if (unit < 0x80) {
      result.push_back(static_cast<char>(unit));
    } else if (!converter.Convert(reinterpret_cast<const char*>(lpWideCharStr + at), units * 2, result)) {
      // WC_ERR_INVALID_CHARS makes a failure fatal only for UTF-8. Other code pages always fall
      // back to the default character.
      if ((dwFlags & WC_ERR_INVALID_CHARS) && CodePage == CP_UTF8) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      if (CodePage == CP_UTF8) result += "\xEF\xBF\xBD";
      else result += defaultChar;
      if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
    }
    at += units;
  }
  if (cbMultiByte == 0) return static_cast<int>(result.size());
  if (static_cast<size_t>(cbMultiByte) < result.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, result.data(), result.size());
  return static_cast<int>(result.size());
}

int WINAPI lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(platform::WideLength(lpString)) : 0; }

LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  // memmove also copies the terminator and tolerates overlap. The destination must hold
  // WideLength(lpString2) + 1 units.
  std::memmove(lpString1, lpString2, (platform::WideLength(lpString2) + 1) * sizeof(WCHAR));
  return lpString1;
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (iMaxLength <= 0) return lpString1;
  int at = 0;
  // Copies at most iMaxLength - 1 units and always terminates. For example, "hello" with 3 gives
  // "he".
  for (; at < iMaxLength - 1 && lpString2[at]; ++at) lpString1[at] = lpString2[at];
  lpString1[at] = 0;
  return lpString1;
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  lstrcpyW(lpString1 + platform::WideLength(lpString1), lpString2);
  return lpString1;
}

int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
  std::u16string_view left(a ? a : u""), right(b ? b : u"");
  int order = left.compare(right);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  std::u16string_view left(a ? a : u""), right(b ? b : u"");
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    wint_t x = std::towlower(left[i]), y = std::towlower(right[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one string is a prefix of the other, the shorter sorts first. For example, "abc" against
  // "ABCD" gives -1.
  return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

}  // extern "C"

namespace platform {

size_t WideLength(const WCHAR* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  // Empty input returns early because MultiByteToWideChar rejects a zero length. The explicit
  // length also keeps any terminator out of the result.
  if (text.empty()) return {};
  // The first call, with a zero output size, only measures. The second fills a string of exactly
  // that size.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string result(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::string Utf16ToUtf8(const WCHAR* text) { return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string(); }

bool WideEqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

std::u16string WideToLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& unit : lower) unit = static_cast<char16_t>(std::towlower(unit));
  return lower;
}

}  // namespace platform

std::string platform::JsonQuote(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}
