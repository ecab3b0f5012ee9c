// Drawing windows for a person to look at: the frame and caption of
// top-level windows and every control in the look of the system's classic
// theme, with texts in their dialog font, check marks, selections, focus
// and the disabled look. Output as PNG.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render.h"

namespace platform::user {
namespace {

// Colors are 0xRRGGBB, the same layout Canvas pixels use and that EncodePng splits into red, green
// and blue bytes.
constexpr uint32_t kFace = 0xF0F0F0, kWhite = 0xFFFFFF, kText = 0x000000, kGray = 0x6D6D6D, kBorder = 0x7A7A7A,
                   kLight = 0xADADAD, kButton = 0xE1E1E1, kDefault = 0x0078D7, kHighlight = 0x3399FF,
                   kCaption = 0xBFCDDB, kProgress = 0x06B025;
// kFrame is the border width on every side of a framed top-level window; kCaptionHeight is the
// title row below the top border. FrameOf, DrawWindow and HitPicture all lay out the non-client
// area from these two values.
constexpr int kFrame = 3, kCaptionHeight = 22;

// Falls back to DefaultFont both when the window has no font and when FontSpecOf cannot describe
// the one it has.
FontSpec FontOf(const WindowPtr& window) {
  FontSpec font;
  if (window->font && FontSpecOf(window->font, font)) return font;
  return DefaultFont();
}

RECT Offset(RECT rect, int dx, int dy) { return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy}; }

// A label with '&' marking the mnemonic, which is underlined.
int DrawLabel(Canvas& canvas, const FontSpec& font, int x, int y, const std::u16string& text, uint32_t color, bool prefix) {
  // Returns the drawn width in pixels, so callers can advance past the label. Each character is
  // drawn on its own so the mnemonic can be underlined at its exact place.
  if (!prefix) return DrawText(canvas, font, x, y, text, color);
  int start = x;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only an '&' with a character after it is a prefix. "&File" draws F underlined, then "ile".
    // "&&" draws a single '&' with no underline. A final lone '&' is drawn as itself.
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      int width = DrawText(canvas, font, x, y, std::u16string_view(&text[i], 1), color);
      if (text[i] != u'&') canvas.Line(x, y + LineHeight(font) - 1, x + width - 1, y + LineHeight(font) - 1, color);
      x += width;
      continue;
    }
    x += DrawText(canvas, font, x, y, std::u16string_view(&text[i], 1), color);
  }
  return x - start;
}

// Gives the text as it appears on screen, for measuring. "a&&b" becomes "a&b" and "&Open" becomes
// "Open", the same rules DrawLabel uses.
std::u16string StripPrefix(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Splits a text into the lines a static control shows in a width: at line
// feeds, then at spaces or, for Japanese text, between characters.
std::vector<std::u16string> Wrap(const std::u16string& text, const FontSpec& font, int width, bool wrap) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Uses <= so that an empty text still yields one empty line, and a text ending in a line feed
  // yields a trailing empty line.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string paragraph = text.substr(start, end - start);
    // Drops the carriage return of a CR-LF pair so it is neither measured nor drawn.
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    // Widths are measured without '&' markers, but the cut positions count in the raw string. The
    // size check stops a single character wider than the box from being split forever.
    while (wrap && TextWidthPixels(StripPrefix(paragraph), font) > width && paragraph.size() > 1) {
      size_t cut = paragraph.size() - 1;
      while (cut > 1 && TextWidthPixels(StripPrefix(paragraph.substr(0, cut)), font) > width) --cut;
      size_t space = paragraph.rfind(u' ', cut);
      // If the character at the cut is below U+0100, the break moves back to just after the last
      // space, so the word moves whole to the next line. At or above U+0100 the text breaks
      // between characters at the last cut that fits.
      if (space != std::u16string::npos && space > 0 && paragraph[cut] < 0x100) cut = space + 1;
      lines.push_back(paragraph.substr(0, cut));
      paragraph = paragraph.substr(cut);
    }
    lines.push_back(paragraph);
    start = end + 1;
  }
  return lines;
}

// Both Raised and Sunken are a flat fill with a one-pixel outline; only the border color tells
// them apart.
void Raised(Canvas& canvas, RECT r, uint32_t fill, uint32_t border) {
  canvas.Fill(r, fill);
  canvas.Frame(r, border);
}

void Sunken(Canvas& canvas, RECT r, uint32_t fill) {
  canvas.Fill(r, fill);
  canvas.Frame(r, kBorder);
}

void Triangle(Canvas& canvas, int cx, int cy, bool up, uint32_t color) {
  for (int row = 0; row < 4; ++row) {
    // Draws rows 1, 3, 5 and 7 pixels wide around (cx, cy). An up arrow widens downward from cy-2,
    // and a down arrow widens upward from cy+1.
    int y = up ? cy - 2 + row : cy + 1 - row;
    canvas.Line(cx - row, y, cx + row, y, color);
  }
}

// Draws a dotted outline by setting every second pixel along each edge, in text color.
void FocusRect(Canvas& canvas, RECT r) {
  for (int x = r.left; x < r.right; x += 2) canvas.Set(x, r.top, kText), canvas.Set(x, r.bottom - 1, kText);
  for (int y = r.top; y < r.bottom; y += 2) canvas.Set(r.left, y, kText), canvas.Set(r.right - 1, y, kText);
}

// An empty overlap collapses to zero width or height, never negative, so Fill's loops simply run
// zero times.
RECT Intersect(RECT a, RECT b) {
  RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (out.right < out.left) out.right = out.left;
  if (out.bottom < out.top) out.bottom = out.top;
  return out;
}

// Drawing inside a rectangle only, for as long as it lives.
struct ClipTo {
  Canvas& canvas;
  RECT saved;
  ClipTo(Canvas& c, RECT r) : canvas(c), saved(c.clip) { canvas.clip = Intersect(saved, r); }
  ~ClipTo() { canvas.clip = saved; }
};

