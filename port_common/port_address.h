// Address helpers shared by the port monitor and its configuration dialogs.
#pragma once
#include <windows.h>
#include <winsock2.h>

// Host text (host name or dotted IPv4 address) and port text (decimal) to an
// IPv4 socket address. A host whose first character is not a letter and
// that parses as a dotted address is used as it is; anything else is looked
// up by name and its first address taken. FALSE when the lookup fails, with
// the socket error as the last error. The socket library must be started.
BOOL ResolvePortAddress(LPCWSTR host, LPCWSTR portText, SOCKADDR_IN* address);
