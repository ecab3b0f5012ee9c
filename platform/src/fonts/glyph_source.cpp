// Font files and faces. Japanese faces keep their proportional ("Ｐ") or
// fixed pitch in the IPA fonts; Latin faces prefer the metric-compatible
// Liberation fonts and fall back to DejaVu.
#include "glyph_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace platform::fonts {
namespace {

// A case-sensitive substring test, which is why both "Mincho" and "MINCHO" are checked below.
bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Only ASCII A to Z are lowered; full-width and Japanese characters pass through unchanged.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// Latin families: the Liberation file stem and the DejaVu one, and how
// DejaVu names the slanted style.
struct LatinFamily {
  // Written in lower case because they are compared with Lower(face).
  const char16_t* names[4];
  const char* liberation;
  const char* dejavu;
  const char* dejavuSlant;
};
constexpr LatinFamily kLatin[] = {
    {{u"arial", u"helvetica", u"liberation sans", u"dejavu sans"}, "LiberationSans", "DejaVuSans", "Oblique"},
    {{u"courier new", u"courier", u"liberation mono", u"dejavu sans mono"}, "LiberationMono", "DejaVuSansMono", "Oblique"},
    {{u"times new roman", u"times", u"liberation serif", u"dejavu serif"}, "LiberationSerif", "DejaVuSerif", "Italic"},
};

// Tries the Liberation file in the exact style, then the styled DejaVu file, then plain DejaVu,
// which is reported as neither bold nor italic because that file is not the styled one.
FontFile LatinFile(const LatinFamily& family, bool bold, bool italic) {
  static const char* const kLiberationStyles[] = {"Regular", "Bold", "Italic", "BoldItalic"};
  std::string liberation = std::string("/usr/share/fonts/truetype/liberation/") + family.liberation + "-" +
                           kLiberationStyles[(bold ? 1 : 0) + (italic ? 2 : 0)] + ".ttf";
  if (Exists(liberation)) return {liberation, bold, italic};
  // Courier New in bold italic gives "BoldOblique", so DejaVuSansMono-BoldOblique.ttf; the regular
  // style gives an empty string, and the file name then has no dash.
  std::string style = std::string(bold ? "Bold" : "") + (italic ? family.dejavuSlant : "");
  std::string dejavu = std::string("/usr/share/fonts/truetype/dejavu/") + family.dejavu + (style.empty() ? "" : "-") + style + ".ttf";
  if (Exists(dejavu)) return {dejavu, bold, italic};
  return {std::string("/usr/share/fonts/truetype/dejavu/") + family.dejavu + ".ttf", false, false};
}

}  // namespace

std::mutex& Lock() {
  // Allocated once and never deleted, so it outlives static destructors.
  static auto* lock = new std::mutex;
  return *lock;
}

FontFile FontFileFor(std::u16string_view face, bool bold, bool italic) {
  std::u16string lower = Lower(face);
  // The whole lower-case name must match one entry: "Arial" matches, "Arial Black" does not.
  for (const LatinFamily& family : kLatin)
    if (std::find(std::begin(family.names), std::end(family.names), lower) != std::end(family.names))
      return LatinFile(family, bold, italic);
  bool mincho = Contains(face, u"明朝") || Contains(face, u"Mincho") || Contains(face, u"MINCHO");
  // Fixed pitch only for Gothic or Mincho names without a full-width Ｐ, an ASCII P or "UI": "MS
  // Gothic" gives ipag.ttf, "MS UI Gothic" gives ipagp.ttf, and a name with neither word gives
  // ipagp.ttf.
  bool fixed = (Contains(face, u"ゴシック") || Contains(face, u"Gothic") || mincho) && !Contains(face, u"Ｐ") &&
               !Contains(face, u"P") && !Contains(face, u"UI");
  const char* folder = mincho ? "/usr/share/fonts/opentype/ipafont-mincho/" : "/usr/share/fonts/opentype/ipafont-gothic/";
  const char* file = mincho ? (fixed ? "ipam.ttf" : "ipamp.ttf") : (fixed ? "ipag.ttf" : "ipagp.ttf");
  // IPA files are always reported as neither bold nor italic.
  return {std::string(folder) + file, false, false};
}

FT_Face Face(const std::string& path) {
  // Made on the first call; if initialising FreeType fails, null is stored and every later call
  // returns null.
  static FT_Library library = [] {
    FT_Library created = nullptr;
    return FT_Init_FreeType(&created) == 0 ? created : nullptr;
  }();
  // Never released; a file that fails to open is cached as null, so it is not opened again.
  static auto* faces = new std::map<std::string, FT_Face>;
  if (!library) return nullptr;
  auto found = faces->find(path);
  if (found != faces->end()) return found->second;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
  (*faces)[path] = face;
  return face;
}

}  // namespace platform::fonts
