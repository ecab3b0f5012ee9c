// The numeric fields of the label editor and its option dialogs, and what
// else their dialogs share: messages, texts, the report to the sheet.
#include <commctrl.h>

#include "labels/label_dialogs.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// Edit texts pass through buffers of this many WCHARs, terminator included, so a longer text comes
// back cut to 31 characters.
constexpr int kNumberChars = 32;

HWND Spin(HWND dialog, const NumericField& field) { return GetDlgItem(dialog, field.spin); }

// Shows the spin's position rather than the typed text, so the edit holds a value inside the
// range.
void ShowPosition(HWND dialog, const NumericField& field) {
  WCHAR text[kNumberChars];
  FormatFieldValue(NumericPosition(dialog, field), field.length, text, kNumberChars);
  SetDlgItemTextW(dialog, field.edit, text);
}

}  // namespace

void LoadLabelText(UINT id, LPWSTR buffer, int chars) {
  // A failed load leaves an empty text, so callers never show an unset buffer.
  if (LoadStringW(driverInstance, id, buffer, chars) <= 0 && chars > 0) buffer[0] = 0;
}

void SetupNumericField(HWND dialog, const NumericField& field, LONG minimum, LONG maximum, int chars) {
  HWND spin = Spin(dialog, field);
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field.edit)), 0);
  SendMessageW(spin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, field.edit, EM_LIMITTEXT, chars, 0);
  SetNumericRange(dialog, field, minimum, maximum);
}

void SetNumericRange(HWND dialog, const NumericField& field, LONG minimum, LONG maximum) {
  HWND spin = Spin(dialog, field);
  // Read before the range changes, so the value the field held survives, moved to the nearer limit
  // when it falls outside.
  const LONG position = NumericPosition(dialog, field);
  SendMessageW(spin, UDM_SETRANGE32, minimum, maximum);
  SendMessageW(spin, UDM_SETPOS32, 0, position);  // clamped to the new range
}

LONG NumericPosition(HWND dialog, const NumericField& field) {
  return static_cast<LONG>(SendMessageW(Spin(dialog, field), UDM_GETPOS32, 0, 0));
}

void ShowNumericValue(HWND dialog, const NumericField& field, LONG value) {
  SendMessageW(Spin(dialog, field), UDM_SETPOS32, 0, value);
  ShowPosition(dialog, field);
}

void NumericTextChanged(HWND dialog, const NumericField& field, bool follow) {
  WCHAR text[kNumberChars];
  GetDlgItemTextW(dialog, field.edit, text, kNumberChars);
  // A repair that leaves text puts it back with the caret at the end; one that empties it, as when
  // only letters were typed, shows the spin's value again.
  if (RepairNumberText(text, field.length)) {
    if (text[0]) {
      SetDlgItemTextW(dialog, field.edit, text);
      const int end = lstrlenW(text);
      SendDlgItemMessageW(dialog, field.edit, EM_SETSEL, end, end);
    } else {
      ShowPosition(dialog, field);
      return;
    }
  }
  // With follow false the spin keeps its position until the field is left.
  if (follow) SendMessageW(Spin(dialog, field), UDM_SETPOS32, 0, ParseFieldText(text, field.length));
}

LONG LeaveNumericField(HWND dialog, const NumericField& field) {
  WCHAR text[kNumberChars];
  GetDlgItemTextW(dialog, field.edit, text, kNumberChars);
  // The spin clamps the parsed number and the edit then shows the result: 12345 typed where 9999
  // is the maximum leaves 9999.
  ShowNumericValue(dialog, field, ParseFieldText(text, field.length));
  return NumericPosition(dialog, field);
}

// The record's place in kModels, so ModelOf must return an element of that array.
int ModelIndex(const SettingsImage& image) { return static_cast<int>(&ModelOf(image) - kModels); }

}  // namespace kv::ui
