// State of the utility page kept in the sheet's context.
#pragma once
#include <windows.h>

namespace kv::ui {

struct UtilityPageState {
  BOOL busy;
};

}  // namespace kv::ui
