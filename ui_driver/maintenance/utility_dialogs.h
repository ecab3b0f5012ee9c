// What the utility page and the dialogs it opens share: the printer they
// talk to, numbered messages, and the dialogs' entry points. Every dialog is
// modal over the page and keeps its own state in DWLP_USER.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "sheets/sheet_context.h"

namespace kv::ui::utility {

// The printer a function works on: the page (owner of its boxes and
// dialogs), the sheet's context and the model index 0-3.
struct Target {
  HWND page;
  SheetContext* context;
  int model;
  LPCWSTR printer() const { return context->printerName; }
};

// A numbered message: the command set's own text and box style, or this
// module's string table with the given style. The caption is the printer
// name, or `caption` when given (the port name of questions about sending).
int ShowMessage(HWND owner, const Target& target, UINT number, UINT style = 0, LPCWSTR caption = nullptr);
// The port of the printer; empty when the printer cannot be read.
std::u16string PortOf(LPCWSTR printerName);
// A Yes/No question about sending a command: the port is its caption.
bool AskBeforeSending(HWND owner, const Target& target, UINT number, UINT defaultButton);
// The failure an exchange reported (0: nothing shown).
void ShowFailure(HWND owner, const Target& target, UINT number);

// Runs a dialog of this module with `state` in its DWLP_USER.
INT_PTR RunDialog(int templateId, HWND owner, DLGPROC procedure, void* state);
template <class State>
State* StateOf(HWND dialog) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
}
// Keeps the state given at WM_INITDIALOG.
template <class State>
State* KeepState(HWND dialog, LPARAM lParam) {
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  return reinterpret_cast<State*>(lParam);
}

void SetText(HWND dialog, int id, std::u16string_view text);
// A number in decimal, zero-padded to `width` digits.
std::u16string DecimalText(long long value, int width = 0);
void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable);

// The dialogs and functions of the page's buttons.
void OpenInformation(const Target& target);
void OpenSensor(const Target& target);
void OpenDistances(const Target& target);
void OpenHeadCheck(const Target& target);
void OpenRibbon(const Target& target);
void OpenRotarySwitch(const Target& target);
void OpenCardTest(const Target& target);
void OpenMotorTest(const Target& target);
void OpenTestPrint(const Target& target);
void OpenCutPosition(const Target& target);
void OpenColdClimate(const Target& target);

}  // namespace kv::ui::utility
