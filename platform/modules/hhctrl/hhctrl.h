// The help viewer's parts: the help file behind a file reference, the topic
// popup and the index window.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "help_archive.h"

namespace help {

extern HINSTANCE instance;

// A file reference "path" or "path::/file" of a caller.
struct Reference {
  std::u16string path;   // the help file, as the caller names it
  std::string inner;     // the file inside it, empty when not named
};
Reference SplitReference(const std::u16string& reference);
// The help file's archive; nullopt when it is missing or damaged.
std::optional<Archive> LoadArchive(const std::u16string& path);

// The popup showing a topic's text under a control, closed by a click or a
// key; replaces a popup already shown.
HWND ShowPopup(HWND control, const std::u16string& text);
void ClosePopup();

// The index window of a help file (one a file, reused), with a keyword typed
// into its search field and the page of a found keyword shown; empty
// keyword: the index alone.
HWND ShowIndex(HWND owner, const std::u16string& path, Archive archive, const std::u16string& keyword);
// The page of a keyword of the index, or nothing.
std::optional<std::string> PageOfKeyword(const Archive& archive, std::string_view keyword);
// Closes every index window of the viewer.
void CloseIndexWindows();

}  // namespace help
