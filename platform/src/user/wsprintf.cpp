// wsprintf: the formatting of the window system, with its own rules: %s is
// a text of the function's own width (%S, %hs and %ls choose), no floating
// point, at most 1024 characters written.
#include <string>

#include "window.h"

namespace {

// Output is cut to kLimit - 1 = 1023 characters plus a terminator, so a caller's buffer must hold
// 1024 characters of its width; the loop also stops reading the format once kLimit characters are
// gathered.
constexpr size_t kLimit = 1024;

// Convert turns a UTF-16 text into the output's character type: unchanged for char16_t, through
// platform::user::Narrow for char.
template <typename Char>
std::basic_string<Char> Convert(const std::u16string& wide);
template <>
std::u16string Convert<char16_t>(const std::u16string& wide) { return wide; }
template <>
std::string Convert<char>(const std::u16string& wide) { return platform::user::Narrow(wide); }

template <typename Char>
int Format(Char* buffer, const Char* format, va_list arguments) {
  std::basic_string<Char> out;
  // A null format gives an empty result. The limit is checked only before each format character,
  // so one field can carry the output past kLimit; the cut at the end trims it.
  for (const Char* c = format; c && *c && out.size() < kLimit; ++c) {
    if (*c != '%') {
      out += *c;
      continue;
    }
    ++c;
    bool left = false, zero = false, alternate = false;
    for (;; ++c) {
      if (*c == '-') left = true;
      else if (*c == '0') zero = true;
      else if (*c == '#') alternate = true;
      else break;
    }
    // SIZE_MAX marks "no precision given"; "%.s" sets precision 0 and so prints an empty text.
    size_t width = 0, precision = SIZE_MAX;
    while (*c >= '0' && *c <= '9') width = width * 10 + static_cast<size_t>(*c++ - '0');
    if (*c == '.') {
      precision = 0;
      ++c;
      while (*c >= '0' && *c <= '9') precision = precision * 10 + static_cast<size_t>(*c++ - '0');
    }
    // l and h choose the width of a character or text argument; without
    // them the lower-case conversion takes the function's own width. Integers
    // are 32 bits (long is 32 bits on Windows) unless I64 says otherwise.
    char modifier = 0;
    bool wide64 = false;
    if (*c == 'l' || *c == 'h') modifier = static_cast<char>(*c++);
    else if (*c == 'I' && c[1] == '6' && c[2] == '4') wide64 = true, c += 3;
    bool lower = *c == 'c' || *c == 's';
    // For wsprintfA, where Char is char, %s reads a narrow text and %S a wide one; for wsprintfW,
    // %s reads a wide text and %S a narrow one; l or h overrides both.
    bool wideArgument = modifier == 'l' ? true : modifier == 'h' ? false : lower == (sizeof(Char) == 2);
    std::basic_string<Char> field;
    switch (*c) {
      case '%': field = static_cast<Char>('%'); break;
      case 'c':
      case 'C': {
        // Character arguments arrive promoted through the variable argument list, so they are read
        // as unsigned and cut to the chosen character width.
        unsigned value = va_arg(arguments, unsigned);
        field = wideArgument ? Convert<Char>(std::u16string(1, static_cast<char16_t>(value)))
                             : Convert<Char>(platform::user::Wide(std::string(1, static_cast<char>(value)).c_str()));
        break;
      }
      case 's':
      case 'S': {
        std::u16string text;
        if (wideArgument) {
          auto* value = va_arg(arguments, const char16_t*);
          // A null text pointer prints "(null)".
          text = value ? value : u"(null)";
        } else {
          auto* value = va_arg(arguments, const char*);
          text = platform::user::Wide(value ? value : "(null)");
        }
        // Precision counts UTF-16 units of the text before it is converted to the output width.
        field = Convert<Char>(text.substr(0, precision == SIZE_MAX ? text.size() : precision));
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long value;
        bool negative = false;
        if (*c == 'd' || *c == 'i') {
          long long signedValue = wide64 ? va_arg(arguments, long long) : va_arg(arguments, int);
          negative = signedValue < 0;
          // Negating in unsigned arithmetic gives the magnitude even of the most negative long
          // long: -5 becomes 5 with negative set.
          value = negative ? 0ull - static_cast<unsigned long long>(signedValue) : static_cast<unsigned long long>(signedValue);
        } else {
          // Without I64 the argument is read as 32-bit unsigned, so %x of -1 prints ffffffff.
          value = wide64 ? va_arg(arguments, unsigned long long) : va_arg(arguments, unsigned);
        }
        char digits[32];
        const char* pattern = *c == 'x' ? "%llx" : *c == 'X' ? "%llX" : "%llu";
        std::snprintf(digits, sizeof digits, pattern, value);
        std::string text = digits;
        // Precision is a minimum digit count: %.4d of 42 gives "0042".
        if (precision != SIZE_MAX && text.size() < precision) text.insert(0, precision - text.size(), '0');
        // The prefix is added only to nonzero values, so %#x of 0 prints "0".
        if (alternate && (*c == 'x' || *c == 'X') && value) text.insert(0, *c == 'x' ? "0x" : "0X");
        // Zero padding leaves a place for the sign and is ignored with '-': %05d of -42 pads "42"
        // to "0042", and the sign then gives "-0042".
        if (zero && !left && width > text.size() + negative) text.insert(0, width - text.size() - negative, '0');
        if (negative) text.insert(0, "-");
        field.assign(text.begin(), text.end());
        break;
      }
      default:
        // A '%' at the very end steps back so the loop's ++c lands on the terminator and ends the
        // loop; an unknown conversion takes no argument and skips width padding.
        if (!*c) --c;
        continue;  // unknown conversions print nothing
    }
    // Width pads with spaces, on the left unless '-' was given: %-4d of 7 gives "7" and three
    // spaces.
    if (field.size() < width) {
      if (left) field.append(width - field.size(), static_cast<Char>(' '));
      else field.insert(0, width - field.size(), static_cast<Char>(' '));
    }
    out += field;
  }
  if (out.size() > kLimit - 1) out.resize(kLimit - 1);
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  return static_cast<int>(out.size());
}

}  // namespace

extern "C" {

int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list arguments) {
  // A null buffer or format returns 0 and writes nothing.
  if (!buffer || !format) return 0;
  return Format<char16_t>(buffer, format, arguments);
}

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
  if (!buffer || !format) return 0;
  return Format<char>(buffer, format, arguments);
}

// The variadic forms collect their arguments into a va_list and hand it to the matching wvsprintf
// form.
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int written = wvsprintfW(buffer, format, arguments);
  va_end(arguments);
  return written;
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int written = wvsprintfA(buffer, format, arguments);
  va_end(arguments);
  return written;
}

}  // extern "C"
