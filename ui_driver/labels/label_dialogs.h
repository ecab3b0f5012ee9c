// What the label editor, its option dialogs and the user-label page share.
#pragma once
#include <windows.h>

#include "labels/label_pages.h"

namespace kv::ui {

// Loads a text of this module; an empty text when it is missing.
void LoadLabelText(UINT id, LPWSTR buffer, int chars);

// Numeric fields: an edit box with an up-down control that keeps the
// position and the range; lengths are shown in millimetres with one
// decimal. Texts the dialog sets itself come back as EN_CHANGE too.
struct NumericField {
  int edit, spin;
  bool length;
};
// Range, limit of characters and buddy; the position clamped to the range.
void SetupNumericField(HWND dialog, const NumericField& field, LONG minimum, LONG maximum, int chars);
void SetNumericRange(HWND dialog, const NumericField& field, LONG minimum, LONG maximum);
LONG NumericPosition(HWND dialog, const NumericField& field);
// Sets the position (clamped) and shows it.
void ShowNumericValue(HWND dialog, const NumericField& field, LONG value);
// The text after a user's change: what may not be typed is removed, and a
// text the repair empties shows the position again; with follow, the
// position follows the value.
void NumericTextChanged(HWND dialog, const NumericField& field, bool follow);
// Leaving the field (or committing it): the text read, clamped, written to
// the up-down control and shown again. Answers the value.
LONG LeaveNumericField(HWND dialog, const NumericField& field);

// The option dialog of the working label for the model (KV-5200T models or
// the KV-8800T), in the editor's mode; changes are told to the page.
void OpenOptionDialog(HWND editor, HWND page, SheetContext& context, int model, LONG editorMode);

// Index of the image's model in the catalogue.
int ModelIndex(const SettingsImage& image);

}  // namespace kv::ui
