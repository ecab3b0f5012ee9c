// The one glyph source of the platform: Windows face names mapped to the
// installed font files (IPA Gothic and Mincho for the Japanese faces,
// Liberation or DejaVu for the common Latin ones) and their FreeType faces,
// shared by window pictures and GDI text.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <string_view>

namespace platform::fonts {

// Held around every use of a face: FreeType faces are not thread-safe.
std::mutex& Lock();

struct FontFile {
  std::string path;
  bool bold = false;    // the file itself is the bold (or italic) style
  bool italic = false;
};
// The file standing for a face name in a weight and slant; faces the
// platform does not know are shown in IPA Gothic.
FontFile FontFileFor(std::u16string_view face, bool bold, bool italic);

// The face of a file, opened once; null when the file is missing. Call with
// Lock() held.
FT_Face Face(const std::string& path);

}  // namespace platform::fonts