// A vertical scroll bar: arrows at both ends, the thumb's size and place
// showing which part of the rows is in sight.
void DrawScrollBar(Canvas& canvas, RECT bar, int first, int visible, int total, bool enabled) {
  canvas.Fill(bar, kFace);
  // Each arrow box is square, unless the bar is shorter than two widths; then each arrow takes
  // half the height.
  int arrow = std::min<int>(bar.right - bar.left, (bar.bottom - bar.top) / 2);
  RECT up{bar.left, bar.top, bar.right, bar.top + arrow}, down{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  // Arrows are grayed when the bar is disabled or there is nothing to scroll.
  uint32_t ink = enabled && total > visible ? kText : kLight;
  Raised(canvas, up, kButton, kLight);
  Raised(canvas, down, kButton, kLight);
  Triangle(canvas, (bar.left + bar.right) / 2, (up.top + up.bottom) / 2, true, ink);
  Triangle(canvas, (bar.left + bar.right) / 2, (down.top + down.bottom) / 2, false, ink);
  int track = down.top - up.bottom;
  // Returns without a thumb when all rows fit or the track is under 6 pixels. ScrollBarHit keeps
  // the same rules, so clicks match what is drawn.
  if (total <= visible || track < 6) return;
  // Example: track 100, visible 10, total 40. The thumb is max(6, 25) = 25. With first = 15, the
  // top is up.bottom + 75 * 15 / 30 = up.bottom + 37.
  int thumb = std::max(6, track * visible / total);
  int top = up.bottom + (track - thumb) * std::clamp(first, 0, total - visible) / std::max(1, total - visible);
  canvas.Fill(RECT{bar.left + 1, top, bar.right - 1, top + thumb}, 0xC1C1C1);
}

// Icons: the images resources carry (PNG, or 32- and 24-bit bitmaps), and
// simple drawings for the system's own.
void DrawIcon(Canvas& canvas, HICON icon, RECT r) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  int system = 0;
  if (!icon || !IconImage(icon, data, size, system)) return;
  // An icon with no image data is one of the system's own. It is drawn as a filled circle whose
  // color and mark depend on the system id, with white text centered on it.
  if (!data) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, radius = std::min(r.right - r.left, r.bottom - r.top) / 2 - 1;
    uint32_t color = system == 32513 ? 0xE81123 : system == 32515 ? 0xFFB900 : 0x0063B1;
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x)
        if (x * x + y * y <= radius * radius) canvas.Set(cx + x, cy + y, color);
    FontSpec font{u"ＭＳ ゴシック", 14, FW_BOLD, false};
    const char16_t* mark = system == 32513 ? u"×" : system == 32514 ? u"?" : system == 32515 ? u"!" : u"i";
    int width = TextWidthPixels(mark, font);
    DrawText(canvas, font, cx - width / 2, cy - LineHeight(font) / 2, mark, kWhite);
    return;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  // PNG images are read through libpng's simplified API into BGRA memory order. On a little-endian
  // machine each uint32_t then holds 0xAARRGGBB, as the blend loop below expects.
  if (size > 8 && std::memcmp(data, "\x89PNG", 4) == 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    argb.resize(static_cast<size_t>(width) * height);
    if (!png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr)) return;
  } else if (size >= 40) {
    auto dword = [&](size_t at) { return static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24); };
    width = static_cast<int>(dword(4));
    height = static_cast<int>(dword(8)) / 2;
    int bits = data[14] | (data[15] << 8);
    if ((bits != 32 && bits != 24) || width <= 0 || height <= 0 || width > 256 || height > 256) return;
    // Rows are padded to a multiple of four bytes. Example: width 3 at 24 bits is 9 bytes, rounded
    // up to 12.
    size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) & ~static_cast<size_t>(3);
    // Rejects data too short for every row before any pixel is read.
    if (40 + stride * height > size) return;
    argb.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Bitmap rows are stored bottom-up, so row y of the picture is read from row height-1-y.
        // Bytes come in blue, green, red, then alpha order.
        const unsigned char* p = data + 40 + stride * (height - 1 - y) + x * (bits / 8);
        uint32_t alpha = bits == 32 ? p[3] : 255;
        argb[static_cast<size_t>(y) * width + x] = (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
      }
  }
  // Scales the image to the box by nearest neighbour. Example: a 32-pixel image in a 16-pixel box
  // takes every second pixel. A box smaller than the image drops pixels; a larger one repeats
  // them.
  int boxW = r.right - r.left, boxH = r.bottom - r.top;
  for (int y = 0; y < boxH; ++y)
    for (int x = 0; x < boxW; ++x) {
      if (!width) break;
      uint32_t pixel = argb[static_cast<size_t>(y * height / boxH) * width + x * width / boxW];
      canvas.Blend(r.left + x, r.top + y, static_cast<int>(pixel >> 24), pixel & 0xFFFFFF);
    }
}

// A GDI bitmap at its own size from the corner, clipped to the box; copied
// through a 32-bit section because a bitmap's own format may be any.
void DrawBitmap(Canvas& canvas, HBITMAP bitmap, RECT r) {
  BITMAP about{};
  // Returns without drawing for a null handle or when GetObjectW cannot describe it.
  if (!bitmap || !GetObjectW(bitmap, sizeof about, &about)) return;
  int width = std::min<int>(about.bmWidth, r.right - r.left), height = std::min<int>(about.bmHeight, r.bottom - r.top);
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  // A negative height asks for a top-down section, so row y of the copy is bits[y * width] onward.
  // The 32-bit BI_RGB layout holds one 0x00RRGGBB value per pixel.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, copy);
  // Copies only if every GDI step before it worked. The old objects are selected back and both DCs
  // deleted in any case, so no handle stays selected when the section is freed.
  bool copied = copy && bits && oldFrom && BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  // Alpha 255 makes Blend overwrite the pixel; the copy's unused top byte is masked off.
  if (copied)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        canvas.Blend(r.left + x, r.top + y, 255, static_cast<const uint32_t*>(bits)[y * width + x] & 0xFFFFFF);
  if (copy) DeleteObject(copy);
}

