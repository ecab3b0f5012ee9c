// The HTML Help viewer library "hhctrl.ocx": HtmlHelpW with the commands
// the printer drivers use: the context popups (a topic of the help file's
// popup texts for the control), the index, keyword look-up falling back to
// the index, closing everything. A help file that is
// missing or damaged shows nothing.
#include <htmlhelp.h>

#include <fstream>
#include <sstream>

#include "hhctrl.h"
#include "platform/loader.h"
#include "platform/text.h"

#define HHCTRL_API extern "C" __attribute__((visibility("default")))

namespace help {

// Set once in DllMain; the popup and the index window use it to register their window class and
// load their resources.
HINSTANCE instance = nullptr;

namespace {

constexpr char kPopupFile[] = "help.txt";
constexpr size_t kMaxPairs = 1024;  // a caller's id list ends with 0 long before

// The topic number for a control from a caller's list {id, topic, ..., 0}.
DWORD TopicOfControl(HWND control, const DWORD* pairs) {
  // The list is read as pairs and the scan stops at a zero id. For example, {1001, 42, 1002, 43,
  // 0} with control id 1002 gives topic 43. A control with id 0 can never match, and 0 means no
  // topic.
  int id = GetDlgCtrlID(control);
  for (size_t i = 0; i < kMaxPairs && pairs[i] != 0; i += 2)
    if (pairs[i] == static_cast<DWORD>(id)) return pairs[i + 1];
  return 0;
}

HWND ContextPopup(HWND control, const Reference& reference, const DWORD* pairs) {
  if (!IsWindow(control) || !pairs) return nullptr;
  DWORD topic = TopicOfControl(control, pairs);
  if (topic == 0) return nullptr;
  std::optional<Archive> archive = LoadArchive(reference.path);
  if (!archive) return nullptr;
  // A file named after "::" in the reference replaces help.txt as the source of the popup texts.
  auto file = archive->find(reference.inner.empty() ? kPopupFile : reference.inner);
  if (file == archive->end()) return nullptr;
  auto topics = ParseTopics(file->second);
  auto text = topics.find(topic);
  if (text == topics.end() || text->second.empty()) return nullptr;
  return ShowPopup(control, platform::Utf8ToUtf16(text->second));
}

// The first of the ';'-separated keywords that the index holds, or the
// first keyword when none is found.
std::u16string ChooseKeyword(const Archive& archive, std::u16string_view keywords, bool& found) {
  std::u16string first;
  found = false;
  size_t start = 0;
  // The test is "<=" so that the last keyword, after the final ';', is also tried. With u"A;;B",
  // where only B is in the index, the result is B with found set. If neither is in the index, the
  // result is A with found clear.
  while (start <= keywords.size()) {
    size_t end = std::min(keywords.find(u';', start), keywords.size());
    std::u16string keyword(keywords.substr(start, end - start));
    start = end + 1;
    if (keyword.empty()) continue;
    if (first.empty()) first = keyword;
    // A keyword counts as found only when its index entry's page is also in the archive.
    if (PageOfKeyword(archive, platform::Utf16ToUtf8(keyword))) {
      found = true;
      return keyword;
    }
  }
  return first;
}

HWND KeywordLookup(HWND caller, const Reference& reference, const HH_AKLINK* link) {
  if (!link || link->cbStruct < static_cast<int>(sizeof(HH_AKLINK)) || !link->pszKeywords) return nullptr;
  std::optional<Archive> archive = LoadArchive(reference.path);
  if (!archive) return nullptr;
  bool found = false;
  std::u16string keyword = ChooseKeyword(*archive, link->pszKeywords, found);
  // When no keyword is found and fIndexOnFail is false, the caller's message is shown, if it has
  // one. Otherwise the index opens with the first keyword typed into its search field.
  if (!found && !link->fIndexOnFail) {
    if (link->pszMsgText && *link->pszMsgText)
      MessageBoxW(caller, link->pszMsgText, link->pszMsgTitle ? link->pszMsgTitle : u"", MB_OK | MB_ICONINFORMATION);
    return nullptr;
  }
  return ShowIndex(caller, reference.path, std::move(*archive), keyword);
}

HWND Dispatch(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  // HH_CLOSE_ALL is handled before the file check, so it needs no file name.
  if (command == HH_CLOSE_ALL) {
    ClosePopup();
    CloseIndexWindows();
    return nullptr;
  }
  if (!file || !*file) return nullptr;
  Reference reference = SplitReference(file);
  switch (command) {
    case HH_TP_HELP_CONTEXTMENU:
    case HH_TP_HELP_WM_HELP:
      return ContextPopup(caller, reference, reinterpret_cast<const DWORD*>(data));
    case HH_DISPLAY_INDEX: {
      std::optional<Archive> archive = LoadArchive(reference.path);
      return archive ? ShowIndex(caller, reference.path, std::move(*archive), {}) : nullptr;
    }
    case HH_KEYWORD_LOOKUP:
      return KeywordLookup(caller, reference, reinterpret_cast<const HH_AKLINK*>(data));
    default:
      return nullptr;
  }
}

}  // namespace

Reference SplitReference(const std::u16string& reference) {
  // Only the first "::" splits the reference, and leading slashes of either kind are dropped from
  // the inner name. For example, u"c:\\h.chm::/pop.txt" gives u"c:\\h.chm" and "pop.txt".
  size_t split = reference.find(u"::");
  if (split == std::u16string::npos) return {reference, {}};
  std::u16string inner = reference.substr(split + 2);
  while (!inner.empty() && (inner.front() == u'/' || inner.front() == u'\\')) inner.erase(0, 1);
  return {reference.substr(0, split), platform::Utf16ToUtf8(inner)};
}

std::optional<Archive> LoadArchive(const std::u16string& path) {
  std::string local = platform::LocateInstalledFile(path);
  if (local.empty()) return std::nullopt;
  std::ifstream in(local, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is read. An oversized file then arrives at kMaxArchiveBytes + 1
  // bytes and ReadArchive refuses it, instead of accepting a truncated prefix.
  std::string bytes(kMaxArchiveBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ReadArchive(bytes);
}

// Keywords are compared byte for byte, so case matters. Only the first entry with the keyword is
// used: if its page is absent, later entries with the same keyword are not tried.
std::optional<std::string> PageOfKeyword(const Archive& archive, std::string_view keyword) {
  auto index = archive.find("index.txt");
  if (index == archive.end()) return std::nullopt;
  for (const auto& entry : ParseIndex(index->second))
    if (entry.keyword == keyword) {
      auto page = archive.find(entry.page);
      return page == archive.end() ? std::nullopt : std::optional<std::string>(page->second);
    }
  return std::nullopt;
}

}  // namespace help

// Every command of the library goes through Dispatch.
HHCTRL_API HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  return help::Dispatch(hwndCaller, pszFile, uCommand, dwData);
}

HHCTRL_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) help::instance = instance;
  return TRUE;
}
