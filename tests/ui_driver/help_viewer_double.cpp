// A help viewer of the tests' own: HtmlHelpW records what it was asked, one
// line per call, for the test to take.
// The header declares the applications' entry; the viewer's own is a plain
// C export under the same name.
#define HtmlHelpW ApplicationHtmlHelpW
#include <htmlhelp.h>
#undef HtmlHelpW

#include <mutex>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex lock;
std::u16string calls;

std::u16string Number(DWORD value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

EXPORT HWND WINAPI HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR data) {
  std::u16string line = file ? file : u"";
  switch (command) {
    case HH_DISPLAY_INDEX: line += u" index"; break;
    case HH_KEYWORD_LOOKUP: {
      const auto* link = reinterpret_cast<const HH_AKLINK*>(data);
      line += u" keyword " + std::u16string(link->pszKeywords) + (link->fIndexOnFail ? u" or index" : u"");
      break;
    }
    case HH_TP_HELP_CONTEXTMENU: {
      const auto* ids = reinterpret_cast<const DWORD*>(data);
      line += u" popup " + Number(ids[0]) + u" " + Number(ids[1]);
      break;
    }
    default: line += u" command " + Number(command); break;
  }
  std::lock_guard guard(lock);
  calls += line + u"\n";
  return nullptr;
}

// Copies the calls so far (cut to the buffer) and forgets them.
EXPORT void WINAPI HelpDoubleTake(WCHAR* buffer, int chars) {
  std::lock_guard guard(lock);
  std::u16string taken = calls.substr(0, chars > 0 ? static_cast<size_t>(chars - 1) : 0);
  std::char_traits<char16_t>::copy(buffer, taken.c_str(), taken.size() + 1);
  calls.clear();
}
