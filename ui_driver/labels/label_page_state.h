// Label editor and user-label page state kept in the sheet's context.
#pragma once
#include <windows.h>

#include "labels/label_rules.h"

namespace kv::ui {

// Editor modes by where the editor was opened.
enum LabelEditorMode : LONG {
  kViewCatalogueLabel = 0,  // "設定値" with a built-in label
  kEditCustomLabel = 1,     // "設定値" with the custom label
  kViewUserLabel = 2,       // "設定値" with a user label
  kAddUserLabel = 3,        // "追加" of the user-label page
  kEditUserLabel = 4,       // "編集" of the user-label page
};

// Modes 0 and 2 only show a label.
constexpr bool IsViewMode(LONG mode) { return mode == kViewCatalogueLabel || mode == kViewUserLabel; }

struct LabelPageState {
  LONG editorMode;
  // Modes 0-2: index in the combined label list; modes 3 and 4: index in the
  // user-label list (also the entry the user-label page selects).
  LONG selectedIndex;
  BOOL labelSaved;
  FieldTable fields;  // the model's numeric fields
};

}  // namespace kv::ui
