// Reading and writing the help archive and its topic and index texts.
#include "help_archive.h"

#include <charconv>

namespace help {
namespace {

// The lines of a text without their line ends; a last line without one counts.
std::vector<std::string_view> Lines(std::string_view text) {
  // Each line is cut at '\n' and loses one '\r' just before it. A trailing line end adds no empty
  // line, but a blank line in the middle stays. For example, "a\r\n\nb\n" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only trailing '\n' and ' ' are removed. Tabs stay, and a '\r' never reaches here because Lines
// already dropped it.
std::string TrimmedTopic(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool ValidName(std::string_view name) {
  // A leading '/' is refused, and so is any "..". This also refuses a harmless name such as
  // "a..b".
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '/' || name.find("..") != name.npos) return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-' || c == '/';
    if (!plain) return false;
  }
  return true;
}

// The map iterates in name order, so the same files always give the same bytes. The size limit is
// checked on the whole result, after every file has been appended.
std::optional<std::string> WriteArchive(const Archive& files) {
  std::string out(kMagic);
  for (const auto& [name, bytes] : files) {
    if (!ValidName(name)) return std::nullopt;
    // For example, {"help.txt": "hi"} gives "KVHELP1\nhelp.txt\n2\nhi\n".
    out += name + "\n" + std::to_string(bytes.size()) + "\n" + bytes + "\n";
  }
  if (out.size() > kMaxArchiveBytes) return std::nullopt;
  return out;
}

std::optional<Archive> ReadArchive(std::string_view bytes) {
  if (bytes.size() > kMaxArchiveBytes || !bytes.starts_with(kMagic)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  Archive files;
  while (!bytes.empty()) {
    size_t nameEnd = bytes.find('\n');
    if (nameEnd == std::string_view::npos) return std::nullopt;
    std::string_view name = bytes.substr(0, nameEnd);
    bytes.remove_prefix(nameEnd + 1);
    size_t sizeEnd = bytes.find('\n');
    // The size field must be 1 to 8 characters. The end check below then refuses anything but
    // digits in it, such as a sign or a trailing space.
    if (!ValidName(name) || sizeEnd == std::string_view::npos || sizeEnd == 0 || sizeEnd > 8) return std::nullopt;
    size_t size = 0;
    auto [end, error] = std::from_chars(bytes.data(), bytes.data() + sizeEnd, size);
    if (error != std::errc() || end != bytes.data() + sizeEnd) return std::nullopt;
    bytes.remove_prefix(sizeEnd + 1);
    // The byte after the file's bytes must exist and be '\n'. So an archive cut off inside a file,
    // or one with a wrong size, is refused.
    if (size >= bytes.size() || bytes[size] != '\n') return std::nullopt;
    // A name that appears twice makes the whole archive invalid.
    if (!files.emplace(std::string(name), std::string(bytes.substr(0, size))).second) return std::nullopt;
    bytes.remove_prefix(size + 1);
  }
  return files;
}

std::map<uint32_t, std::string> ParseTopics(std::string_view text) {
  std::map<uint32_t, std::string> topics;
  std::string* current = nullptr;
  for (std::string_view line : Lines(text)) {
    if (line.starts_with(';')) continue;
    if (line.starts_with(".topic ")) {
      std::string_view number = line.substr(7);
      uint32_t id = 0;
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
      current = error == std::errc() && end == number.data() + number.size() ? &topics[id] : nullptr;
      if (current) current->clear();
      continue;
    }
    if (current) *current += std::string(line) + "\n";
  }
  for (auto& [id, body] : topics) body = TrimmedTopic(body);
  return topics;
}

// Only the first tab splits a line, so the page may hold tabs. A line ending in a tab gives an
// empty page. Lines with no keyword or no tab are skipped.
std::vector<IndexEntry> ParseIndex(std::string_view text) {
  std::vector<IndexEntry> entries;
  for (std::string_view line : Lines(text)) {
    size_t tab = line.find('\t');
    if (line.empty() || line.starts_with(';') || tab == 0 || tab == std::string_view::npos) continue;
    entries.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return entries;
}

}  // namespace help
