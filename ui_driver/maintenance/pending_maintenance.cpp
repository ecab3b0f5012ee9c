// Removed when the maintenance dialogs are merged.
#include "maintenance/maintenance_dialogs.h"

namespace kv::ui {

void OpenMaintenanceSettings(HWND, SheetContext&) {}
void OpenProgramInstallation(HWND, SheetContext&) {}

}  // namespace kv::ui
