// Colour translation from every source depth, through XLATEOBJ and through
// DIB uploads (SetDIBitsToDevice and StretchDIBits) onto a 32-bit target.
#include <vector>

#include "gdi_canvas.h"
#include "platform/gdi.h"

namespace {

using gdi_test::Canvas;

TEST(EngineXlate, TranslatesIndexedAndDirectSourcesToMonochrome) {
  ULONG mono[2] = {0x000000, 0xFFFFFF};
  ULONG four[4] = {0x000000, 0xFFFFFF, 0xFF0000, 0xC0C0C0};
  HPALETTE destination = EngCreatePalette(PAL_INDEXED, 2, mono, 0, 0, 0);
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 4, four, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  // map lists source values and the monochrome index each one must become: dark colours give 0
  // (black) and light ones give 1 (white). For example, red 0xF800 in 5-6-5 becomes 0, and silver
  // entry 3 of the indexed palette becomes 1. With a null source palette, the 16 bpp case reads
  // 0x7FFF as white and 0x001F as dark.
  struct Case {
    HPALETTE source;
    ULONG format;
    std::vector<std::pair<ULONG, ULONG>> map;  // source value, destination index
  } cases[] = {{indexed, BMF_8BPP, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}},
               {fields, BMF_16BPP, {{0xFFFF, 1}, {0xF800, 0}, {0x0000, 0}}},
               {nullptr, BMF_16BPP, {{0x7FFF, 1}, {0x001F, 0}}},
               {nullptr, BMF_24BPP, {{0xFFFFFF, 1}, {0x000080, 0}, {0xE0E0E0, 1}}},
               {nullptr, BMF_32BPP, {{0x00FFFFFF, 1}, {0x00202020, 0}}},
               {nullptr, BMF_4BPP, {{15, 1}, {2, 0}}},
               {nullptr, BMF_1BPP, {{0, 0}, {1, 1}}}};
  for (const Case& c : cases) {
    XLATEOBJ* pxlo = platform::gdi::CreateXlate(c.source, c.format, destination, BMF_1BPP);
    ASSERT_NE(pxlo, nullptr);
    for (auto [from, to] : c.map) EXPECT_EQ(XLATEOBJ_iXlate(pxlo, from), to) << "format " << c.format << " value " << from;
    platform::gdi::DeleteXlate(pxlo);
  }

  XLATEOBJ* pxlo = platform::gdi::CreateXlate(indexed, BMF_8BPP, destination, BMF_1BPP);
  EXPECT_TRUE(pxlo->flXlate & XO_TABLE);
  // A count of 0 with a null buffer only asks for the size, here the four source entries.
  EXPECT_EQ(XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 0, nullptr), 4u);
  ULONG got[4] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 4, got), 4u);
  EXPECT_EQ(got[2], 0xFF0000u);
  // The destination palette has two entries, so only 2 are copied even though 4 are allowed.
  EXPECT_EQ(XLATEOBJ_cGetPalette(pxlo, XO_DESTPALETTE, 4, got), 2u);
  EXPECT_EQ(got[1], 0xFFFFFFu);
  SetLastError(gdi_test::kUnset);
  // 9 is not a palette type that XLATEOBJ_cGetPalette accepts.
  EXPECT_EQ(XLATEOBJ_cGetPalette(pxlo, 9, 4, got), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  platform::gdi::DeleteXlate(pxlo);
  XLATEOBJ* same = platform::gdi::CreateXlate(destination, BMF_1BPP, destination, BMF_1BPP);
  // The same palette and format on both sides make the translation trivial.
  EXPECT_TRUE(same->flXlate & XO_TRIVIAL);
  XLATEOBJ* bitfields = platform::gdi::CreateXlate(fields, BMF_16BPP, destination, BMF_1BPP);
  ULONG masks[3] = {};
  // XO_SRCBITFIELDS returns the source masks in the order red, green, blue, so the green mask
  // comes second.
  EXPECT_EQ(XLATEOBJ_cGetPalette(bitfields, XO_SRCBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[1], 0x07E0u);
  platform::gdi::DeleteXlate(same);
  platform::gdi::DeleteXlate(bitfields);
  for (HPALETTE palette : {destination, indexed, fields}) EngDeletePalette(palette);
}

// One DIB of two pixels per depth, and the colours they must become.
struct DibCase {
  WORD bpp;
  DWORD compression;
  // For BI_BITFIELDS the three DWORD masks are stored in the RGBQUAD slots and copied after the
  // header unchanged.
  std::vector<RGBQUAD> table;  // colour table, or the three masks as DWORDs
  std::vector<BYTE> row;       // one row, DWORD-padded
  ULONG first, second;         // 0xRRGGBB
};

std::vector<BYTE> Info(const DibCase& c, LONG height) {
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 4 * c.table.size());
  // biClrUsed counts the table only up to 8 bpp, so the BI_BITFIELDS masks are not taken for
  // colours. Each DIB is two pixels wide.
  BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 2, height, 1, c.bpp, c.compression, 0, 0, 0,
                             c.bpp <= 8 ? static_cast<DWORD>(c.table.size()) : 0, 0};
  std::memcpy(info.data(), &header, sizeof(header));
  if (!c.table.empty()) std::memcpy(info.data() + sizeof(header), c.table.data(), 4 * c.table.size());
  return info;
}