void DrawStatic(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled) {
  DWORD type = w->style & SS_TYPEMASK;
  FontSpec font = FontOf(w);
  switch (type) {
    // Image and shape types return at once and never draw the text. SS_ICON always draws into a
    // 32x32 box at the top left corner.
    case SS_ICON: DrawIcon(canvas, w->icon, RECT{r.left, r.top, r.left + 32, r.top + 32}); return;
    case SS_BITMAP: DrawBitmap(canvas, w->bitmap, r); return;
    case SS_BLACKRECT: canvas.Fill(r, kText); return;
    case SS_GRAYRECT: canvas.Fill(r, kLight); return;
    case SS_WHITERECT: canvas.Fill(r, kWhite); return;
    case SS_BLACKFRAME: canvas.Frame(r, kText); return;
    case SS_GRAYFRAME:
    case SS_ETCHEDFRAME: canvas.Frame(r, kLight); return;
    case SS_WHITEFRAME: canvas.Frame(r, kWhite); return;
    case SS_ETCHEDHORZ: canvas.Line(r.left, r.top, r.right - 1, r.top, kLight); return;
    case SS_ETCHEDVERT: canvas.Line(r.left, r.top, r.left, r.bottom - 1, kLight); return;
  }
  if (w->style & SS_SUNKEN) canvas.Frame(r, kBorder);
  bool prefix = !(w->style & SS_NOPREFIX);
  // Only SS_LEFT, SS_CENTER and SS_RIGHT wrap at the width; other text types break only at line
  // feeds.
  bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
  int y = r.top;
  for (const auto& line : Wrap(w->text, font, r.right - r.left, wrap)) {
    // Alignment uses the width without '&' markers when prefixes are on, since those markers are
    // not drawn.
    int width = TextWidthPixels(prefix ? StripPrefix(line) : line, font);
    // Centered text starts at half the spare width; right-aligned text ends at r.right. A line
    // wider than the box gets a start left of r.left and is cut by the clip.
    int x = type == SS_CENTER ? r.left + (r.right - r.left - width) / 2 : type == SS_RIGHT ? r.right - width : r.left;
    DrawLabel(canvas, font, x, y, line, enabled ? kText : kGray, prefix);
    y += LineHeight(font);
  }
}

void DrawButton(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled, bool focused) {
  DWORD type = w->style & BS_TYPEMASK;
  FontSpec font = FontOf(w);
  uint32_t color = enabled ? kText : kGray;
  int textWidth = TextWidthPixels(StripPrefix(w->text), font), lineHeight = LineHeight(font);
  int midY = (r.top + r.bottom) / 2;
  // The group frame starts half a line down so the caption sits across its top edge. The caption
  // box is cleared to kFace, 2 pixels wider on each side than the text, to break the line behind
  // it.
  if (type == BS_GROUPBOX) {
    canvas.Frame(RECT{r.left, r.top + lineHeight / 2, r.right, r.bottom}, kLight);
    if (!w->text.empty()) {
      canvas.Fill(RECT{r.left + 6, r.top, r.left + 10 + textWidth, r.top + lineHeight}, kFace);
      DrawLabel(canvas, font, r.left + 8, r.top, w->text, color, true);
    }
    return;
  }
  // A label of several lines: at line feeds and, with BS_MULTILINE, where
  // it meets the edge.
  bool multiline = (w->style & BS_MULTILINE) != 0;
  // Centers the lines as a block on midY. Without BS_MULTILINE the whole text is one line and is
  // never wrapped.
  auto drawLines = [&](int left, int width, bool center) {
    std::vector<std::u16string> lines = Wrap(w->text, font, width, multiline);
    if (!multiline) lines = {w->text};
    int y = midY - static_cast<int>(lines.size()) * lineHeight / 2;
    for (const auto& line : lines) {
      int x = center ? left + (width - TextWidthPixels(StripPrefix(line), font)) / 2 : left;
      DrawLabel(canvas, font, x, y, line, color, true);
      y += lineHeight;
    }
  };
  // BS_PUSHLIKE turns check boxes and radio buttons into push buttons. A checked one is then drawn
  // pressed, the same as a button held down.
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (w->style & BS_PUSHLIKE)) {
    // Only an enabled default button gets the blue double border; a disabled one falls back to the
    // gray outline.
    bool isDefault = type == BS_DEFPUSHBUTTON && enabled;
    Raised(canvas, r, w->pushed || w->check ? 0xCCE4F7 : kButton, isDefault ? kDefault : enabled ? kLight : 0xBFBFBF);
    if (isDefault) canvas.Frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDefault);
    drawLines(r.left + 3, r.right - r.left - 6, true);
    if (focused) FocusRect(canvas, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    return;
  }
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  bool leftText = (w->style & BS_LEFTTEXT) != 0;
  // BS_LEFTTEXT puts the 13-pixel box at the right edge and the text on its left.
  int boxX = leftText ? r.right - 13 : r.left;
  RECT box{boxX, midY - 6, boxX + 13, midY + 7};
  if (radio) {
    for (int y = -6; y <= 6; ++y)
      for (int x = -6; x <= 6; ++x) {
        int d = x * x + y * y;
        // Uses squared distance from the center. 26 to 36 is the ring, inside it is white, and up
        // to 8 is the check dot. Any nonzero check value shows the dot.
        if (d <= 36) canvas.Set(box.left + 6 + x, box.top + 6 + y, d >= 26 ? (enabled ? 0x333333 : kLight) : kWhite);
        if (w->check && d <= 8) canvas.Set(box.left + 6 + x, box.top + 6 + y, color);
      }
  } else {
    Sunken(canvas, box, enabled ? kWhite : kFace);
    if (w->check == BST_CHECKED) {
      // Draws the two strokes twice, one pixel apart vertically, to make the check mark two pixels
      // thick.
      for (int i = 0; i < 2; ++i) {
        canvas.Line(box.left + 3, box.top + 6 + i, box.left + 5, box.top + 8 + i, color);
        canvas.Line(box.left + 5, box.top + 8 + i, box.left + 9, box.top + 4 + i, color);
      }
    } else if (w->check == BST_INDETERMINATE) {
      canvas.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, color);
    }
  }
  int x = leftText ? r.left : r.left + 17;
  drawLines(x, leftText ? r.right - 17 - r.left : r.right - x, false);
  // The focus outline is sized to the unwrapped text width, centered on midY, whatever the number
  // of lines drawn.
  if (focused) FocusRect(canvas, RECT{x - 1, midY - lineHeight / 2 - 1, x + textWidth + 1, midY + lineHeight / 2 + 1});
}

