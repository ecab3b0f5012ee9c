// The label editor, the option dialogs and the user-label page.
#pragma once
#include "sheets/sheet_context.h"

namespace kv::ui {

// Fills the label part of a new sheet's context from its working image.
void InitLabelPageState(SheetContext& context);
// The editor mode for "設定値(&I)..." of the "ラベル" page with that entry of
// the combined label list selected; -1 with no selection (nothing opens).
LONG LabelEditorModeFor(const SettingsImage& image, int selectedIndex);
// Runs the label editor modally: 1 when a label was saved, otherwise 2.
LONG OpenLabelEditor(HWND page, SheetContext& context, LONG mode, LONG selectedIndex);
// "ユーザ定義ラベル", page 1 of printer properties.
INT_PTR CALLBACK UserLabelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kv::ui
