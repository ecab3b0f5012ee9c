// Port names as the port libraries accept them.
#pragma once
#include <windows.h>

// Longest port name the configuration forms carry (64 units with terminator).
#define PORT_NAME_FORM_MAX 63

// A port name is 1 to PORT_NAME_FORM_MAX characters without any of
// \ / : * ? " < > | (they would break registry keys and printer port lists).
BOOL IsValidPortName(LPCWSTR name);