void DrawEdit(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled, bool focused) {
  bool readOnly = (w->style & ES_READONLY) != 0;
  Sunken(canvas, r, enabled && !readOnly ? kWhite : kFace);
  FontSpec font = FontOf(w);
  // With a password character every code unit is replaced by it, so selection and caret offsets
  // still index the same positions.
  std::u16string shown = w->passwordChar ? std::u16string(w->text.size(), w->passwordChar) : w->text;
  int lineHeight = LineHeight(font);
  // Selection ends may come in either order and may lie past the text; they are sorted and
  // clamped. The caret sits at selEnd, the end that moves.
  size_t selStart = std::min<size_t>(std::min(w->selStart, w->selEnd), shown.size());
  size_t selEnd = std::min<size_t>(std::max(w->selStart, w->selEnd), shown.size());
  size_t caret = std::min<size_t>(w->selEnd, shown.size());
  bool multiline = (w->style & ES_MULTILINE) != 0;
  RECT text{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // A single-line edit is one line spanning all of the shown text.
  std::vector<EditLine> lines = multiline ? EditLines(w) : std::vector<EditLine>{{0, shown.size()}};
  if (multiline && (w->style & WS_VSCROLL)) {
    text.right -= kScrollBarWidth;
    DrawScrollBar(canvas, RECT{text.right, r.top + 1, r.right - 1, r.bottom - 1}, w->topIndex, VisibleRows(w),
                  static_cast<int>(lines.size()), enabled);
  }
  ClipTo inside(canvas, text);
  int x = text.left + 2;
  // A single line scrolls sideways to keep the caret in sight.
  if (!multiline) x -= std::max(0, TextWidthPixels(shown.substr(0, caret), font) - (text.right - text.left - 6));
  int y = multiline ? text.top + 1 : (r.top + r.bottom - lineHeight) / 2;
  for (size_t i = multiline ? static_cast<size_t>(std::max(0, w->topIndex)) : 0; i < lines.size() && y < text.bottom;
       ++i, y += lineHeight) {
    std::u16string_view line = std::u16string_view(shown).substr(lines[i].start, lines[i].end - lines[i].start);
    DrawText(canvas, font, x, y, line, enabled ? kText : kGray);
    // Clamps the selection to this line. A selection spanning lines highlights only this line's
    // share of it.
    size_t from = std::clamp(selStart, lines[i].start, lines[i].end), to = std::clamp(selEnd, lines[i].start, lines[i].end);
    if (focused && from < to) {
      int before = TextWidthPixels(std::u16string(line.substr(0, from - lines[i].start)), font);
      std::u16string_view part = line.substr(from - lines[i].start, to - from);
      int width = TextWidthPixels(std::u16string(part), font);
      canvas.Fill(RECT{x + before, y, x + before + width, y + lineHeight}, kHighlight);
      DrawText(canvas, font, x + before, y, part, kWhite);
    }
    // On a line break the caret belongs to the line that starts there, except after the last line.
    // So one position is never drawn twice.
    bool caretHere = caret >= lines[i].start && caret <= lines[i].end && (i + 1 == lines.size() || caret < lines[i + 1].start);
    // The caret is drawn only when nothing is selected.
    if (focused && selStart == selEnd && caretHere) {
      int at = x + TextWidthPixels(std::u16string(line.substr(0, caret - lines[i].start)), font);
      canvas.Line(at, y, at, y + lineHeight - 1, kText);
    }
  }
}

// The rows of a list from its first row in sight, with the selection.
void DrawRows(Canvas& canvas, const WindowPtr& w, RECT area, bool enabled, bool focused) {
  FontSpec font = FontOf(w);
  int rowHeight = RowHeight(w);
  ClipTo inside(canvas, area);
  int y = area.top;
  for (size_t i = static_cast<size_t>(std::max(0, w->topIndex)); i < w->items.size() && y < area.bottom; ++i, y += rowHeight) {
    // The current row is drawn selected as well as every row flagged selected. Without focus the
    // highlight is gray and the text keeps its normal color.
    bool selected = w->items[i].selected || static_cast<int>(i) == w->current;
    if (selected) canvas.Fill(RECT{area.left, y, area.right, y + rowHeight}, focused ? kHighlight : 0xCDCDCD);
    DrawText(canvas, font, area.left + 2, y, w->items[i].text, selected && focused ? kWhite : enabled ? kText : kGray);
  }
}

void DrawList(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled, bool focused) {
  FontSpec font = FontOf(w);
  // A combo box draws only its field here; its list is drawn by DrawDroppedList after all other
  // windows.
  if (w->cls->builtin == Builtin::ComboBox) {
    RECT field = Offset(ComboFieldRect(w), r.left, r.top);
    Sunken(canvas, field, enabled ? kWhite : kFace);
    RECT arrow{field.right - 17, field.top + 1, field.right - 1, field.bottom - 1};
    canvas.Fill(arrow, w->dropped ? 0xCCE4F7 : kButton);
    Triangle(canvas, (arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2, false, enabled ? kText : kGray);
    RECT text{field.left + 2, field.top + 2, arrow.left - 1, field.bottom - 2};
    ClipTo inside(canvas, text);
    int y = (text.top + text.bottom - LineHeight(font)) / 2;
    // A focused drop-down list with its list closed shows the whole field highlighted.
    if (focused && !w->dropped && (w->style & 0x3) == CBS_DROPDOWNLIST) {
      canvas.Fill(text, kHighlight);
      DrawText(canvas, font, text.left + 1, y, w->text, kWhite);
    } else {
      DrawText(canvas, font, text.left + 1, y, w->text, enabled ? kText : kGray);
    }
    return;
  }
  Sunken(canvas, r, enabled ? kWhite : kFace);
  RECT rows{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  int total = static_cast<int>(w->items.size()), visible = VisibleRows(w);
  // The bar appears when rows overflow, or always with LBS_DISABLENOSCROLL. DrawScrollBar then
  // grays it if nothing can scroll.
  if ((w->style & WS_VSCROLL) && (total > visible || (w->style & LBS_DISABLENOSCROLL))) {
    rows.right -= kScrollBarWidth;
    DrawScrollBar(canvas, RECT{rows.right, rows.top, r.right - 1, rows.bottom}, w->topIndex, visible, total, enabled);
  }
  DrawRows(canvas, w, rows, enabled, focused);
}

// The list of a dropped combo box lies over whatever is below it, as the
// pop-up window it is.
void DrawDroppedList(Canvas& canvas, const WindowPtr& w, RECT r) {
  // ComboListRect is relative to the control; r gives the control's place on the canvas.
  RECT list = Offset(ComboListRect(w), r.left, r.top);
  ClipTo inside(canvas, list);
  canvas.Fill(list, kWhite);
  canvas.Frame(list, kText);
  RECT rows{list.left + 1, list.top + 1, list.right - 1, list.bottom - 1};
  int total = static_cast<int>(w->items.size()), visible = VisibleRows(w);
  if (total > visible) {
    rows.right -= kScrollBarWidth;
    DrawScrollBar(canvas, RECT{rows.right, rows.top, list.right - 1, rows.bottom}, w->topIndex, visible, total, true);
  }
  // The list is always drawn enabled and focused, so its current row shows in the focused
  // highlight.
  DrawRows(canvas, w, rows, true, true);
}

void DrawTab(Canvas& canvas, const WindowPtr& w, RECT r) {
  FontSpec font = FontOf(w);
  std::vector<RECT> items = TabItemRects(w);
  // Must match the tab height in TabItemRects, whose rectangles are relative to the control's top
  // left.
  int tabHeight = LineHeight(font) + 6;
  canvas.Fill(RECT{r.left, r.top + tabHeight, r.right, r.bottom}, kWhite);
  canvas.Frame(RECT{r.left, r.top + tabHeight - 1, r.right, r.bottom}, kLight);
  for (size_t i = 0; i < items.size(); ++i) {
    int x = r.left + items[i].left, width = items[i].right - items[i].left;
    bool selected = static_cast<int>(i) == w->current;
    // The selected tab grows 2 pixels on each side and reaches the top. Its bottom reaches
    // tabHeight, covering the body's top border beneath it so tab and body join. Other tabs start
    // 2 pixels down and stop 1 pixel short.
    RECT tab{x - (selected ? 2 : 0), r.top + (selected ? 0 : 2), x + width + (selected ? 2 : 0), r.top + tabHeight + (selected ? 0 : -1)};
    canvas.Fill(tab, selected ? kWhite : kButton);
    canvas.Line(tab.left, tab.top, tab.right - 1, tab.top, kLight);
    canvas.Line(tab.left, tab.top, tab.left, tab.bottom - 1, kLight);
    canvas.Line(tab.right - 1, tab.top, tab.right - 1, tab.bottom - 1, kLight);
    DrawLabel(canvas, font, x + 6, r.top + 4, w->items[i].text, kText, true);
  }
}

// What a window drew itself through its device context.
void DrawPainted(Canvas& canvas, const WindowPtr& w, int left, int top) {
  if (w->painted.empty() || w->paintedWidth <= 0) return;
  // paintedWidth is the row length of the stored pixels; any partial last row is ignored. Pixels
  // are set, not blended.
  int height = static_cast<int>(w->painted.size()) / w->paintedWidth;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < w->paintedWidth; ++x) canvas.Set(left + x, top + y, w->painted[static_cast<size_t>(y) * w->paintedWidth + x]);
}

void DrawPlaceholder(Canvas& canvas, const WindowPtr& w, RECT r) {
  for (int x = r.left; x < r.right; x += 2) canvas.Set(x, r.top, kGray), canvas.Set(x, r.bottom - 1, kGray);
  for (int y = r.top; y < r.bottom; y += 2) canvas.Set(r.left, y, kGray), canvas.Set(r.right - 1, y, kGray);
  DrawText(canvas, FontOf(w), r.left + 3, r.top + 2, w->placeholderFor, kGray);
}

// Draws a child and its children inside its rectangle; dropped combo boxes
// are kept for the end, to lie over the rest.
void DrawChild(Canvas& canvas, HWND hwnd, int dx, int dy, HWND focus, std::vector<std::pair<WindowPtr, RECT>>& dropped) {
  WindowPtr w = Find(hwnd);
  // A hidden window also hides all its children, because the return comes before they are drawn.
  if (!w || !(w->style & WS_VISIBLE)) return;
  RECT r = Offset(w->rect, dx, dy);
  // Clips to the child's rectangle so neither it nor its own children draw outside it.
  ClipTo inside(canvas, r);
  // A control looks disabled when it or its top-level window is disabled.
  bool enabled = IsWindowEnabled(hwnd) && IsWindowEnabled(Root(hwnd));
  bool focused = focus == hwnd;
  switch (w->cls->builtin) {
    case Builtin::Static: DrawStatic(canvas, w, r, enabled); break;
    case Builtin::Button: DrawButton(canvas, w, r, enabled, focused); break;
    case Builtin::Edit: DrawEdit(canvas, w, r, enabled, focused); break;
    case Builtin::ListBox:
    case Builtin::ComboBox:
      DrawList(canvas, w, r, enabled, focused);
      if (w->dropped) dropped.emplace_back(w, r);
      break;
    case Builtin::Tab: DrawTab(canvas, w, r); break;
    case Builtin::UpDown: {
      int mid = (r.top + r.bottom) / 2;
      RECT up{r.left, r.top, r.right, mid}, down{r.left, mid, r.right, r.bottom};
      Raised(canvas, up, kButton, kLight);
      Raised(canvas, down, kButton, kLight);
      Triangle(canvas, (r.left + r.right) / 2, (up.top + up.bottom) / 2, true, enabled ? kText : kGray);
      Triangle(canvas, (r.left + r.right) / 2, (down.top + down.bottom) / 2, false, enabled ? kText : kGray);
      break;
    }
    case Builtin::Progress: {
      Sunken(canvas, r, 0xE6E6E6);
      int span = std::max(1, w->high - w->low);
      int filled = (r.right - r.left - 2) * std::clamp(w->position - w->low, 0, span) / span;
      canvas.Fill(RECT{r.left + 1, r.top + 1, r.left + 1 + filled, r.bottom - 1}, kProgress);
      break;
    }
    case Builtin::Placeholder: DrawPlaceholder(canvas, w, r); break;
    case Builtin::Dialog: canvas.Fill(r, kFace); break;
    case Builtin::None:
      if (w->style & WS_BORDER) canvas.Frame(r, kBorder);
      break;
  }
  // What the window painted itself goes over the built-in drawing, and its children go over both.
  DrawPainted(canvas, w, r.left, r.top);
  std::vector<HWND> children = Children(hwnd);
  // Walks Children's list from the end, so the first entry is drawn last and lies on top. Each
  // child's rect is relative to this window, so r's corner is its offset.
  for (auto it = children.rbegin(); it != children.rend(); ++it) DrawChild(canvas, *it, r.left, r.top, focus, dropped);
}

// The menu bar: the titles of the top level, grayed when disabled.
std::u16string MenuTitle(HMENU menu, int index) {
  // The buffer starts zeroed, so a failed lookup gives an empty title. Titles longer than the
  // buffer are cut.
  WCHAR title[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(index), title, 128, MF_BYPOSITION);
  return title;
}

void DrawBar(Canvas& canvas, HMENU menu, RECT bar) {
  canvas.Fill(bar, kWhite);
  canvas.Line(bar.left, bar.bottom - 1, bar.right - 1, bar.bottom - 1, kFace);
  FontSpec font = DefaultFont();
  // Titles are centered vertically in the bar and placed by BarTitleOffset, which hit testing can
  // share.
  int y = bar.top + (bar.bottom - bar.top - LineHeight(font)) / 2;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    DrawLabel(canvas, font, bar.left + BarTitleOffset(menu, i) + 6, y, MenuTitle(menu, i),
              (state & (MF_GRAYED | MF_DISABLED)) ? kGray : kText, true);
  }
}

// An open pop-up menu: its items, the one the keyboard is on highlighted.
void DrawPopupMenu(Canvas& canvas, const TrackedMenuView& menu, POINT at) {
  FontSpec font = DefaultFont();
  // Each text row is 6 pixels taller than a line and each separator is 7. The width is at least
  // 60, or the widest text plus 48 for the check column and margins.
  int rowHeight = LineHeight(font) + 6, width = 60, height = 4;
  for (const auto& [flags, text] : menu.items) {
    width = std::max(width, TextWidthPixels(StripPrefix(text), font) + 48);
    height += (flags & MF_SEPARATOR) ? 7 : rowHeight;
  }
  RECT box{at.x, at.y, at.x + width, at.y + height};
  canvas.Fill(box, kWhite);
  canvas.Frame(box, kBorder);
  int y = box.top + 2;
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const auto& [flags, text] = menu.items[i];
    if (flags & MF_SEPARATOR) {
      canvas.Line(box.left + 4, y + 3, box.right - 5, y + 3, kLight);
      y += 7;
      continue;
    }
    bool highlighted = static_cast<int>(i) == menu.highlighted;
    if (highlighted) canvas.Fill(RECT{box.left + 2, y, box.right - 2, y + rowHeight}, 0xCCE8FF);
    if (flags & MF_CHECKED) DrawText(canvas, font, box.left + 8, y + 3, u"✓", kText);
    DrawLabel(canvas, font, box.left + 28, y + 3, text, (flags & (MF_GRAYED | MF_DISABLED)) ? kGray : kText, true);
    y += rowHeight;
  }
}

