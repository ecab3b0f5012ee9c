// The halftone user-interface library "htui.dll": HTUI_ColorAdjustmentW, the
// dialog that edits a COLORADJUSTMENT. Every field is kept in its documented
// range: values handed in are shown clamped, typed values are clamped when
// the field is left and again at OK; text that is no number keeps the value.
#include <htui.h>
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "resource.h"

// Gives the exported entry points C linkage and default visibility, so they keep their plain names
// in the library's export table.
#define HTUI_API extern "C" __attribute__((visibility("default")))

namespace {

// Module handle recorded by DllMain at process attach; the dialog template and every string
// resource are loaded from it, so it stays null until then.
HINSTANCE instance = nullptr;

// Gamma values are stored in ten-thousandths and shown with a decimal point; Whole values are
// shown and typed as plain integers.
enum class Kind { Gamma, Whole };  // gamma shown as 1.00 for 10000

// Describes one edit control and the COLORADJUSTMENT member behind it, so Get, Set, Format and
// Parse can handle every field from the table instead of by name.
struct Field {
  int control;
  int spin;  // 0: none
  // Byte offset of the member inside COLORADJUSTMENT; isSigned picks whether its two bytes are
  // read and written as SHORT or WORD.
  size_t offset;
  bool isSigned;
  // Inclusive range that Set clamps to; for fields with a spin control it is also the spin's
  // range.
  int low, high;
  Kind kind;
  bool colourOnly;  // left out for monochrome output
};

// Show, ReadAll and Clamped walk this table in order; only the last four entries have spin
// controls, and only the last two are disabled for monochrome output.
constexpr Field kFields[] = {
    {IDC_RED_GAMMA, 0, offsetof(COLORADJUSTMENT, caRedGamma), false, RGB_GAMMA_MIN, RGB_GAMMA_MAX, Kind::Gamma, false},
    {IDC_GREEN_GAMMA, 0, offsetof(COLORADJUSTMENT, caGreenGamma), false, RGB_GAMMA_MIN, RGB_GAMMA_MAX, Kind::Gamma,
     false},
    {IDC_BLUE_GAMMA, 0, offsetof(COLORADJUSTMENT, caBlueGamma), false, RGB_GAMMA_MIN, RGB_GAMMA_MAX, Kind::Gamma, false},
    {IDC_REFERENCE_BLACK, 0, offsetof(COLORADJUSTMENT, caReferenceBlack), false, REFERENCE_BLACK_MIN,
     REFERENCE_BLACK_MAX, Kind::Whole, false},
    {IDC_REFERENCE_WHITE, 0, offsetof(COLORADJUSTMENT, caReferenceWhite), false, REFERENCE_WHITE_MIN,
     REFERENCE_WHITE_MAX, Kind::Whole, false},
    {IDC_CONTRAST, IDC_CONTRAST_SPIN, offsetof(COLORADJUSTMENT, caContrast), true, COLOR_ADJ_MIN, COLOR_ADJ_MAX,
     Kind::Whole, false},
    {IDC_BRIGHTNESS, IDC_BRIGHTNESS_SPIN, offsetof(COLORADJUSTMENT, caBrightness), true, COLOR_ADJ_MIN, COLOR_ADJ_MAX,
     Kind::Whole, false},
    {IDC_COLORFULNESS, IDC_COLORFULNESS_SPIN, offsetof(COLORADJUSTMENT, caColorfulness), true, COLOR_ADJ_MIN,
     COLOR_ADJ_MAX, Kind::Whole, true},
    {IDC_RED_GREEN_TINT, IDC_RED_GREEN_TINT_SPIN, offsetof(COLORADJUSTMENT, caRedGreenTint), true, COLOR_ADJ_MIN,
     COLOR_ADJ_MAX, Kind::Whole, true},
};
// Labels of the two colour-only fields, disabled along with them when the output is monochrome.
constexpr int kColourLabels[] = {IDC_COLORFULNESS_LABEL, IDC_RED_GREEN_TINT_LABEL};

// What the Defaults button loads: each gamma at 10000 (shown 1.00), reference black at its
// minimum, reference white at its maximum, and flags and the four adjustments at zero.
constexpr COLORADJUSTMENT kDefaults = {sizeof(COLORADJUSTMENT), 0, ILLUMINANT_DEVICE_DEFAULT, 10000, 10000, 10000,
                                       REFERENCE_BLACK_MIN, REFERENCE_WHITE_MAX, 0, 0, 0, 0};

// Shared by HTUI_ColorAdjustmentW and the dialog procedure through DWLP_USER; it lives on the
// caller's stack for the whole DialogBoxParamW call, and only working is ever changed.
struct Session {
  COLORADJUSTMENT working;
  const WCHAR* title;
  bool monochrome;
  bool permission;
};

// Copies the two bytes out with memcpy rather than through a cast pointer; signed fields
// sign-extend, so a stored SHORT of -100 comes back as -100, while WORD fields zero-extend.
int Get(const COLORADJUSTMENT& adjustment, const Field& field) {
  const auto* at = reinterpret_cast<const BYTE*>(&adjustment) + field.offset;
  if (field.isSigned) {
    SHORT value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void Set(COLORADJUSTMENT& adjustment, const Field& field, int value) {
  auto* at = reinterpret_cast<BYTE*>(&adjustment) + field.offset;
  // Clamping before the narrowing cast keeps the cast from wrapping: a typed 70000 for a signed
  // field is first brought down to its high bound.
  value = std::clamp(value, field.low, field.high);
  if (field.isSigned) {
    auto stored = static_cast<SHORT>(value);
    std::memcpy(at, &stored, sizeof stored);
  } else {
    auto stored = static_cast<WORD>(value);
    std::memcpy(at, &stored, sizeof stored);
  }
}

// Gamma with at least two and at most four decimals ("1.00", "2.345").
std::u16string Format(const Field& field, int value) {
  std::string text = std::to_string(value);
  if (field.kind == Kind::Gamma) {
    // Adding 10000 pads the remainder to four digits before the leading 1 is cut off: 23450 gives
    // "13450", then "3450", trimmed to "345", giving "2.345"; 10000 gives "0000", trimmed to "00",
    // giving "1.00".
    std::string decimals = std::to_string(10000 + value % 10000).substr(1);
    while (decimals.size() > 2 && decimals.back() == '0') decimals.pop_back();
    text = std::to_string(value / 10000) + "." + decimals;
  }
  // The text holds only digits, a minus sign and a point, so widening each char to char16_t keeps
  // it unchanged.
  return std::u16string(text.begin(), text.end());
}

// A typed value in the field's unit: an optional minus and digits; gamma
// also a point and up to four decimals. False for anything else.
bool Parse(const Field& field, const std::u16string& text, int& value) {
  size_t at = 0;
  bool negative = at < text.size() && text[at] == u'-';
  if (negative) ++at;
  long whole = 0, fraction = 0, scale = 10000;
  size_t digits = 0;
  // The whole part stops growing at 1000000, so a long run of digits cannot overflow; the field's
  // own range then clamps it further.
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits)
    whole = std::min(whole * 10 + (text[at] - u'0'), 1000000L);
  if (field.kind == Kind::Gamma && at < text.size() && text[at] == u'.') {
    // scale runs 1000, 100, 10, 1, so "2.345" adds 3000+400+50 for 23450; digits past the fourth
    // are accepted but add nothing. Whole fields never consume the point, so "1.5" fails there.
    for (++at; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits)
      if (scale > 1) fraction += (text[at] - u'0') * (scale /= 10);
  }
  // Rejects empty text, a lone "-" or ".", and any trailing character; "1." is accepted as 10000.
  if (digits == 0 || at != text.size()) return false;
  long result = field.kind == Kind::Gamma ? whole * 10000 + fraction : whole;
  // The final clamp bounds the result before the int conversion; a negative gamma such as "-5"
  // becomes -50000, and Set later raises it to the field's minimum.
  value = static_cast<int>(std::clamp<long>(negative ? -result : result, -1000000, 1000000));
  return true;
}

void Show(HWND dialog, const COLORADJUSTMENT& adjustment) {
  // The illuminant names were added in index order, so the combo selection position is the stored
  // index.
  SendDlgItemMessageW(dialog, IDC_ILLUMINANT, CB_SETCURSEL, adjustment.caIlluminantIndex, 0);
  for (const Field& field : kFields) SetDlgItemTextW(dialog, field.control, Format(field, Get(adjustment, field)).c_str());
  CheckDlgButton(dialog, IDC_NEGATIVE, (adjustment.caFlags & CA_NEGATIVE) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_LOG_FILTER, (adjustment.caFlags & CA_LOG_FILTER) ? BST_CHECKED : BST_UNCHECKED);
}

// Takes a field's text into the working values and shows what was kept.
void ReadField(HWND dialog, Session& session, const Field& field) {
  // A 32-character buffer holds at most 31 characters of text; anything longer is cut off before
  // parsing.
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, field.control, text, 32);
  int value = 0;
  // Text that does not parse leaves the working value as it was; either way the field is rewritten
  // below, so "abc" reverts to the kept value and "0.5" for a gamma shows as the clamped minimum.
  if (Parse(field, text, value)) Set(session.working, field, value);
  SetDlgItemTextW(dialog, field.control, Format(field, Get(session.working, field)).c_str());
}

// Reads every field again at OK, since the field last edited may not have lost focus and sent
// EN_KILLFOCUS.
void ReadAll(HWND dialog, Session& session) {
  for (const Field& field : kFields) ReadField(dialog, session, field);
  LRESULT illuminant = SendDlgItemMessageW(dialog, IDC_ILLUMINANT, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative value when nothing is selected; the index handed in is then
  // kept.
  if (illuminant >= 0) session.working.caIlluminantIndex = static_cast<WORD>(illuminant);
  // Only the two checkbox bits are replaced; any other bits of caFlags pass through unchanged.
  WORD flags = session.working.caFlags & ~(CA_NEGATIVE | CA_LOG_FILTER);
  if (IsDlgButtonChecked(dialog, IDC_NEGATIVE) == BST_CHECKED) flags |= CA_NEGATIVE;
  if (IsDlgButtonChecked(dialog, IDC_LOG_FILTER) == BST_CHECKED) flags |= CA_LOG_FILTER;
  session.working.caFlags = flags;
}

void Initialise(HWND dialog, Session& session) {
  // The caption is set only for a non-null, non-empty title; the title is cut to 256 characters so
  // that, with a format string of at most 63, it fits the 320-character caption.
  if (session.title && *session.title) {
    WCHAR format[64], caption[320];
    if (LoadStringW(instance, IDS_TITLE, format, 64)) {
      std::u16string title(session.title, std::min<size_t>(std::char_traits<WCHAR>::length(session.title), 256));
      wsprintfW(caption, format, title.c_str());
      SetWindowTextW(dialog, caption);
    }
  }
  // The names go in index order from ILLUMINANT_DEVICE_DEFAULT so that Show and ReadAll can use
  // the selection position as caIlluminantIndex.
  for (int index = ILLUMINANT_DEVICE_DEFAULT; index <= ILLUMINANT_MAX_INDEX; ++index) {
    WCHAR name[64] = {};
    LoadStringW(instance, IDS_ILLUMINANT_FIRST + index, name, 64);
    SendDlgItemMessageW(dialog, IDC_ILLUMINANT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  for (const Field& field : kFields)
    if (field.spin) SendDlgItemMessageW(dialog, field.spin, UDM_SETRANGE32, static_cast<WPARAM>(field.low), field.high);
  Show(dialog, session.working);
  for (const Field& field : kFields) {
    // A field is editable only with update permission, and colour-only fields are also disabled
    // when the output is monochrome.
    bool enabled = session.permission && !(field.colourOnly && session.monochrome);
    EnableWindow(GetDlgItem(dialog, field.control), enabled);
    if (field.spin) EnableWindow(GetDlgItem(dialog, field.spin), enabled);
  }
  if (session.monochrome)
    for (int label : kColourLabels) EnableWindow(GetDlgItem(dialog, label), FALSE);
  // Without permission the illuminant, both checkboxes and Defaults are disabled too, leaving OK
  // and Cancel as the only actions.
  if (!session.permission)
    for (int control : {IDC_ILLUMINANT, IDC_NEGATIVE, IDC_LOG_FILTER, IDC_DEFAULTS})
      EnableWindow(GetDlgItem(dialog, control), FALSE);
}

INT_PTR CALLBACK ColorAdjustmentProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the session; messages that arrive earlier reach WM_COMMAND's
  // check and fall through to default processing.
  auto* session = reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Initialise(dialog, *reinterpret_cast<Session*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      if (!session) break;
      int id = LOWORD(wParam);
      // Each EN_KILLFOCUS is consumed here, but only one from a table field's control is read
      // back; spin buttons change the text, and the value is taken only when focus leaves.
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        for (const Field& field : kFields)
          if (field.control == id) ReadField(dialog, *session, field);
        return TRUE;
      }
      switch (id) {
        case IDOK:
          // Without permission nothing is read, and the caller's structure is not written back
          // either.
          if (session->permission) ReadAll(dialog, *session);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_DEFAULTS:
          // Replaces the whole working copy, flags and illuminant included; nothing reaches the
          // caller until OK.
          session->working = kDefaults;
          Show(dialog, session->working);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// The values handed in, each brought into its range.
COLORADJUSTMENT Clamped(const COLORADJUSTMENT& given) {
  COLORADJUSTMENT adjustment = given;
  for (const Field& field : kFields) Set(adjustment, field, Get(given, field));
  adjustment.caIlluminantIndex = std::min<WORD>(given.caIlluminantIndex, ILLUMINANT_MAX_INDEX);
  return adjustment;
}

}  // namespace

// Returns -1 with ERROR_INVALID_PARAMETER for a null pointer or a wrong caSize, -1 when the dialog
// cannot be created, 0 on Cancel, and 1 on OK.
HTUI_API LONG WINAPI HTUI_ColorAdjustmentW(LPWSTR pCallerTitle, HANDLE hDefDIB, LPWSTR pDefDIBTitle,
                                           PCOLORADJUSTMENT pColorAdjustment, BOOL ShowMonochromeOnly,
                                           BOOL UpdatePermission) {
  if (!pColorAdjustment || pColorAdjustment->caSize != sizeof(COLORADJUSTMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Registers the up-down class before the template creates its spin controls.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  Session session = {Clamped(*pColorAdjustment), pCallerTitle, ShowMonochromeOnly != FALSE, UpdatePermission != FALSE};
  INT_PTR answer = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_COLOR_ADJUSTMENT), GetActiveWindow(),
                                   ColorAdjustmentProc, reinterpret_cast<LPARAM>(&session));
  if (answer == -1) return -1;
  if (answer != IDOK) return 0;
  // The edited values are copied out only on OK and only with permission; otherwise the caller's
  // structure is left as it was.
  if (UpdatePermission) *pColorAdjustment = session.working;
  return 1;
}

HTUI_API BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // Only process attach is handled; the handle stays recorded until the module unloads.
  if (reason == DLL_PROCESS_ATTACH) instance = module;
  return TRUE;
}
