// A help viewer for the tests, built into a folder of its own (tests point
// KV_MODULE_PATH at it): it records each call the driver makes and shows
// nothing.
// The header's declaration is the platform's entry; this library exports
// its own HtmlHelpW by that plain name.
#define HtmlHelpW PlatformHtmlHelpW
#include <htmlhelp.h>
#undef HtmlHelpW

#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::u16string> calls;

std::u16string Number(unsigned long value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// One line per call: the command, the file, and what the command carries
// (context popups: control and topic; keyword look-ups: the keywords and
// whether the index stays open).
EXPORT HWND WINAPI HtmlHelpW(HWND, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  std::u16string line = Number(uCommand) + u" " + (pszFile ? pszFile : u"");
  if (uCommand == HH_TP_HELP_CONTEXTMENU && dwData) {
    const auto* ids = reinterpret_cast<const DWORD*>(dwData);
    line += u" " + Number(ids[0]) + u"=" + Number(ids[1]);
  }
  if (uCommand == HH_KEYWORD_LOOKUP && dwData) {
    const auto* link = reinterpret_cast<const HH_AKLINK*>(dwData);
    line += u" " + std::u16string(link->pszKeywords ? link->pszKeywords : u"") + (link->fIndexOnFail ? u" index" : u"");
  }
  calls.push_back(line);
  return nullptr;
}

EXPORT std::vector<std::u16string>* HelpViewerCalls() { return &calls; }
