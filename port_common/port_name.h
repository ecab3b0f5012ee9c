// Port names as the port libraries accept them.
#pragma once
#include <windows.h>

// Longest port name the configuration forms carry (64 units with terminator).
#define PORT_NAME_FORM_MAX 63

// A port name is 1 to PORT_NAME_FORM_MAX characters without any of
// \ / : * ? " < > | (they would break registry keys and printer port lists),
// and well-formed UTF-16: a surrogate that is not half of a pair cannot be
// stored as a key name and read back as the same name.
BOOL IsValidPortName(LPCWSTR name);