// Non-client layout of a window: which parts it has, the side border width, and the offset from
// the picture's top to the client area.
struct Frame {
  bool frame, caption, menu;
  int left, top;
};

Frame FrameOf(const WindowPtr& w) {
  Frame f{};
  // Only top-level windows get a frame, caption or menu bar; children draw with none. The caption
  // needs both WS_CAPTION bits, while any one bit gives a frame.
  f.frame = !w->parent && (w->style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME));
  f.caption = !w->parent && (w->style & WS_CAPTION) == WS_CAPTION;
  f.menu = !w->parent && w->menu && MenuOf(w->menu);
  f.left = f.frame ? kFrame : 0;
  // Example: a framed captioned window with a menu has top = 3 + 22 + kMenuBarHeight, and left = 3
  // on each side and at the bottom.
  f.top = f.left + (f.caption ? kCaptionHeight : 0) + (f.menu ? kMenuBarHeight : 0);
  return f;
}

}  // namespace

// Tabs sit side by side from x = 2, each its text width plus 12. The rectangles are relative to
// the control, which DrawTab offsets by r.
std::vector<RECT> TabItemRects(const WindowPtr& w) {
  FontSpec font = FontOf(w);
  int tabHeight = LineHeight(font) + 6;
  std::vector<RECT> rects;
  int x = 2;
  for (const ListItem& item : w->items) {
    int width = TextWidthPixels(StripPrefix(item.text), font) + 12;
    rects.push_back(RECT{x, 0, x + width, tabHeight});
    x += width;
  }
  return rects;
}

