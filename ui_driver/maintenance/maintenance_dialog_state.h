// State of the maintenance settings dialogs kept in the sheet's context.
#pragma once
#include <windows.h>

namespace kv::ui {

struct MaintenanceDialogState {
  BOOL advanced;
};

}  // namespace kv::ui
