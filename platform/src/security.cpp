// Security descriptors from descriptor strings: "O:", "G:", "D:" and "S:"
// parts with their flags and ACEs "(type;flags;rights;;;sid)". The string is
// checked in full and kept as a parsed, opaque descriptor the object calls
// accept. It grants nothing here: on this platform a session's kernel objects
// are always owner-only (mode 0600), so that no other local user can open
// them to forge requests or replies, whatever the descriptor allows.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "sddl.h"
#include "shared_object.h"
#include "windows.h"

namespace {

constexpr uint32_t kDescriptorMagic = 0x53444553;  // "SEDS"
constexpr size_t kMaxAces = 32;

struct Ace {
  uint8_t type;   // 0 allowed, 1 denied
  uint8_t flags;  // inheritance flags
  uint32_t rights;
  char sid[48];  // as written: an alias or "S-1-..."
};

struct Descriptor {
  uint32_t magic;
  uint32_t aceCount;
  Ace aces[kMaxAces];
};

struct Code {
  std::u16string_view text;
  uint32_t value;
};

constexpr std::array kAceFlags = {Code{u"OI", 0x01}, Code{u"CI", 0x02}, Code{u"NP", 0x04}, Code{u"IO", 0x08},
                                  Code{u"ID", 0x10}, Code{u"SA", 0x40}, Code{u"FA", 0x80}};
constexpr std::array kRights = {
    Code{u"GA", 0x10000000}, Code{u"GX", 0x20000000}, Code{u"GW", 0x40000000}, Code{u"GR", 0x80000000},
    Code{u"SD", 0x00010000}, Code{u"RC", 0x00020000}, Code{u"WD", 0x00040000}, Code{u"WO", 0x00080000},
    Code{u"FA", 0x001F01FF}, Code{u"FR", 0x00120089}, Code{u"FW", 0x00120116}, Code{u"FX", 0x001200A0},
    Code{u"KA", 0x000F003F}, Code{u"KR", 0x00020019}, Code{u"KW", 0x00020006}, Code{u"KX", 0x00020019}};
constexpr std::array<std::u16string_view, 12> kSidAliases = {u"WD", u"BA", u"SY", u"AU", u"CO", u"CG",
                                                             u"BU", u"LS", u"NS", u"IU", u"AN", u"OW"};

// Reads two-letter codes of a table until the text is used up.
bool ReadCodes(std::u16string_view text, const auto& table, uint32_t& value) {
  value = 0;
  while (!text.empty()) {
    const Code* found = nullptr;
    for (const Code& code : table)
      if (text.substr(0, 2) == code.text) found = &code;
    if (!found) return false;
    value |= found->value;
    text.remove_prefix(2);
  }
  return true;
}

bool ReadRights(std::u16string_view text, uint32_t& value) {
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    if (text.size() > 10) return false;
    value = 0;
    for (char16_t c : text.substr(2)) {
      int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                    : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (digit < 0) return false;
      value = value << 4 | digit;
    }
    return true;
  }
  return !text.empty() && ReadCodes(text, kRights, value);
}

// The length of the account at the start of text: an alias or "S-1-n-n...".
size_t SidLength(std::u16string_view text) {
  for (auto alias : kSidAliases)
    if (text.substr(0, 2) == alias) return 2;
  if (text.substr(0, 4) != u"S-1-") return 0;
  size_t length = 4;
  while (length < text.size() && (text[length] == u'-' || (text[length] >= u'0' && text[length] <= u'9'))) ++length;
  return text[length - 1] == u'-' ? 0 : length;
}

bool ReadAce(std::u16string_view text, Ace& ace) {
  std::array<std::u16string_view, 6> fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    size_t end = i + 1 < fields.size() ? text.find(u';') : text.size();
    if (end == std::u16string_view::npos) return false;
    fields[i] = text.substr(0, end);
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  uint32_t flags = 0;
  if (fields[0] == u"A") ace.type = 0;
  else if (fields[0] == u"D") ace.type = 1;
  else return false;
  if (!ReadCodes(fields[1], kAceFlags, flags) || !ReadRights(fields[2], ace.rights)) return false;
  if (!fields[3].empty() || !fields[4].empty()) return false;  // object ACEs are not offered
  if (fields[5].empty() || SidLength(fields[5]) != fields[5].size() || fields[5].size() >= sizeof ace.sid) return false;
  ace.flags = static_cast<uint8_t>(flags);
  for (size_t i = 0; i < fields[5].size(); ++i) ace.sid[i] = static_cast<char>(fields[5][i]);
  return true;
}

// An access-control list: its flags ("P", "AI", "AR") and ACEs in parentheses.
bool ReadAcl(std::u16string_view& text, Descriptor& descriptor) {
  while (!text.empty() && text[0] != u'(' && !(text.size() > 1 && text[1] == u':')) {
    if (text.substr(0, 2) == u"AI" || text.substr(0, 2) == u"AR") text.remove_prefix(2);
    else if (text[0] == u'P') text.remove_prefix(1);
    else return false;
  }
  while (!text.empty() && text[0] == u'(') {
    size_t close = text.find(u')');
    if (close == std::u16string_view::npos || descriptor.aceCount == kMaxAces) return false;
    if (!ReadAce(text.substr(1, close - 1), descriptor.aces[descriptor.aceCount++])) return false;
    text.remove_prefix(close + 1);
  }
  return true;
}

bool Parse(std::u16string_view text, Descriptor& descriptor) {
  if (text.empty()) return false;
  std::u16string parts;
  while (!text.empty()) {
    if (text.size() < 2 || text[1] != u':') return false;
    char16_t part = text[0];
    if (parts.find(part) != std::u16string::npos) return false;
    parts += part;
    text.remove_prefix(2);
    if (part == u'O' || part == u'G') {
      size_t length = SidLength(text);
      if (!length) return false;
      text.remove_prefix(length);
    } else if (part == u'D' || part == u'S') {
      if (!ReadAcl(text, descriptor)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace platform {

bool IsSecurityDescriptor(const void* descriptor) {
  return descriptor && static_cast<const Descriptor*>(descriptor)->magic == kDescriptorMagic;
}

}  // namespace platform

extern "C" BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                            DWORD StringSDRevision,
                                                                            PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                            PULONG SecurityDescriptorSize) {
  if (!StringSecurityDescriptor || !SecurityDescriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (StringSDRevision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  Descriptor parsed{};
  parsed.magic = kDescriptorMagic;
  if (!Parse(StringSecurityDescriptor, parsed)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  void* block = LocalAlloc(LMEM_FIXED, sizeof parsed);
  if (!block) return FALSE;
  std::memcpy(block, &parsed, sizeof parsed);
  *SecurityDescriptor = block;
  if (SecurityDescriptorSize) *SecurityDescriptorSize = sizeof parsed;
  return TRUE;
}
