// A common property-sheet library for the tests that has no sheet function:
// what a driver meets when the library it loads is not the one it needs.
#include <windows.h>

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
