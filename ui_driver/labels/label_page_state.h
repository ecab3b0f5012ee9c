// Label editor and user-label page state kept in the sheet's context.
#pragma once
#include <windows.h>

namespace kv::ui {

struct LabelPageState {
  LONG editorMode;
  LONG selectedIndex;
  BOOL labelSaved;
};

}  // namespace kv::ui
