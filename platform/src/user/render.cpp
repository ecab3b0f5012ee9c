// Drawing windows for a person to look at: the frame and caption of
// top-level windows and every control in the look of the system's classic
// theme, with texts in their dialog font, check marks, selections, focus
// and the disabled look. Output as PNG.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "render.h"

namespace platform::user {
namespace {

constexpr uint32_t kFace = 0xF0F0F0, kWhite = 0xFFFFFF, kText = 0x000000, kGray = 0x6D6D6D, kBorder = 0x7A7A7A,
                   kLight = 0xADADAD, kButton = 0xE1E1E1, kDefault = 0x0078D7, kHighlight = 0x3399FF,
                   kCaption = 0xBFCDDB, kProgress = 0x06B025;
constexpr int kFrame = 3, kCaptionHeight = 22;

FontSpec FontOf(const WindowPtr& window) {
  FontSpec font;
  if (window->font && FontSpecOf(window->font, font)) return font;
  return DefaultFont();
}

RECT Offset(RECT rect, int dx, int dy) { return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy}; }

// A label with '&' marking the mnemonic, which is underlined.
int DrawLabel(Canvas& canvas, const FontSpec& font, int x, int y, const std::u16string& text, uint32_t color, bool prefix) {
  if (!prefix) return DrawText(canvas, font, x, y, text, color);
  int start = x;
  for (size_t i = 0; i < text.size(); ++i) {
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
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    while (wrap && TextWidthPixels(StripPrefix(paragraph), font) > width && paragraph.size() > 1) {
      size_t cut = paragraph.size() - 1;
      while (cut > 1 && TextWidthPixels(StripPrefix(paragraph.substr(0, cut)), font) > width) --cut;
      size_t space = paragraph.rfind(u' ', cut);
      if (space != std::u16string::npos && space > 0 && paragraph[cut] < 0x100) cut = space + 1;
      lines.push_back(paragraph.substr(0, cut));
      paragraph = paragraph.substr(cut);
    }
    lines.push_back(paragraph);
    start = end + 1;
  }
  return lines;
}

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
    int y = up ? cy - 2 + row : cy + 1 - row;
    canvas.Line(cx - row, y, cx + row, y, color);
  }
}

void FocusRect(Canvas& canvas, RECT r) {
  for (int x = r.left; x < r.right; x += 2) canvas.Set(x, r.top, kText), canvas.Set(x, r.bottom - 1, kText);
  for (int y = r.top; y < r.bottom; y += 2) canvas.Set(r.left, y, kText), canvas.Set(r.right - 1, y, kText);
}

// Icons: the images resources carry (PNG, or 32- and 24-bit bitmaps), and
// simple drawings for the system's own.
void DrawIcon(Canvas& canvas, HICON icon, RECT r) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  int system = 0;
  if (!icon || !IconImage(icon, data, size, system)) return;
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
    size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) & ~static_cast<size_t>(3);
    if (40 + stride * height > size) return;
    argb.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = data + 40 + stride * (height - 1 - y) + x * (bits / 8);
        uint32_t alpha = bits == 32 ? p[3] : 255;
        argb[static_cast<size_t>(y) * width + x] = (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
      }
  }
  int boxW = r.right - r.left, boxH = r.bottom - r.top;
  for (int y = 0; y < boxH; ++y)
    for (int x = 0; x < boxW; ++x) {
      if (!width) break;
      uint32_t pixel = argb[static_cast<size_t>(y * height / boxH) * width + x * width / boxW];
      canvas.Blend(r.left + x, r.top + y, static_cast<int>(pixel >> 24), pixel & 0xFFFFFF);
    }
}

