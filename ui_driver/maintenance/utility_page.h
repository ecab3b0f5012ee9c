// "ユーティリティ", page 2 of printer properties, and the dialogs it opens.
#pragma once
#include "sheets/sheet_context.h"

namespace kv::ui {

// Fills the utility part of a new sheet's context from its working image.
void InitUtilityPageState(SheetContext& context);
INT_PTR CALLBACK UtilityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kv::ui
