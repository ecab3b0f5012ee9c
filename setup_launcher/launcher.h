// The setup launchers: one program built three ways. QDLBSUP7 (mode 1) and
// QDLBRMV7 (mode 0) ask the configuration library for the platform and
// start the installer it calls for; QDLBSetup, with 8-bit texts, loads the
// one installer library its string table names.
#pragma once
#include <windows.h>

// Posted to the launcher's window once it exists, so that the installer
// runs with its owner window in place.
#define WM_RUN_INSTALLER (WM_USER + 0x1000)

extern const WCHAR kLauncherClass[];

// The installer libraries' entry point; its result is not used.
typedef DWORD(WINAPI* SETUPWIZARDPROC)(HWND owner, INT mode, LPSTR commandLine);

// The program's instance name: its full file name with every backslash
// replaced by an underscore, cut to the buffer.
template <typename Char>
void MakeInstanceName(Char* name, const Char* fileName, int size) {
  int i = 0;
  for (; fileName[i] && i < size - 1; ++i) name[i] = fileName[i] == '\\' ? static_cast<Char>('_') : fileName[i];
  name[i] = 0;
}

// A second copy brings the first one's window forward: the top-level window
// that carries the instance name as a property, restored, in the
// foreground, then its last active popup (the installer's dialog).
template <typename FindProp>
void BringFirstInstanceForward(FindProp hasProperty) {
  struct Search {
    FindProp* hasProperty;
    HWND found;
  } search{&hasProperty, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* state = reinterpret_cast<Search*>(lParam);
        if (!(*state->hasProperty)(hwnd)) return TRUE;
        state->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return;
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
  SetForegroundWindow(GetLastActivePopup(search.found));
}

// QDLBSUP7 and QDLBRMV7: runs the installer the platform code calls for.
void RunInstaller(HWND window, HINSTANCE instance, LPSTR commandLine, INT mode);
// Their error message: string id as text, string 200 as caption.
void ShowLauncherMessage(HINSTANCE instance, UINT textId);