void DrawStatic(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled) {
  DWORD type = w->style & SS_TYPEMASK;
  FontSpec font = FontOf(w);
  switch (type) {
    case SS_ICON: DrawIcon(canvas, w->icon, RECT{r.left, r.top, r.left + 32, r.top + 32}); return;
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
  bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
  int y = r.top;
  for (const auto& line : Wrap(w->text, font, r.right - r.left, wrap)) {
    int width = TextWidthPixels(prefix ? StripPrefix(line) : line, font);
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
  if (type == BS_GROUPBOX) {
    canvas.Frame(RECT{r.left, r.top + lineHeight / 2, r.right, r.bottom}, kLight);
    if (!w->text.empty()) {
      canvas.Fill(RECT{r.left + 6, r.top, r.left + 10 + textWidth, r.top + lineHeight}, kFace);
      DrawLabel(canvas, font, r.left + 8, r.top, w->text, color, true);
    }
    return;
  }
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (w->style & BS_PUSHLIKE)) {
    bool isDefault = type == BS_DEFPUSHBUTTON && enabled;
    Raised(canvas, r, w->pushed || w->check ? 0xCCE4F7 : kButton, isDefault ? kDefault : enabled ? kLight : 0xBFBFBF);
    if (isDefault) canvas.Frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDefault);
    int x = r.left + (r.right - r.left - textWidth) / 2, y = midY - lineHeight / 2;
    DrawLabel(canvas, font, x, y, w->text, color, true);
    if (focused) FocusRect(canvas, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    return;
  }
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  bool leftText = (w->style & BS_LEFTTEXT) != 0;
  int boxX = leftText ? r.right - 13 : r.left;
  RECT box{boxX, midY - 6, boxX + 13, midY + 7};
  if (radio) {
    for (int y = -6; y <= 6; ++y)
      for (int x = -6; x <= 6; ++x) {
        int d = x * x + y * y;
        if (d <= 36) canvas.Set(box.left + 6 + x, box.top + 6 + y, d >= 26 ? (enabled ? 0x333333 : kLight) : kWhite);
        if (w->check && d <= 8) canvas.Set(box.left + 6 + x, box.top + 6 + y, color);
      }
  } else {
    Sunken(canvas, box, enabled ? kWhite : kFace);
    if (w->check == BST_CHECKED) {
      for (int i = 0; i < 2; ++i) {
        canvas.Line(box.left + 3, box.top + 6 + i, box.left + 5, box.top + 8 + i, color);
        canvas.Line(box.left + 5, box.top + 8 + i, box.left + 9, box.top + 4 + i, color);
      }
    } else if (w->check == BST_INDETERMINATE) {
      canvas.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, color);
    }
  }
  int x = leftText ? r.left : r.left + 17;
  DrawLabel(canvas, font, x, midY - lineHeight / 2, w->text, color, true);
  if (focused) FocusRect(canvas, RECT{x - 1, midY - lineHeight / 2 - 1, x + textWidth + 1, midY + lineHeight / 2 + 1});
}

void DrawEdit(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled, bool focused) {
  bool readOnly = (w->style & ES_READONLY) != 0;
  Sunken(canvas, r, enabled && !readOnly ? kWhite : kFace);
  FontSpec font = FontOf(w);
  std::u16string shown = w->passwordChar ? std::u16string(w->text.size(), w->passwordChar) : w->text;
  int lineHeight = LineHeight(font);
  int y = (w->style & ES_MULTILINE) ? r.top + 2 : (r.top + r.bottom - lineHeight) / 2;
  int x = r.left + 3;
  size_t start = std::min<size_t>(std::min(w->selStart, w->selEnd), shown.size());
  size_t end = std::min<size_t>(std::max(w->selStart, w->selEnd), shown.size());
  int before = TextWidthPixels(shown.substr(0, start), font);
  int selected = TextWidthPixels(shown.substr(start, end - start), font);
  DrawText(canvas, font, x, y, shown, enabled ? kText : kGray);
  if (focused && end > start) {
    canvas.Fill(RECT{x + before, y, x + before + selected, y + lineHeight}, kHighlight);
    DrawText(canvas, font, x + before, y, std::u16string_view(shown).substr(start, end - start), kWhite);
  } else if (focused) {
    int caret = x + TextWidthPixels(shown.substr(0, std::min<size_t>(w->selEnd, shown.size())), font);
    canvas.Line(caret, y, caret, y + lineHeight - 1, kText);
  }
}

