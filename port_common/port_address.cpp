// Address resolution of the port libraries.
#include "port_address.h"

#include <cstdlib>
#include <cstring>

namespace {

// Both texts travel through code page 1252 in buffers of this size.
constexpr int kTextBytes = 127;
constexpr UINT kWesternCodePage = 1252;

BOOL ToWestern(LPCWSTR text, char (&out)[kTextBytes]) {
  std::memset(out, 0, sizeof out);
  // The converter gets one byte less than the buffer, so the last byte stays zero from the memset
  // and the text is always terminated. A null text, or one that does not fit in 126 bytes, makes
  // the conversion return 0 and so FALSE.
  return text && WideCharToMultiByte(kWesternCodePage, 0, text, -1, out, kTextBytes - 1, nullptr, nullptr) > 0;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

BOOL ResolvePortAddress(LPCWSTR host, LPCWSTR portText, SOCKADDR_IN* address) {
  char hostText[kTextBytes], portDigits[kTextBytes];
  if (!address || !ToWestern(host, hostText) || !ToWestern(portText, portDigits)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  // Text that is not a number gives port 0, and values above 65535 wrap in the cast: "65536"
  // becomes port 0.
  address->sin_port = htons(static_cast<u_short>(std::atoi(portDigits)));
  ULONG dotted = IsLetter(hostText[0]) ? INADDR_NONE : inet_addr(hostText);
  if (dotted != INADDR_NONE) {
    address->sin_addr.s_addr = dotted;
    return TRUE;
  }
  hostent* found = gethostbyname(hostText);
  // Only the first address of the lookup is used.
  if (!found || !found->h_addr_list || !found->h_addr_list[0]) return FALSE;
  std::memcpy(&address->sin_addr, found->h_addr_list[0], sizeof address->sin_addr);
  return TRUE;
}
