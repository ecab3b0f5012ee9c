// A help viewer for the tests ("hhctrl.ocx" in a folder of its own): it
// records every HtmlHelpW call with the control and topic list of a popup.
#include <windows.h>

#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr UINT kContextMenuPopup = 0x0010;  // HH_TP_HELP_CONTEXTMENU

struct HelpCall {
  std::u16string file;
  UINT command;
  DWORD control, topic;
};
std::vector<HelpCall> calls;

}  // namespace

EXPORT HWND WINAPI HtmlHelpW(HWND, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  HelpCall call{pszFile ? pszFile : u"", uCommand, 0, 0};
  if (uCommand == kContextMenuPopup && dwData) {
    const auto* ids = reinterpret_cast<const DWORD*>(dwData);
    call.control = ids[0];
    call.topic = ids[1];
  }
  calls.push_back(call);
  return nullptr;
}

// The calls so far; the last one's file, command, control and topic.
EXPORT int WINAPI HelpDoubleLastCall(WCHAR* file, DWORD chars, UINT* command, DWORD* control, DWORD* topic) {
  if (calls.empty()) return 0;
  const HelpCall& last = calls.back();
  std::u16string text = last.file.substr(0, chars - 1);
  std::char_traits<char16_t>::copy(file, text.c_str(), text.size() + 1);
  *command = last.command;
  *control = last.control;
  *topic = last.topic;
  return static_cast<int>(calls.size());
}