TEST(EngineXlate, DibsOfEveryDepthReachTheTargetInTheirColours) {
  RGBQUAD red = {0, 0, 255, 0}, blue = {255, 0, 0, 0}, green = {0, 255, 0, 0};
  std::vector<RGBQUAD> masks565(3);
  DWORD m[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(masks565.data(), m, sizeof(m));
  // Worked decodings: 0x40 at 1 bpp is indexes 0 and 1, red then blue; 0x12 at 4 bpp is indexes 1
  // and 2, blue then green. The 5-5-5 words 0x7C00 and 0x001F are red and blue. The 5-6-5 words
  // 0x07E0 and 0xF800 are green and red. 24-bit and 32-bit pixels are stored blue, green, red, so
  // 10 20 30 becomes 0x302010.
  DibCase cases[] = {
      {1, BI_RGB, {red, blue}, {0x40, 0, 0, 0}, 0xFF0000, 0x0000FF},
      {4, BI_RGB, {red, blue, green}, {0x12, 0, 0, 0}, 0x0000FF, 0x00FF00},
      {8, BI_RGB, {red, blue, green}, {2, 0, 0, 0}, 0x00FF00, 0xFF0000},
      {16, BI_RGB, {}, {0x00, 0x7C, 0x1F, 0x00}, 0xFF0000, 0x0000FF},
      {16, BI_BITFIELDS, masks565, {0xE0, 0x07, 0x00, 0xF8}, 0x00FF00, 0xFF0000},
      {24, BI_RGB, {}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0}, 0x302010, 0x605040},
      {32, BI_RGB, {}, {0x01, 0x02, 0x03, 0, 0xFF, 0xFE, 0xFD, 0}, 0x030201, 0xFDFEFF},
  };
  for (const DibCase& c : cases)
    for (bool stretch : {false, true}) {
      // The 4 x 1 target is cleared to 0 and the DIB goes to x 1..2, so pixels 0 and 3 staying 0
      // show that nothing was written outside the two pixels.
      Canvas canvas(4, 1, 32, 0);
      ASSERT_TRUE(canvas.ok());
      // Two rows, the wanted one first in memory: the bottom of a bottom-up DIB.
      std::vector<BYTE> bits = c.row;
      bits.resize(2 * c.row.size(), 0);
      std::vector<BYTE> info = Info(c, 2);
      const BITMAPINFO* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
      int lines = stretch ? StretchDIBits(canvas.dc(), 1, 0, 2, 1, 0, 0, 2, 1, bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY)
                          : SetDIBitsToDevice(canvas.dc(), 1, 0, 2, 1, 0, 0, 0, 2, bits.data(), bmi, DIB_RGB_COLORS);
      // SetDIBitsToDevice returns the scan lines it was given, 2, while StretchDIBits returns the
      // rows drawn, 1.
      EXPECT_EQ(lines, stretch ? 1 : 2) << c.bpp;
      EXPECT_EQ(canvas.Pixel(0, 0), 0u) << c.bpp;
      EXPECT_EQ(canvas.Pixel(1, 0), c.first) << c.bpp << " bpp, compression " << c.compression << (stretch ? " stretched" : "");
      EXPECT_EQ(canvas.Pixel(2, 0), c.second) << c.bpp << " bpp, compression " << c.compression << (stretch ? " stretched" : "");
      EXPECT_EQ(canvas.Pixel(3, 0), 0u) << c.bpp;
    }
}

TEST(EngineXlate, MalformedDibsAreRefused) {
  Canvas canvas(4, 4, 32);
  BYTE bits[64] = {};
  struct Case {
    const char* name;
    BITMAPINFOHEADER header;
  } cases[] = {{"short header", {20, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
               {"two planes", {sizeof(BITMAPINFOHEADER), 2, 2, 2, 24, BI_RGB, 0, 0, 0, 0, 0}},
               {"7 bits", {sizeof(BITMAPINFOHEADER), 2, 2, 1, 7, BI_RGB, 0, 0, 0, 0, 0}},
               {"compressed", {sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, 1, 0, 0, 0, 0, 0}},
               {"too many colours", {sizeof(BITMAPINFOHEADER), 2, 2, 1, 1, BI_RGB, 0, 0, 0, 3, 0}},
               {"no width", {sizeof(BITMAPINFOHEADER), 0, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    // Room for four colours after the header keeps any table read inside this struct.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[4];
    } info = {c.header, {}};
    SetLastError(gdi_test::kUnset);
    // Each header breaks one rule: a size below BITMAPINFOHEADER, 2 planes, a bit count of 7,
    // compression 1, 3 colours for a 1-bit DIB, or zero width; all give 0 lines and
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }
}

}  // namespace