void DrawList(Canvas& canvas, const WindowPtr& w, RECT r, bool enabled, bool focused) {
  FontSpec font = FontOf(w);
  int lineHeight = LineHeight(font);
  bool combo = w->cls->builtin == Builtin::ComboBox;
  if (combo) {
    int height = std::min<int>(r.bottom - r.top, lineHeight + 8);
    RECT box{r.left, r.top, r.right, r.top + height};
    Sunken(canvas, box, enabled ? kWhite : kFace);
    RECT arrow{box.right - 17, box.top + 1, box.right - 1, box.bottom - 1};
    canvas.Fill(arrow, kButton);
    Triangle(canvas, (arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2, false, enabled ? kText : kGray);
    RECT text{box.left + 2, box.top + 2, arrow.left - 1, box.bottom - 2};
    if (focused && (w->style & 0x3) == CBS_DROPDOWNLIST) {
      canvas.Fill(text, kHighlight);
      DrawText(canvas, font, text.left + 1, box.top + 4, w->text, kWhite);
    } else {
      DrawText(canvas, font, text.left + 1, box.top + 4, w->text, enabled ? kText : kGray);
    }
    return;
  }
  Sunken(canvas, r, enabled ? kWhite : kFace);
  int y = r.top + 1;
  for (size_t i = 0; i < w->items.size() && y + lineHeight <= r.bottom; ++i, y += lineHeight) {
    bool selected = w->items[i].selected || static_cast<int>(i) == w->current;
    if (selected) canvas.Fill(RECT{r.left + 1, y, r.right - 1, y + lineHeight}, focused ? kHighlight : 0xCDCDCD);
    DrawText(canvas, font, r.left + 3, y, w->items[i].text, selected && focused ? kWhite : enabled ? kText : kGray);
  }
}

void DrawTab(Canvas& canvas, const WindowPtr& w, RECT r) {
  FontSpec font = FontOf(w);
  int tabHeight = LineHeight(font) + 6;
  canvas.Fill(RECT{r.left, r.top + tabHeight, r.right, r.bottom}, kWhite);
  canvas.Frame(RECT{r.left, r.top + tabHeight - 1, r.right, r.bottom}, kLight);
  int x = r.left + 2;
  for (size_t i = 0; i < w->items.size(); ++i) {
    int width = TextWidthPixels(StripPrefix(w->items[i].text), font) + 12;
    bool selected = static_cast<int>(i) == w->current;
    RECT tab{x - (selected ? 2 : 0), r.top + (selected ? 0 : 2), x + width + (selected ? 2 : 0), r.top + tabHeight + (selected ? 0 : -1)};
    canvas.Fill(tab, selected ? kWhite : kButton);
    canvas.Line(tab.left, tab.top, tab.right - 1, tab.top, kLight);
    canvas.Line(tab.left, tab.top, tab.left, tab.bottom - 1, kLight);
    canvas.Line(tab.right - 1, tab.top, tab.right - 1, tab.bottom - 1, kLight);
    DrawLabel(canvas, font, x + 6, r.top + 4, w->items[i].text, kText, true);
    x += width;
  }
}

void DrawChild(Canvas& canvas, HWND hwnd, int dx, int dy, HWND focus) {
  WindowPtr w = Find(hwnd);
  if (!w || !(w->style & WS_VISIBLE)) return;
  RECT r = Offset(w->rect, dx, dy);
  bool enabled = IsWindowEnabled(hwnd) && IsWindowEnabled(Root(hwnd));
  bool focused = focus == hwnd;
  switch (w->cls->builtin) {
    case Builtin::Static: DrawStatic(canvas, w, r, enabled); break;
    case Builtin::Button: DrawButton(canvas, w, r, enabled, focused); break;
    case Builtin::Edit: DrawEdit(canvas, w, r, enabled, focused); break;
    case Builtin::ListBox:
    case Builtin::ComboBox: DrawList(canvas, w, r, enabled, focused); break;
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
    case Builtin::Dialog: canvas.Fill(r, kFace); break;
    case Builtin::None:
      if (w->style & WS_BORDER) canvas.Frame(r, kBorder);
      break;
  }
  std::vector<HWND> children = Children(hwnd);
  for (auto it = children.rbegin(); it != children.rend(); ++it) DrawChild(canvas, *it, r.left, r.top, focus);
}

}  // namespace

