// The option-item tables: sizes, capacities, counted additions and the
// build error with its box.
#include "sheets/item_tables.h"

namespace kv::ui {
namespace {

// Bytes per element of each table, in table order; a text slot holds kTextSlotChars UTF-16
// characters.
constexpr DWORD kElementSize[kTableCount] = {sizeof(OPTITEM),    sizeof(OPTTYPE),       sizeof(OPTPARAM),
                                             2 * kTextSlotChars, sizeof(HalftoneSetup), sizeof(EXTCHKBOX),
                                             sizeof(EXTPUSH)};
// With every base at zero, only items, types and params get room, one each per dialog page. The
// other four tables hold nothing, so the first element taken from any of them sets its full error.
constexpr int kBaseCapacity[kTableCount] = {0, 0, 0, 0, 0, 0, 0};
constexpr LONG kFullError[kTableCount] = {kItemTableFull,     kTypeTableFull,     kParamTableFull,     kTextTableFull,
                                          kHalftoneTableFull, kCheckBoxTableFull, kPushButtonTableFull};

constexpr UINT kPlaceholderName = 64734;  // the library's own text
constexpr LONG kPlaceholderSelection = 64000;
// A placeholder's UserItemID is this base plus the page index, stored in a BYTE.
constexpr int kPlaceholderIdBase = 100;

// The next element of a table, counted; null once the tables are in error.
BYTE* TakeElement(ItemTables& tables, int t) {
  ItemTable& table = tables.table[t];
  // Counted even after an error, so the overflow message reports every request made, not only
  // those that fit.
  ++table.attempts;
  // The first error is kept, and every later request to any table returns null.
  if (tables.error != kBuildOk) return nullptr;
  // For example, with capacity 2 the first two calls get elements 0 and 1, and the third sets the
  // table's full error.
  if (table.used == table.capacity) {
    tables.error = kFullError[t];
    return nullptr;
  }
  return table.base + SIZE_T(table.used++) * kElementSize[t];
}

}  // namespace

// One block of the second heap holds the seven tables in order.
bool AllocateTables(ItemTables& tables, int dialogPages) {
  SIZE_T blockSize = 0;
  for (int t = 0; t < kTableCount; ++t) {
    tables.table[t].capacity = kBaseCapacity[t] + (t == kItems || t == kTypes || t == kParams ? dialogPages : 0);
    blockSize += SIZE_T(tables.table[t].capacity) * kElementSize[t];
  }
  tables.heap = HeapCreate(0, blockSize, 0);
  if (!tables.heap) return false;
  // At least one byte is requested, because the block is empty when dialogPages is 0.
  auto* block = static_cast<BYTE*>(HeapAlloc(tables.heap, HEAP_ZERO_MEMORY, blockSize ? blockSize : 1));
  // On this failure the heap stays in tables.heap, where ReleaseTables destroys it.
  if (!block) return false;
  for (int t = 0; t < kTableCount; ++t) {
    // The tables follow one another in the block; a table with no capacity shares its base with
    // the next one.
    tables.table[t].base = block;
    block += SIZE_T(tables.table[t].capacity) * kElementSize[t];
  }
  return true;
}

void ReleaseTables(ItemTables& tables) {
  if (tables.heap) HeapDestroy(tables.heap);
  tables.heap = nullptr;
}

LPWSTR AddText(ItemTables& tables, LPCWSTR text) {
  // Resource numbers pass through unchanged and use no slot.
  if (IS_INTRESOURCE(text)) return const_cast<LPWSTR>(text);
  auto* slot = reinterpret_cast<LPWSTR>(TakeElement(tables, kTexts));
  // Longer strings are cut to kTextSlotChars - 1 characters plus the terminator.
  if (slot) lstrcpynW(slot, text, kTextSlotChars);
  return slot;
}

OPTITEM* AddItem(ItemTables& tables) {
  // Adding an item while parameters are still outstanding is itself an error. It is set before the
  // element is counted.
  if (tables.error == kBuildOk && tables.outstandingParams != 0) tables.error = kParamsOutstanding;
  return reinterpret_cast<OPTITEM*>(TakeElement(tables, kItems));
}

void AddPlaceholderItem(ItemTables& tables, int pageIndex) {
  OPTITEM* item = AddItem(tables);
  if (!item) return;
  item->cbSize = sizeof *item;
  item->Level = 1;
  item->Flags = OPTIF_CALLBACK;
  item->pName = AddText(tables, MAKEINTRESOURCEW(kPlaceholderName));
  item->Sel = kPlaceholderSelection;
  item->pOptType = nullptr;
  item->UserItemID = static_cast<BYTE>(kPlaceholderIdBase + pageIndex);
}

void BuildErrorText(const ItemTables& tables, WCHAR (&text)[128]) {
  const LONG code = tables.error;
  static constexpr const char16_t* kOverflow[kTableCount] = {
      u"ItemTable OverFlow!!\n( %d )",         u"TypeTable OverFlow!!\n( %d )",
      u"ParamTable OverFlow!!\n( %d )",        u"TextTable OverFlow!!\n( %d )",
      u"HTSetupTable OverFlow!!\n( %d )",      u"ExtCheckBoxTable OverFlow!!\n( %d )",
      u"ExtPushButtonTable OverFlow!!\n( %d )"};
  // Relies on the full-error codes being 1 through 7 in table order, so that code - 1 indexes both
  // kOverflow and the tables.
  if (code >= kItemTableFull && code <= kPushButtonTableFull)
    wsprintfW(text, kOverflow[code - 1], tables.table[code - 1].attempts);
  else if (code == kParamsOutstanding)
    lstrcpyW(text, u"NotEqual AddParam!!\n");
  else if (code == kItemNotFound)
    lstrcpyW(text, u"Invalid Parameter!!\n");
  else
    wsprintfW(text, u"Internal Error!!\n( %d )", code);
}

void ShowBuildError(const ItemTables& tables) {
  WCHAR text[128];
  BuildErrorText(tables, text);
  MessageBeep(MB_OK);
  // The box has no owner window, and MB_SETFOREGROUND brings it to the front.
  MessageBoxW(nullptr, text, u"TreeViewMakeError", MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace kv::ui
