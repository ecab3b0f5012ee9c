// Start-up of a program of the system: the platform's entry code hands the
// process's arguments over and runs the program's WinMain.
#pragma once
#include "../windows.h"

namespace platform {

typedef int(WINAPI* WinMainProc)(HINSTANCE, HINSTANCE, LPSTR, int);

// Takes the command line the creator passed (CreateProcessW) or builds one
// from the arguments, and calls WinMain with the part after the program's
// name in the ANSI code page and the creator's show state. Returns its result.
int RunProgram(int argc, char** argv, WinMainProc winMain);

}  // namespace platform