Canvas::Canvas(int w, int h, uint32_t background)
    : width(std::max(w, 1)), height(std::max(h, 1)), pixels(static_cast<size_t>(width) * height, background) {}

void Canvas::Fill(RECT r, uint32_t color) {
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x) pixels[static_cast<size_t>(y) * width + x] = color;
}

void Canvas::Frame(RECT r, uint32_t color) {
  Line(r.left, r.top, r.right - 1, r.top, color);
  Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, color);
  Line(r.left, r.top, r.left, r.bottom - 1, color);
  Line(r.right - 1, r.top, r.right - 1, r.bottom - 1, color);
}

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
  if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
  uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
  auto mix = [&](int shift) {
    int a = (pixel >> shift) & 0xFF, b = (color >> shift) & 0xFF;
    return static_cast<uint32_t>((a * (255 - alpha) + b * alpha) / 255) << shift;
  };
  pixel = mix(16) | mix(8) | mix(0);
}

Canvas DrawWindow(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  if (!w) return Canvas(1, 1, kWhite);
  // The queue first, then the model: the lock order of window.h.
  HWND focus = nullptr, activeWindow = nullptr;
  if (auto queue = QueueOf(w->thread, false)) {
    std::lock_guard guard(queue->lock);
    focus = queue->focus;
    activeWindow = queue->active;
  }
  std::lock_guard guard(ModelLock());
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  bool frame = !w->parent && (w->style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME));
  bool caption = !w->parent && (w->style & WS_CAPTION) == WS_CAPTION;
  int left = frame ? kFrame : 0, top = (frame ? kFrame : 0) + (caption ? kCaptionHeight : 0);
  Canvas canvas(width + 2 * left, height + top + left, kFace);
  if (frame) {
    canvas.Fill(RECT{0, 0, canvas.width, canvas.height}, kCaption);
    canvas.Frame(RECT{0, 0, canvas.width, canvas.height}, kBorder);
  }
  if (caption) {
    FontSpec font = DefaultFont();
    bool active = activeWindow == hwnd;
    DrawText(canvas, font, kFrame + 6, kFrame + (kCaptionHeight - LineHeight(font)) / 2, w->text, active ? kText : kGray);
    int x = canvas.width - kFrame - 30;
    if (w->style & WS_SYSMENU) {
      RECT close{x, kFrame + 2, x + 28, kFrame + kCaptionHeight - 3};
      canvas.Fill(close, 0xC75050);
      int cx = (close.left + close.right) / 2, cy = (close.top + close.bottom) / 2;
      for (int i = -4; i <= 4; ++i) canvas.Set(cx + i, cy + i, kWhite), canvas.Set(cx + i, cy - i, kWhite);
      x -= 30;
    }
    if (w->exStyle & WS_EX_CONTEXTHELP) {
      RECT help{x, kFrame + 2, x + 28, kFrame + kCaptionHeight - 3};
      Raised(canvas, help, kButton, kLight);
      DrawText(canvas, font, x + 10, help.top + 2, u"?", kText);
    }
  }
  uint32_t background = w->dialog.isDialog || w->cls->builtin != Builtin::None ? kFace : kWhite;
  canvas.Fill(RECT{left, top, left + width, top + height}, background);
  if (w->parent) {
    DrawChild(canvas, hwnd, -w->rect.left, -w->rect.top, focus);
  } else {
    std::vector<HWND> children = Children(hwnd);
    for (auto it = children.rbegin(); it != children.rend(); ++it) DrawChild(canvas, *it, left, top, focus);
  }
  return canvas;
}

bool WritePng(const Canvas& canvas, const std::string& path) {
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
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace platform::user