// A size below 1 becomes 1, so pixels is never empty. The clip starts as the whole canvas.
Canvas::Canvas(int w, int h, uint32_t background)
    : width(std::max(w, 1)), height(std::max(h, 1)), pixels(static_cast<size_t>(width) * height, background),
      clip{0, 0, width, height} {}

void Canvas::Fill(RECT r, uint32_t color) {
  // Clips the rectangle before writing, so pixels are indexed only inside the clip.
  r = Intersect(r, clip);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) pixels[static_cast<size_t>(y) * width + x] = color;
}

// Draws the outline inside r: right and bottom lines run at right-1 and bottom-1.
void Canvas::Frame(RECT r, uint32_t color) {
  Line(r.left, r.top, r.right - 1, r.top, color);
  Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, color);
  Line(r.left, r.top, r.left, r.bottom - 1, color);
  Line(r.right - 1, r.top, r.right - 1, r.bottom - 1, color);
}

// Steps from one end to the other, moving x, y or both as the running error calls for, and
// includes both end points. Each pixel goes through Set.
void Canvas::Line(int x0, int y0, int x1, int y1, uint32_t color) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
  while (true) {
    Set(x0, y0, color);
    if (x0 == x1 && y0 == y1) break;
    int twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

void Canvas::Blend(int x, int y, int alpha, uint32_t color) {
  // Ignores points outside the clip and does nothing at alpha 0 or below.
  if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom || alpha <= 0) return;
  uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
  auto mix = [&](int shift) {
    int a = (pixel >> shift) & 0xFF, b = (color >> shift) & 0xFF;
    // Mixes each channel linearly. Example: a channel at 0 blended with 255 at alpha 128 gives 255
    // * 128 / 255 = 128.
    return static_cast<uint32_t>((a * (255 - alpha) + b * alpha) / 255) << shift;
  };
  // The result keeps no alpha byte; canvas pixels are plain 0xRRGGBB.
  pixel = mix(16) | mix(8) | mix(0);
}

