// The pages of the printing-preferences sheet and what they share with the
// other pages: the creation record, the notifications answered alike, the
// controls disabled without permission.
#pragma once
#include <span>

#include "sheets/sheet_context.h"

namespace kv::ui {

// "ラベル", "グラフィックス", "オプション".
INT_PTR CALLBACK LabelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GraphicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The page's context: at WM_INITDIALOG the creation record is kept in the
// window's user slot, later messages reach it from there.
SheetContext* PageContext(HWND page, UINT message, LPARAM lParam);

// How a page leaves: PSN_KILLACTIVE validates and stores its controls
// (false keeps the sheet on the page, the focus on the bad control).
using LeavePage = bool (*)(HWND page, SheetContext& context);
using EnterPage = void (*)(HWND page, SheetContext& context);
// WM_NOTIFY from the sheet: PSN_KILLACTIVE through `leave`, PSN_APPLY
// reports OK to the library, PSN_SETACTIVE through `enter` when given.
// False for other notifications.
bool AnswerPageNotify(HWND page, const NMHDR& header, SheetContext& context, LeavePage leave,
                      EnterPage enter = nullptr);

void EnableControls(HWND page, std::span<const int> ids, bool enable);

}  // namespace kv::ui
