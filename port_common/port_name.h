// Port names as the port libraries accept them.
#pragma once
#include <windows.h>

// Longest port name the configuration forms carry (64 units with terminator).
#define PORT_NAME_FORM_MAX 63

// A port name is 1 to PORT_NAME_FORM_MAX characters without any of
// \ / : * ? " < > | (they would break registry keys and printer port lists),
// and text: well-formed UTF-16 without noncharacters (U+FDD0-U+FDEF and
// the last two code points of every plane: U+FFFE, U+1FFFE ... U+10FFFF). A lone surrogate or a noncharacter cannot be trusted to
// come back as the same key name from the registry.
BOOL IsValidPortName(LPCWSTR name);
