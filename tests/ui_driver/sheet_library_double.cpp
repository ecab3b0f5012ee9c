// A common property-sheet library for the tests, built into a folder of its
// own (tests point KV_MODULE_PATH at it): it records what a driver asks it to
// show and answers as the test tells it.
#include <cstring>

#include "compstui.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

LONG answer = CPSUI_OK;
DWORD sheetResult = CPSUI_OK;
PFNPROPSHEETUI lastSheet = nullptr;
BYTE lastHeader[64];
int calls = 0;

}  // namespace

EXPORT LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                          LPDWORD pResult) {
  ++calls;
  lastSheet = pfnPropSheetUI;
  // Both header kinds begin with their size.
  WORD size = 0;
  std::memcpy(&size, reinterpret_cast<const void*>(lParam), sizeof size);
  std::memset(lastHeader, 0, sizeof lastHeader);
  std::memcpy(lastHeader, reinterpret_cast<const void*>(lParam), size < sizeof lastHeader ? size : sizeof lastHeader);
  if (pResult) *pResult = sheetResult;
  return answer;
}

EXPORT void WINAPI SheetDoubleAnswer(LONG libraryAnswer, DWORD result) {
  answer = libraryAnswer;
  sheetResult = result;
}

// The calls so far, the last sheet function and a copy of its header.
EXPORT int WINAPI SheetDoubleLastCall(PFNPROPSHEETUI* sheet, BYTE* header, DWORD size) {
  *sheet = lastSheet;
  std::memcpy(header, lastHeader, size < sizeof lastHeader ? size : sizeof lastHeader);
  return calls;
}