// Classifies a point in picture coordinates, the same layout DrawWindow draws. Apart from an early
// HTNOWHERE, it rewrites point into client coordinates, even when the point falls on the frame.
LRESULT HitPicture(HWND hwnd, POINT& point) {
  WindowPtr w = Find(hwnd);
  if (!w) return HTNOWHERE;
  // Find runs before the model lock is taken; FrameOf and the rect are read under it.
  std::lock_guard guard(ModelLock());
  Frame f = FrameOf(w);
  bool caption = f.caption;
  int left = f.left, top = f.top;
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  int x = point.x, y = point.y;
  if (x < 0 || y < 0 || x >= width + 2 * left || y >= height + top + left) return HTNOWHERE;
  point = POINT{x - left, y - top};
  if (x >= left && x < left + width && y >= top && y < top + height) return HTCLIENT;
  bool onCaptionRow = caption && y >= kFrame && y < kFrame + kCaptionHeight;
  // Same close box place as DrawWindow: 30 pixels in from the right border, 28 wide.
  int closeLeft = width + 2 * left - kFrame - 30;
  if (onCaptionRow && (w->style & WS_SYSMENU) && x >= closeLeft && x < closeLeft + 28) return HTCLOSE;
  if (onCaptionRow && (w->exStyle & WS_EX_CONTEXTHELP) && x >= closeLeft - 30 && x < closeLeft - 2) return HTHELP;
  return onCaptionRow ? HTCAPTION : HTBORDER;
}

Canvas DrawWindow(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  // An unknown window gives a 1x1 white picture, not an error.
  if (!w) return Canvas(1, 1, kWhite);
  // The queue first, then the model: the lock order of window.h.
  HWND focus = nullptr, activeWindow = nullptr;
  // Reads focus and the active window under the queue's lock and lets that lock go before taking
  // the model lock.
  if (auto queue = QueueOf(w->thread, false)) {
    std::lock_guard guard(queue->lock);
    focus = queue->focus;
    activeWindow = queue->active;
  }
  std::lock_guard guard(ModelLock());
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  Frame f = FrameOf(w);
  int left = f.left, top = f.top;
  // The picture is the client area with borders on the left, right and bottom and the caption and
  // menu bar above.
  Canvas canvas(width + 2 * left, height + top + left, kFace);
  if (f.frame) {
    // The whole picture is first filled with the caption color; the client fill below covers all
    // but the frame and caption.
    canvas.Fill(RECT{0, 0, canvas.width, canvas.height}, kCaption);
    canvas.Frame(RECT{0, 0, canvas.width, canvas.height}, kBorder);
  }
  if (f.caption) {
    FontSpec font = DefaultFont();
    bool active = activeWindow == hwnd;
    DrawText(canvas, font, kFrame + 6, kFrame + (kCaptionHeight - LineHeight(font)) / 2, w->text, active ? kText : kGray);
    int x = canvas.width - kFrame - 30;
    if (w->style & WS_SYSMENU) {
      RECT close{x, kFrame + 2, x + 28, kFrame + kCaptionHeight - 3};
      canvas.Fill(close, 0xC75050);
      int cx = (close.left + close.right) / 2, cy = (close.top + close.bottom) / 2;
      for (int i = -4; i <= 4; ++i) canvas.Set(cx + i, cy + i, kWhite), canvas.Set(cx + i, cy - i, kWhite);
      // With a close box the help box moves one slot, 30 pixels, to its left.
      x -= 30;
    }
    if (w->exStyle & WS_EX_CONTEXTHELP) {
      RECT help{x, kFrame + 2, x + 28, kFrame + kCaptionHeight - 3};
      Raised(canvas, help, kButton, kLight);
      DrawText(canvas, font, x + 10, help.top + 2, u"?", kText);
    }
  }
  if (f.menu) DrawBar(canvas, w->menu, RECT{left, top - kMenuBarHeight, left + width, top});
  // Dialogs and built-in controls get the dialog face color; plain windows get white.
  uint32_t background = w->dialog.isDialog || w->cls->builtin != Builtin::None ? kFace : kWhite;
  canvas.Fill(RECT{left, top, left + width, top + height}, background);
  ClipTo client(canvas, RECT{left, top, left + width, top + height});
  // A child's painting is drawn by DrawChild instead, so it is not drawn twice.
  if (!w->parent) DrawPainted(canvas, w, left, top);
  std::vector<std::pair<WindowPtr, RECT>> dropped;
  if (w->parent) {
    // A child window is drawn alone. Its rect offsets cancel its position, so it lands at the
    // picture's origin, since FrameOf gives it no frame.
    DrawChild(canvas, hwnd, -w->rect.left, -w->rect.top, focus, dropped);
  } else {
    std::vector<HWND> children = Children(hwnd);
    for (auto it = children.rbegin(); it != children.rend(); ++it) DrawChild(canvas, *it, left, top, focus, dropped);
  }
  // Drawn after every child so open combo lists cover sibling controls. They are still clipped to
  // the client area.
  for (const auto& [combo, rect] : dropped) DrawDroppedList(canvas, combo, rect);
  TrackedMenuView menu;
  if (!w->parent && TrackedMenuOver(hwnd, menu)) {
    canvas.clip = RECT{0, 0, canvas.width, canvas.height};  // a pop-up lies over frame and all
    // The menu's position is converted from its screen position into picture coordinates through
    // the window's rect and the client offset.
    POINT at{menu.at.x - w->rect.left + left, menu.at.y - w->rect.top + top};
    DrawPopupMenu(canvas, menu, at);
  }
  return canvas;
}

