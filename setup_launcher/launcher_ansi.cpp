// QDLBSetup: the launcher with 8-bit texts. One installer library, named in
// the string table with the mode number, found through the library search.
#include "launcher.h"
#include "resource.h"

namespace {

constexpr int kNameSize = 256;  // instance name and command line: at most 255 characters
constexpr int kStringSize = 32;  // installer name and mode: at most 31 characters

HINSTANCE programInstance;
// The command line is copied here, cut to 255 characters, because the installer is called later
// from the window procedure.
CHAR programCommandLine[kNameSize];
// Also used as the caption of every error box.
CHAR instanceName[kNameSize];

void ShowError(LPCSTR text) { MessageBoxA(nullptr, text, instanceName, MB_SETFOREGROUND | MB_ICONERROR); }

// A decimal number with an optional sign; what follows the digits is ignored.
INT DecimalValue(const CHAR* text) {
  while (*text == ' ') ++text;
  // The sign is noted before it is skipped, e.g. " -12x" gives -12, and text with no digits gives
  // 0.
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  INT value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}

// Ends with the quit code: 0 once the installer has run, -1 after a failure.
int RunSetupLibrary(HWND window) {
  CHAR text[kStringSize];
  // text is used twice: first for the mode number, then for the library name.
  if (LoadStringA(programInstance, IDS_SETUPDLL_PARAM, text, kStringSize) <= 0) {
    ShowError("LoadString(IDS_SETUPDLL_PARAM) Error!!");
    return -1;
  }
  INT mode = DecimalValue(text);
  if (LoadStringA(programInstance, IDS_SETUPDLL_NAME, text, kStringSize) <= 0) {
    ShowError("LoadString(IDS_SETUPDLL_NAME) Error!!");
    return -1;
  }
  // The name from the string table carries no folder, so the library is found through the system's
  // library search order.
  HMODULE library = LoadLibraryA(text);
  if (!library) {
    ShowError("LoadLibrary() Error!!");
    return -1;
  }
  auto entry = reinterpret_cast<SETUPWIZARDPROC>(reinterpret_cast<void*>(GetProcAddress(library, "SetupWizardProc")));
  if (!entry) {
    // The library is freed before the error box is shown, because nothing more is needed from it.
    FreeLibrary(library);
    ShowError("GetProcAddress() Error!!");
    return -1;
  }
  // Blocks until the installer's wizard returns, then unloads the library.
  entry(window, mode, programCommandLine);
  FreeLibrary(library);
  return 0;
}

LRESULT CALLBACK LauncherWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: PostMessageA(hwnd, WM_RUN_INSTALLER, 0, 0); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    // The window procedure does not exit the loop itself. The posted quit code ends the message
    // loop and becomes the program's exit code.
    case WM_RUN_INSTALLER: PostQuitMessage(RunSetupLibrary(hwnd)); return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// Defined to satisfy the header's declaration. This file registers and creates the window with its
// own literal of the same name.
const WCHAR kLauncherClass[] = u"PlumeSetupClass";

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
  programInstance = hInstance;
  int length = 0;
  // A null lpCmdLine leaves the copy empty.
  for (; lpCmdLine && lpCmdLine[length] && length < kNameSize - 1; ++length) programCommandLine[length] = lpCmdLine[length];
  programCommandLine[length] = 0;

  CHAR fileName[kNameSize];
  if (!GetModuleFileNameA(nullptr, fileName, kNameSize)) {
    ShowError("GetModuleFileName() Error!!");
    return -1;
  }
  MakeInstanceName(instanceName, fileName, kNameSize);

  // The mutex handle is never closed, so it stays owned until the process ends.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, instanceName);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    BringFirstInstanceForward([](HWND hwnd) { return GetPropA(hwnd, instanceName) != nullptr; });
    return -1;
  }

  WNDCLASSA windowClass{CS_HREDRAW | CS_VREDRAW,
                        LauncherWindowProc,
                        0,
                        0,
                        hInstance,
                        LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_SETUP)),
                        LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)),
                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                        nullptr,
                        "PlumeSetupClass"};
  if (!RegisterClassA(&windowClass)) {
    ShowError("RegisterClass() Error!!");
    return -1;
  }
  CHAR title[kNameSize];
  if (LoadStringA(hInstance, IDS_APL_TITLE, title, kNameSize) <= 0) {
    ShowError("LoadString(IDS_APL_TITLE) Error!!");
    return -1;
  }
  HWND window = CreateWindowExA(0, "PlumeSetupClass", title, WS_POPUP | WS_VISIBLE, GetSystemMetrics(SM_CXSCREEN) / 2,
                                GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, hInstance, programCommandLine);
  if (!window) {
    ShowError("CreateWindow() Error!!");
    return -1;
  }
  // Marks this window so that a second copy's search finds it.
  SetPropA(window, instanceName, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)));

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // After GetMessageA returns 0, message.wParam holds the code that RunSetupLibrary posted: 0 or
  // -1.
  return static_cast<int>(message.wParam);
}
