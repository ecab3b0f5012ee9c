// The help file as this viewer reads it: an archive of named files in a
// simple format of ours, written by the help file's build (standins/helpfile).
//
//   "KVHELP1\n", then for each file: its name, "\n", its size in decimal
//   bytes, "\n", the bytes, "\n".
//
// Names are at most 64 characters of letters, digits, '.', '_', '-' and '/';
// the whole archive is at most 4 MiB. Inside the archive:
//   help.txt   popup texts: a line ".topic N" starts topic N, the lines up to
//              the next ".topic" are its text; lines starting with ';' are
//              comments. UTF-8.
//   index.txt  the keyword index: "keyword<TAB>page" a line, ';' comments.
//   pages/...  the pages the index opens, plain UTF-8 text.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace help {

constexpr std::string_view kMagic = "KVHELP1\n";
constexpr size_t kMaxArchiveBytes = 4u << 20;
constexpr size_t kMaxNameLength = 64;

using Archive = std::map<std::string, std::string>;

bool ValidName(std::string_view name);
// The archive's bytes from its files; nullopt for an invalid name.
std::optional<std::string> WriteArchive(const Archive& files);
// The files of an archive; nullopt for anything damaged or too large.
std::optional<Archive> ReadArchive(std::string_view bytes);

// Popup topics by number from the text of help.txt.
std::map<uint32_t, std::string> ParseTopics(std::string_view text);
struct IndexEntry {
  std::string keyword;
  std::string page;
};
// Keyword index from the text of index.txt, in the file's order.
std::vector<IndexEntry> ParseIndex(std::string_view text);

}  // namespace help
