// State of the utility page kept in the sheet's context.
#pragma once
#include <windows.h>

namespace kv::ui {

struct UtilityPageState {
  int model;  // model index 0-3 of the working image
};

}  // namespace kv::ui
