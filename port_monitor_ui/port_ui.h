// QDLBPMU7: what the entry points, the port page and the version dialog
// share.
#pragma once
#include <windows.h>

#include <memory>

#include "port_monitor/config_forms.h"

// Caption of the sheet and of every message box.
extern const WCHAR kPortSheetCaption[];

// The module (for resources) and its activation context (common controls
// version 6), set at process attach.
extern HINSTANCE portUiInstance;
extern HANDLE portUiActivationContext;

// The dialog's record of one port, owned by the entry point that made it.
struct WorkingCopy {
  WCHAR portName[PORT_NAME_FIELD];  // empty while a new port has no name
  LPCWSTR server;                   // the caller's server name; may be null
  BOOL adding;                      // TRUE for a new port
  PortConfig config;
};

// A working copy from the global heap, zero-filled; freed by the deleter.
struct WorkingCopyDeleter {
  void operator()(WorkingCopy* copy) const { GlobalFree(copy); }
};
typedef std::unique_ptr<WorkingCopy, WorkingCopyDeleter> WorkingCopyPtr;
WorkingCopyPtr NewWorkingCopy(LPCWSTR server, LPCWSTR portName);

// The settings of a new port that the page writes again when it starts.
void ApplyNewPortDefaults(PortConfig* config);

// Shows the one-page property sheet on the working copy; the sheet's result
// (1 changes applied, 0 cancelled, -1 failed).
INT_PTR ShowPortSheet(HWND owner, WorkingCopy* copy);

// The version dialog, modal over the owner.
INT_PTR ShowVersionDialog(HWND owner);
