// The maintenance settings dialogs and the program installation dialog,
// opened from the utility page.
#pragma once
#include "sheets/sheet_context.h"

namespace kv::ui {

// Fills the maintenance part of a new sheet's context from its working image.
void InitMaintenanceDialogState(SheetContext& context);
// "メンテナンス": the access-code dialog, then the maintenance dialog or menu.
void OpenMaintenanceSettings(HWND page, SheetContext& context);
// "プログラムインストール".
void OpenProgramInstallation(HWND page, SheetContext& context);

}  // namespace kv::ui
