// State of the maintenance settings dialogs kept in the sheet's context: the
// advanced flag and, per settings dialog, its control table (the fields the
// dialog edits with their values and the ranges of the sheet's model), filled
// from the working image when the sheet is created and again after a spec
// initialisation.
#pragma once
#include <windows.h>

namespace kv::ui {

struct SheetContext;

// The settings dialogs, in the order of their tables.
enum class MaintenanceDialog : int {
  Maintenance,          // "メンテナンス" (KV-730Ne, KV-8800T)
  AdvancedMaintenance,  // "高度なメンテナンス" (KV-730Ne, KV-8800T)
  Issue,                // "メンテナンス－発行設定" (KV-5200T models)
  Body,                 // "メンテナンス－本体設定"
  Motor,                // "メンテナンス－モーター設定"
  AdvancedIssue,        // "メンテナンス－高度な発行設定"
  AdvancedMotor,        // "メンテナンス－高度なモーター設定"
};
inline constexpr int kMaintenanceDialogCount = 7;
inline constexpr int kMaxMaintenanceFields = 40;

// One field of a dialog: its control (edit box, first radio button or list)
// and partner (up-down control or second radio button), the value, the range.
struct MaintenanceControl {
  int control;
  int partner;
  LONG value;
  LONG minimum;
  LONG maximum;
};

struct MaintenanceTable {
  int count;
  MaintenanceControl fields[kMaxMaintenanceFields];
};

struct MaintenanceDialogState {
  BOOL advanced;  // the advanced maintenance of a KV-5200T model was opened
  MaintenanceTable tables[kMaintenanceDialogCount];
  // Opens the printer-information dialog for "ラベラー情報(&L)"; set by the
  // page that owns that dialog, nothing happens while it is null.
  void (*openPrinterInformation)(HWND owner, SheetContext& context);
};

}  // namespace kv::ui