int BarTitleOffset(HMENU bar, int index) {
  int x = 2;
  // Each earlier title adds its width without '&' markers plus 12. Titles are fetched again on
  // every call.
  for (int i = 0; i < index; ++i) x += TextWidthPixels(StripPrefix(MenuTitle(bar, i)), DefaultFont()) + 12;
  return x;
}

// Rebuilds DrawScrollBar's geometry to map a y inside bar to an action. The arrows scroll one row
// and the track above or below the thumb scrolls a page. The thumb itself, or a bar with nothing
// to scroll, gives SB_ENDSCROLL.
int ScrollBarHit(RECT bar, int y, int first, int visible, int total) {
  int arrow = std::min<int>(bar.right - bar.left, (bar.bottom - bar.top) / 2);
  if (y < bar.top + arrow) return SB_LINEUP;
  if (y >= bar.bottom - arrow) return SB_LINEDOWN;
  int track = bar.bottom - bar.top - 2 * arrow;
  if (total <= visible || track < 6) return SB_ENDSCROLL;
  int thumb = std::max(6, track * visible / total);
  int top = bar.top + arrow + (track - thumb) * std::clamp(first, 0, total - visible) / std::max(1, total - visible);
  return y < top ? SB_PAGEUP : y >= top + thumb ? SB_PAGEDOWN : SB_ENDSCROLL;
}

POINT PictureClientOrigin(HWND hwnd) {
  // Takes the model lock before Find, unlike HitPicture, and returns (0, 0) for an unknown window.
  std::lock_guard guard(ModelLock());
  WindowPtr w = Find(hwnd);
  if (!w) return {};
  Frame f = FrameOf(w);
  return {f.left, f.top};
}

int RowHeight(const WindowPtr& window) { return LineHeight(FontOf(window)); }

int VisibleRows(const WindowPtr& window) {
  int height = window->cls->builtin == Builtin::ComboBox ? ComboListRect(window).bottom - ComboListRect(window).top
                                                          : window->rect.bottom - window->rect.top;
  // Counts whole rows inside a 1-pixel border. Example: height 100 and rows of 16 give 98 / 16 =
  // 6. It is never less than 1, even for a zero row height.
  return std::max(1, (height - 2) / std::max(1, RowHeight(window)));
}

// The field is as high as the font asks; the list takes the rest of the
// control's height, as a template gives it, and at least one row.
RECT ComboFieldRect(const WindowPtr& combo) {
  int width = combo->rect.right - combo->rect.left, height = combo->rect.bottom - combo->rect.top;
  // The field is a line plus 8 pixels, but never taller than the control.
  return RECT{0, 0, width, std::min(height, LineHeight(FontOf(combo)) + 8)};
}

RECT ClickableRect(const WindowPtr& window) {
  std::lock_guard guard(ModelLock());
  RECT rect = window->rect;
  // A closed combo box answers clicks only on its field, not on the list area below it.
  if (window->cls->builtin == Builtin::ComboBox && !window->dropped)
    rect.bottom = rect.top + ComboFieldRect(window).bottom;
  return rect;
}

RECT ComboListRect(const WindowPtr& combo) {
  RECT field = ComboFieldRect(combo);
  // The list reaches the control's bottom but always holds at least one row plus its border.
  int bottom = std::max<int>(combo->rect.bottom - combo->rect.top, field.bottom + RowHeight(combo) + 2);
  return RECT{0, field.bottom, field.right, bottom};
}

std::vector<EditLine> EditLines(const WindowPtr& edit) {
  std::vector<EditLine> lines;
  const std::u16string& text = edit->text;
  // Without ES_AUTOHSCROLL a multi-line edit wraps its lines at words.
  bool wrap = (edit->style & ES_MULTILINE) && !(edit->style & (ES_AUTOHSCROLL | WS_HSCROLL));
  // The usable width leaves 6 pixels of margin and room for a vertical scroll bar, to match what
  // DrawEdit shows.
  int width = edit->rect.right - edit->rect.left - 6 - ((edit->style & WS_VSCROLL) ? kScrollBarWidth : 0);
  FontSpec font = FontOf(edit);
  size_t start = 0;
  while (true) {
    // Lines are pairs of offsets into the raw text, which DrawEdit uses to map the selection and
    // caret.
    size_t end = text.find_first_of(u"\r\n", start);
    size_t stop = end == std::u16string::npos ? text.size() : end;
    size_t at = start;
    while (wrap && at < stop && TextWidthPixels(text.substr(at, stop - at), font) > width) {
      size_t cut = stop;
      while (cut > at + 1 && TextWidthPixels(text.substr(at, cut - at), font) > width) --cut;
      size_t space = text.rfind(u' ', cut);
      // Unlike Wrap, only a space after the line's start counts, so a leading space cannot give an
      // empty line.
      if (space != std::u16string::npos && space > at && text[cut] < 0x100) cut = space + 1;
      lines.push_back({at, cut});
      at = cut;
    }
    lines.push_back({at, stop});
    if (end == std::u16string::npos) break;
    // CR-LF counts as one break; a lone CR or LF counts as one each. A text ending in a break gets
    // a final empty line.
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
  return lines;
}

std::vector<unsigned char> EncodePng(const Canvas& canvas) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width);
  image.height = static_cast<png_uint_32>(canvas.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(static_cast<size_t>(canvas.width) * canvas.height * 3);
  for (size_t i = 0; i < canvas.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<unsigned char>(canvas.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(canvas.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(canvas.pixels[i]);
  }
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the encoded size. The second writes into a buffer
  // of that size and then trims it. An empty vector means failure.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

bool WritePng(const Canvas& canvas, const std::string& path) {
  std::vector<unsigned char> bytes = EncodePng(canvas);
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even if the write fell short. Success needs both a full write and a clean
  // close.
  return std::fclose(file) == 0 && written;
}

}  // namespace platform::user
