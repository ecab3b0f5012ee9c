// The option-item tables of a sheet: one block of a heap of their own holds
// the seven tables, each with its capacity and counters; the first refused
// addition sets the build error, and every later one is refused too.
#pragma once
#include "sheets/sheet_context.h"

namespace kv::ui {

// Capacities for a sheet with `dialogPages` custom dialog pages; false when
// the heap or its block cannot be had.
bool AllocateTables(ItemTables& tables, int dialogPages);
void ReleaseTables(ItemTables& tables);
// A string number passes unchanged; any other text takes the next slot, cut
// to the slot. Null once refused.
LPWSTR AddText(ItemTables& tables, LPCWSTR text);
OPTITEM* AddItem(ItemTables& tables);
// The one item of a dialog page: level 1, callback, the library's name text
// 64734, selection 64000, identifier 100 + page index.
void AddPlaceholderItem(ItemTables& tables, int pageIndex);
// The text of the "TreeViewMakeError" box for the tables' error.
void BuildErrorText(const ItemTables& tables, WCHAR (&text)[128]);
// Beeps and shows the box.
void ShowBuildError(const ItemTables& tables);

}  // namespace kv::ui
