// The dialog manager: dialog templates, creating dialogs and their
// controls, the dialog window procedure (DefDlgProc), modal loops, keyboard
// navigation (IsDialogMessage) and the dialog-item helpers.
#include <algorithm>
#include <climits>
#include <cstring>

#include "window.h"

namespace platform::user {
namespace {

// One control of a template. Its data points into the template buffer and is valid only as long as
// that buffer.
struct ItemTemplate {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::u16string cls;
  std::u16string text;
  WORD textOrdinal = 0;  // an icon number in place of a text
  const unsigned char* data = nullptr;
  WORD dataSize = 0;
};

// Dialog-wide fields. Menu and class each hold either a text or an ordinal, whichever form the
// template used.
struct Template {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu, cls, caption;
  WORD menuOrdinal = 0, classOrdinal = 0;
  FontSpec font;
  bool hasFont = false;
  std::vector<ItemTemplate> items;
};

// Reads a template field by field, never past its end.
class Reader {
 public:
  // Reads little-endian values. The first read past the end clears ok_ and moves to the end, so
  // every later read also fails and returns 0, and callers check ok() once at the end.
  Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  WORD Word() {
    if (at_ + 2 > size_) return Fail();
    WORD v = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  // The low word comes first. If either half fails, ok() is already false.
  DWORD Dword() {
    DWORD low = Word();
    return low | (static_cast<DWORD>(Word()) << 16);
  }
  BYTE Byte() {
    if (at_ + 1 > size_) return static_cast<BYTE>(Fail());
    return data_[at_++];
  }
  std::u16string Text() {
    std::u16string text;
    // Stops at a zero unit or at the end of the data.
    for (WORD c = Word(); ok_ && c; c = Word()) text += static_cast<char16_t>(c);
    return text;
  }
  // sz_Or_Ord: nothing, 0xFFFF and a number, or a text.
  void NameOrOrdinal(std::u16string& text, WORD& ordinal) {
    if (at_ + 2 > size_) {
      Fail();
      return;
    }
    // Peeks at the first word without consuming it. 0xFFFF is skipped and the word after it is the
    // ordinal; anything else is read as zero-terminated text, so a lone 0 gives an empty text.
    WORD first = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
    if (first == 0xFFFF) {
      Word();
      ordinal = Word();
    } else {
      text = Text();
    }
  }
  // Rounds up to a multiple of to: position 13 with to 4 becomes 16. Past the end it leaves the
  // position beyond the data, and the next read then fails.
  void Align(size_t to) { at_ = (at_ + to - 1) / to * to; }
  const unsigned char* Here() const { return data_ + at_; }
  // Fails rather than moving past the end.
  void Skip(size_t bytes) {
    if (at_ + bytes > size_) Fail();
    else at_ += bytes;
  }

 private:
  WORD Fail() {
    ok_ = false;
    at_ = size_;
    return 0;
  }
  const unsigned char* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Ordinals 0x80 to 0x85 name the predefined control classes; any other ordinal gives an empty
// class name.
std::u16string ClassOfAtom(WORD atom) {
  switch (atom) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
  }
  return {};
}

bool Parse(const unsigned char* data, size_t size, Template& out) {
  Reader in(data, size);
  // The extended form starts with version 1 and signature 0xFFFF. Its header puts the help id
  // first and exStyle before style, while the classic form puts style before exStyle.
  bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
  if (extended) {
    in.Dword();
    out.helpId = in.Dword();
    out.exStyle = in.Dword();
    out.style = in.Dword();
  } else {
    out.style = in.Dword();
    out.exStyle = in.Dword();
  }
  WORD count = in.Word();
  out.x = static_cast<short>(in.Word()), out.y = static_cast<short>(in.Word());
  out.cx = static_cast<short>(in.Word()), out.cy = static_cast<short>(in.Word());
  in.NameOrOrdinal(out.menu, out.menuOrdinal);
  in.NameOrOrdinal(out.cls, out.classOrdinal);
  out.caption = in.Text();
  // The font block is present only with DS_SETFONT. The extended form adds weight, an italic byte
  // and one skipped byte. A weight of 0 becomes FW_NORMAL.
  if (out.style & DS_SETFONT) {
    out.hasFont = true;
    out.font.points = in.Word();
    if (extended) {
      out.font.weight = in.Word();
      out.font.italic = in.Byte() != 0;
      in.Byte();
    }
    out.font.face = in.Text();
    if (!out.font.weight) out.font.weight = FW_NORMAL;
  }
  // Each item starts on a 4-byte boundary, and the loop stops at the first failed read.
  for (WORD i = 0; i < count && in.ok(); ++i) {
    in.Align(4);
    ItemTemplate item;
    if (extended) {
      item.helpId = in.Dword();
      item.exStyle = in.Dword();
      item.style = in.Dword();
    } else {
      item.style = in.Dword();
      item.exStyle = in.Dword();
    }
    item.x = static_cast<short>(in.Word()), item.y = static_cast<short>(in.Word());
    item.cx = static_cast<short>(in.Word()), item.cy = static_cast<short>(in.Word());
    // Control ids are 32-bit in the extended form and 16-bit in the classic one.
    item.id = extended ? in.Dword() : in.Word();
    WORD atom = 0;
    in.NameOrOrdinal(item.cls, atom);
    // An ordinal class is turned into its name; a class given as text is kept as it is.
    if (atom) item.cls = ClassOfAtom(atom);
    in.NameOrOrdinal(item.text, item.textOrdinal);
    // Creation data is kept as a pointer into the template and skipped over.
    item.dataSize = in.Word();
    if (item.dataSize) {
      item.data = in.Here();
      in.Skip(item.dataSize);
    }
    out.items.push_back(item);
  }
  // Any read past the end rejects the whole template, even after some items were parsed.
  return in.ok();
}

// Multiplies, then divides with rounding half away from zero: 10 units with base 7 and divisor 4
// give (70+2)/4 = 18, and -10 gives -18. Horizontal values use divisor 4, vertical ones divisor 8.
int Scale(int value, int base, int divisor) { return (value * base + (value >= 0 ? divisor / 2 : -divisor / 2)) / divisor; }

WindowPtr DialogOf(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  // Null for any window not marked as a dialog by CreateDialogFromTemplate.
  return window && window->dialog.isDialog ? window : nullptr;
}

bool Usable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// Controls of a dialog in tab order; child dialogs (property-sheet pages)
// contribute their own controls in their place.
void TabOrder(HWND parent, std::vector<HWND>& out) {
  // A child that is a control parent, such as a page, is replaced by its own controls and is never
  // listed itself. Only the WS_VISIBLE style is tested here; callers check enabled state.
  for (HWND child : Children(parent)) {
    WindowPtr window = Find(child);
    if (!window || !(window->style & WS_VISIBLE)) continue;
    if (window->exStyle & WS_EX_CONTROLPARENT) TabOrder(child, out);
    else out.push_back(child);
  }
}

bool IsPushButton(HWND hwnd) {
  // Judged by the control's own dialog code, so any control that answers as a push button counts.
  LRESULT code = SendMessageW(hwnd, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void RestoreFocus(HWND dialog) {
  WindowPtr window = DialogOf(dialog);
  if (!window) return;
  HWND saved = window->dialog.savedFocus;
  // The saved focus is used only while it still exists, lies inside this dialog and is usable.
  // Otherwise the focus goes to the first tab stop, if there is one.
  if (saved && Find(saved) && IsChild(dialog, saved) && Usable(saved)) {
    SetFocus(saved);
    return;
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (first) DialogSetFocus(first);
}

void SetDefaultButton(HWND dialog, UINT id) {
  WindowPtr window = DialogOf(dialog);
  if (!window) return;
  // The id is stored even when no button has it. Each plain or default push button is restyled:
  // the one with the id becomes the default and all others plain. Other kinds of buttons are left
  // alone.
  window->dialog.defaultId = id;
  for (HWND child : Children(dialog)) {
    DWORD type = ButtonType(child);
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) continue;
    UINT childId = static_cast<UINT>(GetDlgCtrlID(child));
    SendMessageW(child, BM_SETSTYLE, childId == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// The control whose caption marks the letter: a label or group box moves
// the focus to the next control that is not one; a push button is pressed;
// a check box or radio button gets the focus and is clicked; others get
// the focus. False when no usable control has the letter.
bool UseMnemonic(HWND dialog, char16_t letter) {
  std::vector<HWND> order;
  // Controls are tried in tab order, and the first usable one whose caption has the letter wins.
  TabOrder(dialog, order);
  char16_t key = MnemonicKey(letter);
  for (size_t i = 0; i < order.size(); ++i) {
    HWND control = order[i];
    // Skips unusable controls and non-buttons styled SS_NOPREFIX, whose '&' is shown as it is.
    if (!Usable(control) || (ButtonType(control) == static_cast<DWORD>(-1) && (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX)))
      continue;
    WCHAR text[256] = {};
    // Captions longer than 255 characters are cut before the mnemonic is looked for.
    GetWindowTextW(control, text, 256);
    if (MnemonicOf(text) != key) continue;
    LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_STATIC) {
      // A label takes no focus itself. The search goes on to the next usable control that is not a
      // label, and fails if there is none.
      for (size_t next = i + 1; next < order.size(); ++next) {
        if (!Usable(order[next]) || (SendMessageW(order[next], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) continue;
        DialogSetFocus(order[next]);
        return true;
      }
      return false;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(control, BM_CLICK, 0, 0);
      return true;
    }
    DialogSetFocus(control);
    if (code & DLGC_BUTTON) SendMessageW(control, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

}  // namespace

bool IsDialog(HWND hwnd) { return DialogOf(hwnd) != nullptr; }

// A group runs from a control with WS_GROUP to the control before the next
// one with WS_GROUP, among the children of one parent.
std::vector<HWND> GroupOf(HWND control) {
  // Walks back to the nearest sibling with WS_GROUP, or to the first sibling, and forward to just
  // before the next one. With siblings A (WS_GROUP), B, C, D (WS_GROUP) and control C, the group
  // is A, B, C. A control not found among its parent's children forms a group of its own.
  std::vector<HWND> siblings = Children(GetAncestor(control, GA_PARENT));
  auto at = std::find(siblings.begin(), siblings.end(), control);
  if (at == siblings.end()) return {control};
  size_t first = static_cast<size_t>(at - siblings.begin()), last = first;
  while (first > 0 && !(GetWindowLongW(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  while (last + 1 < siblings.size() && !(GetWindowLongW(siblings[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  return std::vector<HWND>(siblings.begin() + static_cast<long>(first), siblings.begin() + static_cast<long>(last) + 1);
}

HWND NearestDialog(HWND hwnd) {
  // The walk starts with the window itself.
  for (HWND at = hwnd; at; at = GetAncestor(at, GA_PARENT))
    if (IsDialog(at)) return at;
  return nullptr;
}

void DialogSetFocus(HWND control) {
  SetFocus(control);
  // Controls that report DLGC_HASSETSEL, such as edits, get their whole text selected.
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

bool TemplateInfo(const void* data, size_t size, SIZE& units, std::u16string& caption, FontSpec& font) {
  Template t;
  if (!data || !Parse(static_cast<const unsigned char*>(data), size, t)) return false;
  // The size stays in dialog units, not pixels.
  units = {t.cx, t.cy};
  caption = t.caption;
  font = t.hasFont ? t.font : DefaultFont();
  return true;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const void* data, size_t size, HWND parent, DLGPROC proc,
                              LPARAM param, const std::u16string& templateName, const PagePlacement* page) {
  Template t;
  if (!data || !Parse(static_cast<const unsigned char*>(data), size, t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (page) {
    // A page is a child control parent of its sheet, whatever its template says.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
              WS_CHILD | DS_CONTROL;
    // The template position is dropped; the page's place is taken from page below.
    t.x = t.y = 0;
  }
  FontSpec font = t.hasFont ? t.font : DefaultFont();
  int baseX = 0, baseY = 0;
  // The base units measured from the font drive every dialog-unit conversion for this dialog and
  // are stored on it for MapDialogRect.
  MeasureFont(font, baseX, baseY);
  bool child = (t.style & WS_CHILD) != 0;
  // cx 200 with baseX 8 gives (1600+2)/4 = 400 pixels.
  int width = Scale(t.cx, baseX, 4), height = Scale(t.cy, baseY, 8);
  int x = page ? page->x : Scale(t.x, baseX, 4), y = page ? page->y : Scale(t.y, baseY, 8);
  // For top-level dialogs, DS_CENTER centres on the owner's root window, or on the screen without
  // one: an area 1920 wide and a 400-pixel dialog put x at 760. Otherwise the template position is
  // offset by the owner's top-left corner, or used as screen coordinates when there is no owner.
  if (!child) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = parent ? Root(parent) : nullptr;
    if (owner) GetWindowRect(owner, &area);
    if (t.style & DS_CENTER) {
      x = area.left + (area.right - area.left - width) / 2;
      y = area.top + (area.bottom - area.top - height) / 2;
    } else if (owner) {
      x += area.left, y += area.top;
    }
  }
  // DS_CONTROL marks the dialog as a control parent, so TabOrder of a surrounding dialog walks
  // into it.
  DWORD exStyle = t.exStyle | ((t.style & DS_CONTEXTHELP) ? WS_EX_CONTEXTHELP : 0) |
                  ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  LPCWSTR cls = WC_DIALOG;
  if (!t.cls.empty()) cls = t.cls.c_str();
  else if (t.classOrdinal) cls = MAKEINTRESOURCEW(t.classOrdinal);
  HMENU menu = nullptr;
  // Menus are loaded only for top-level dialogs.
  if (!child && (t.menuOrdinal || !t.menu.empty()))
    menu = LoadMenuW(instance, t.menuOrdinal ? MAKEINTRESOURCEW(t.menuOrdinal) : t.menu.c_str());
  // Created hidden whatever the template says, so controls are added and WM_INITDIALOG runs before
  // anything is shown.
  HWND hwnd = CreateWindowExW(exStyle, cls, t.caption.c_str(), t.style & ~WS_VISIBLE, x, y, width, height, parent,
                              menu, instance, nullptr);
  if (!hwnd) return nullptr;
  WindowPtr window = Find(hwnd);
  HFONT fontHandle = FontHandle(font);
  {
    std::lock_guard guard(ModelLock());
    // The extra bytes are grown to DLGWINDOWEXTRA so that the DWLP_ slots written just below
    // exist.
    if (window->extra.size() < static_cast<size_t>(DLGWINDOWEXTRA)) window->extra.resize(DLGWINDOWEXTRA);
    window->dialog.isDialog = true;
    window->dialog.baseX = baseX;
    window->dialog.baseY = baseY;
    window->dialog.fontFace = font.face;
    window->dialog.fontPoints = font.points;
    window->dialog.templateModule = instance;
    window->dialog.templateName = templateName;
  }
  // The dialog procedure is stored before any message it should see, starting with WM_SETFONT.
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle), FALSE);
  UINT defaultId = IDOK;
  for (const auto& item : t.items) {
    std::u16string text = item.textOrdinal ? std::u16string() : item.text;
    // Each control is a child with WS_EX_NOPARENTNOTIFY. Its id goes as the menu handle, its
    // creation data as the creation parameter, and its rectangle in pixels scaled from dialog
    // units.
    auto create = [&](DWORD exStyle, LPCWSTR cls, DWORD style, void* data) {
      return CreateWindowExW(exStyle | WS_EX_NOPARENTNOTIFY, cls, text.c_str(), style | WS_CHILD, Scale(item.x, baseX, 4),
                             Scale(item.y, baseY, 8), Scale(item.cx, baseX, 4), Scale(item.cy, baseY, 8), hwnd,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, data);
    };
    HWND control = create(item.exStyle, item.cls.c_str(), item.style, const_cast<unsigned char*>(item.data));
    if (!control && GetLastError() == ERROR_CANNOT_FIND_WND_CLASS) {
      // A control of a class this system lacks: a marked place, so that the
      // rest of the dialog still works and a person sees what is missing.
      control = create(0, kPlaceholderClass, item.style & (WS_VISIBLE | WS_DISABLED), nullptr);
      // The placeholder records the class that was asked for.
      if (WindowPtr placeholder = Find(control)) {
        std::lock_guard guard(ModelLock());
        placeholder->placeholderFor = item.cls;
      }
    }
    // DS_NOFAILCREATE skips a control that could not be made. Otherwise the half-built dialog is
    // destroyed, and the control's error is restored after DestroyWindow.
    if (!control) {
      if (t.style & DS_NOFAILCREATE) continue;
      DWORD error = GetLastError();
      DestroyWindow(hwnd);
      SetLastError(error);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle), FALSE);
    // An ordinal caption names an icon resource, which is set on the control after creation.
    if (item.textOrdinal) {
      if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(item.textOrdinal)))
        SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    // The last item styled BS_DEFPUSHBUTTON becomes the default; IDOK when there is none.
    if (ButtonType(control) == BS_DEFPUSHBUTTON) defaultId = item.id;
  }
  window->dialog.defaultId = defaultId;
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  // WM_INITDIALOG gets the first tab stop, and a nonzero result asks for the focus to go there.
  LRESULT focusWanted = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may destroy the dialog during WM_INITDIALOG; creation then reports null.
  if (!Find(hwnd)) return nullptr;
  HWND focus = GetFocus();
  // The focus is saved for RestoreFocus, but set now only for a child or a visible root; a hidden
  // top-level dialog gets it when it is activated.
  if (focusWanted && first) {
    window->dialog.savedFocus = first;
    if (child || IsWindowVisible(Root(hwnd))) DialogSetFocus(first);
  } else if (focus && IsChild(hwnd, focus)) {
    window->dialog.savedFocus = focus;
  }
  // A dialog ended during WM_INITDIALOG is never shown.
  if ((t.style & WS_VISIBLE) && !window->dialog.ended) {
    if (child) SetVisible(hwnd, true);
    else ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  return hwnd;
}

// Only an owner that was enabled is disabled and later re-enabled, so an owner that was already
// disabled stays disabled. The loop runs until EndDialog marks the dialog ended or the dialog is
// destroyed. The dialog is then destroyed here and its stored result returned; a window that is no
// dialog gives -1.
INT_PTR RunModal(HWND dialog, HWND owner) {
  WindowPtr window = DialogOf(dialog);
  if (!window) return -1;
  window->dialog.modal = true;
  HWND disabled = owner && IsWindowEnabled(owner) ? owner : nullptr;
  if (disabled) EnableWindow(disabled, FALSE);
  window->internal = disabled;  // re-enabled by EndDialog
  if (!window->dialog.ended) ShowWindow(dialog, SW_SHOWNORMAL);
  MSG msg;
  while (!window->dialog.ended && Find(dialog)) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT is posted again so that the caller's own loop also sees it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (disabled && !IsWindowEnabled(disabled)) EnableWindow(disabled, TRUE);
  INT_PTR result = window->dialog.result;
  if (Find(dialog)) DestroyWindow(dialog);
  return result;
}

LRESULT CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    // The application's procedure always sees the message first.
    INT_PTR handled = proc(hwnd, message, wParam, lParam);
    // For WM_INITDIALOG and the WM_CTLCOLOR messages, its return value is the result itself. For
    // all other messages, a nonzero return means handled, and the result is whatever it stored in
    // DWLP_MSGRESULT.
    if (handled) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: return handled;
      }
      return Find(hwnd) ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
    }
    // A dialog destroyed by its own procedure gets no default handling.
    if (!Find(hwnd)) return 0;
  }
  switch (message) {
    case WM_INITDIALOG: return 0;
    case WM_CLOSE: {
      // Closing acts like pressing Cancel, with a beep instead when a Cancel button exists but is
      // disabled. With no Cancel button the command still goes out, with a null control.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFOCUS: RestoreFocus(hwnd); return 0;
    case WM_ACTIVATE:
      // Deactivation remembers the focused control, and reactivation restores it unless the dialog
      // is minimized.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) window->dialog.savedFocus = focus;
      } else if (!window->minimized) {
        RestoreFocus(hwnd);
      }
      return 0;
    case WM_NEXTDLGCTL: {
      // A nonzero LOWORD(lParam) means wParam is the target control itself. Otherwise a nonzero
      // wParam moves to the previous stop from the focus, and zero moves to the next.
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(hwnd, GetFocus(), wParam ? TRUE : FALSE);
      if (target) DialogSetFocus(target);
      return 0;
    }
    // The stored id is always reported as valid with DC_HASDEFID.
    case DM_GETDEFID: return MAKELRESULT(window->dialog.defaultId, DC_HASDEFID);
    case DM_SETDEFID: SetDefaultButton(hwnd, static_cast<UINT>(wParam)); return TRUE;
    case WM_GETDLGCODE: return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // An in-memory template comes without a size, so 1 MiB is the bound the reader checks against.
  return CreateDialogFromTemplate(hInstance, lpTemplate, 1 << 20, hWndParent, lpDialogFunc, dwInitParam, u"");
}

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  ResourceData resource;
  if (!FindModuleResource(hInstance, RT_DIALOG, lpTemplateName, resource)) return nullptr;
  return CreateDialogFromTemplate(hInstance, resource.data, resource.size, hWndParent, lpDialogFunc, dwInitParam,
                                  NameOf(lpTemplateName));
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // The dialog is owned by the root of the given parent, and RunModal disables that same window
  // while the dialog runs.
  HWND owner = hWndParent ? Root(hWndParent) : nullptr;
  HWND dialog = CreateDialogFromTemplate(hInstance, hDialogTemplate, 1 << 20, owner, lpDialogFunc, dwInitParam, u"");
  return dialog ? RunModal(dialog, owner) : -1;
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  ResourceData resource;
  // A missing resource or a failed creation gives -1.
  if (!FindModuleResource(hInstance, RT_DIALOG, lpTemplateName, resource)) return -1;
  HWND owner = hWndParent ? Root(hWndParent) : nullptr;
  HWND dialog = CreateDialogFromTemplate(hInstance, resource.data, resource.size, owner, lpDialogFunc, dwInitParam,
                                         NameOf(lpTemplateName));
  return dialog ? RunModal(dialog, owner) : -1;
}

// The owner comes back before the dialog goes, so the owner is the window
// that becomes active again.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  WindowPtr window = Find(hDlg);
  if (!window || !window->dialog.isDialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // RunModal reads the flag and the result; for a modeless dialog this call only hides it.
  window->dialog.ended = true;
  window->dialog.result = nResult;
  if (window->dialog.modal) {
    auto owner = static_cast<HWND>(window->internal);
    if (owner && Find(owner)) EnableWindow(owner, TRUE);
  }
  ShowWindow(hDlg, SW_HIDE);
  // The posted WM_NULL wakes the modal loop's GetMessageW so that it sees the flag.
  PostMessageW(hDlg, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DialogProcedure(hDlg, Msg, wParam, lParam);
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  // Messages for other windows give FALSE. Every message for the dialog or its children is
  // consumed: keys handled here are acted on, and everything else is translated and dispatched
  // below, so the caller must not dispatch it again.
  if (!lpMsg || !hDlg || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) return FALSE;
  // Mnemonics: Alt+letter always, the plain letter when the focus does not
  // take characters (an edit does).
  if (lpMsg->message == WM_SYSCHAR || lpMsg->message == WM_CHAR) {
    LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    bool plain = lpMsg->message == WM_CHAR;
    // Characters up to space are never mnemonics.
    if ((!plain || !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) && lpMsg->wParam > 0x20 &&
        UseMnemonic(hDlg, static_cast<char16_t>(lpMsg->wParam)))
      return TRUE;
  }
  if (lpMsg->message == WM_KEYDOWN) {
    LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    HWND focus = GetFocus();
    switch (lpMsg->wParam) {
      case VK_TAB:
        // A control that wants Tab keeps it, and the key falls through to normal dispatch. Holding
        // Shift moves backwards.
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        if (HWND next = GetNextDlgTabItem(hDlg, focus, (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE))
          DialogSetFocus(next);
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND dialog = hDlg;
        UINT id;
        HWND button;
        // Enter on a focused push button presses that button, and the command goes to the button's
        // own parent, which may be a page. Otherwise the dialog's default id is used.
        if (focus && IsPushButton(focus)) {
          id = static_cast<UINT>(GetDlgCtrlID(focus));
          button = focus;
          dialog = GetAncestor(focus, GA_PARENT);
        } else {
          LRESULT defId = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
          id = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
          button = GetDlgItem(hDlg, static_cast<int>(id));
        }
        // A disabled target only beeps; a missing button still gets the command, with a null
        // control.
        if (button && !IsWindowEnabled(button)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        // Escape sends IDCANCEL whether or not such a button exists.
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        // Arrows move within the focused control's group in its parent. An auto radio button
        // reached this way is also clicked, so the selection follows the focus.
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
        bool previous = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
        HWND next = focus ? GetNextDlgGroupItem(GetAncestor(focus, GA_PARENT), focus, previous) : nullptr;
        if (next && next != focus) {
          DialogSetFocus(next);
          if (ButtonType(next) == BS_AUTORADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
    }
  }
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  if (!FindOrFail(hDlg)) return nullptr;
  // Searches direct children only and returns the first with the id, so controls inside child
  // dialogs are not found.
  for (HWND child : Children(hDlg)) {
    WindowPtr window = Find(child);
    if (window && static_cast<int>(window->id) == nIDDlgItem) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  // Top-level windows have no control id and give 0.
  return window && window->parent ? static_cast<int>(window->id) : 0;
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  std::vector<HWND> order;
  TabOrder(hDlg, order);
  std::vector<HWND> stops;
  // Stops are the usable tab-stop controls in TabOrder.
  for (HWND hwnd : order)
    if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) && Usable(hwnd)) stops.push_back(hwnd);
  if (stops.empty()) return nullptr;
  auto at = hCtl ? std::find(stops.begin(), stops.end(), hCtl) : stops.end();
  // From a control that is not a stop, going forward gives the first stop after it in tab order,
  // or the first stop when none follows; going back gives the last stop. A null or unknown control
  // gives the first or last stop.
  if (at == stops.end()) {
    // From a control that is no stop: the next stop after it in tab order.
    auto position = hCtl ? std::find(order.begin(), order.end(), hCtl) : order.end();
    if (position == order.end()) return bPrevious ? stops.back() : stops.front();
    for (auto it = position; it != order.end(); ++it)
      if (std::find(stops.begin(), stops.end(), *it) != stops.end() && !bPrevious) return *it;
    return bPrevious ? stops.back() : stops.front();
  }
  size_t index = static_cast<size_t>(at - stops.begin());
  // Movement wraps: with three stops, going back from the first gives the third.
  return bPrevious ? stops[(index + stops.size() - 1) % stops.size()] : stops[(index + 1) % stops.size()];
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  // A control whose parent is not hDlg comes back unchanged.
  if (!hDlg || GetAncestor(hCtl, GA_PARENT) != hDlg) return hCtl;
  std::vector<HWND> group = GroupOf(hCtl);
  auto at = std::find(group.begin(), group.end(), hCtl);
  size_t index = static_cast<size_t>(at - group.begin()), count = group.size();
  // The group is cycled in the chosen direction, skipping unusable controls. The control itself
  // comes back when no other member is usable.
  for (size_t step = 1; step < count; ++step) {
    size_t next = bPrevious ? (index + count - step) % count : (index + step) % count;
    if (Usable(group[next])) return group[next];
  }
  return hCtl;
}

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  // A missing item gives 0.
  return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) {
    // A missing item leaves an empty string in the buffer when there is room for one.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  // Signed formatting reads the bits as an int: 0xFFFFFFFF shows as "-1".
  std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
  std::u16string wide(text.begin(), text.end());
  return SetDlgItemTextW(hDlg, nIDDlgItem, wide.c_str());
}

// Leading spaces, an optional minus sign when signed, digits, trailing
// spaces; anything else, or a value out of range, is not translated.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  if (lpTranslated) *lpTranslated = FALSE;
  WCHAR text[64];
  if (!GetDlgItem(hDlg, nIDDlgItem)) return 0;
  // Only the first 63 characters are read.
  GetDlgItemTextW(hDlg, nIDDlgItem, text, 64);
  const WCHAR* c = text;
  while (*c == u' ') ++c;
  bool negative = false;
  // A sign is accepted only when signed; '+' is read and ignored.
  if (bSigned && (*c == u'-' || *c == u'+')) negative = *c++ == u'-';
  if (*c < u'0' || *c > u'9') return 0;
  unsigned long long value = 0;
  for (; *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + static_cast<unsigned>(*c - u'0');
    // Stopping as soon as the value passes UINT_MAX keeps the 64-bit accumulator from overflowing.
    if (value > UINT_MAX) return 0;
  }
  while (*c == u' ') ++c;
  if (*c) return 0;
  // Signed values must lie from -2147483648 to 2147483647.
  if (bSigned && value > (negative ? 2147483648ull : 2147483647ull)) return 0;
  if (lpTranslated) *lpTranslated = TRUE;
  // "-42" returns 4294967254, the bits of -42.
  return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!FindOrFail(hDlg)) return FALSE;
  // Every id from first to last inclusive is set, and missing ids are skipped. TRUE comes back
  // even when none of them exist.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (HWND item = GetDlgItem(hDlg, id)) SendMessageW(item, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  WindowPtr window = DialogOf(hDlg);
  if (!window || !lpRect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Converts in place with the dialog's own base units: left 10 with baseX 8 gives (80+2)/4 = 20.
  int bx = window->dialog.baseX, by = window->dialog.baseY;
  *lpRect = {Scale(lpRect->left, bx, 4), Scale(lpRect->top, by, 8), Scale(lpRect->right, bx, 4),
             Scale(lpRect->bottom, by, 8)};
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) {
  int x = 0, y = 0;
  // Measured from the default font, with the horizontal unit in the low word and the vertical one
  // in the high word.
  MeasureFont(DefaultFont(), x, y);
  return MAKELONG(x, y);
}

}  // extern "C"
