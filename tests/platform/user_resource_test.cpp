// Resources compiled from a resource script into the program: strings,
// dialog templates, menus, icons, the manifest and activation contexts.
#include <commctrl.h>

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// LoadStringW returns the count of UTF-16 units copied, without the terminator.
TEST(Resources, StringsByNumberWithTheBufferRules) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  WCHAR buffer[64];
  EXPECT_EQ(LoadStringW(self, IDS_HELLO, buffer, 64), 5);
  EXPECT_EQ(std::u16string(buffer), u"Hello");
  EXPECT_EQ(LoadStringW(self, IDS_JAPANESE, buffer, 64), 7);
  EXPECT_EQ(std::u16string(buffer), u"日本語の文字列");
  // Number 17 lies in the second block of 16 (17 / 16 + 1 = 2). Its 14 units include the two quote
  // marks.
  EXPECT_EQ(LoadStringW(self, IDS_SECOND_BLOCK, buffer, 64), 14);
  EXPECT_EQ(std::u16string(buffer), u"second \"block\"");
  // A short buffer gets the start of the text and its terminator.
  EXPECT_EQ(LoadStringW(self, IDS_JAPANESE, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"日本語");
  // Size 0 hands out the text in the resource itself.
  const WCHAR* direct = nullptr;
  EXPECT_EQ(LoadStringW(self, IDS_HELLO, reinterpret_cast<LPWSTR>(&direct), 0), 5);
  EXPECT_EQ(std::u16string(direct, 5), u"Hello");

  SetLastError(0);
  // Number 9 shares the first block with 1 and 2 but has no text. The call fails and still empties
  // the buffer.
  EXPECT_EQ(LoadStringW(self, 9, buffer, 64), 0);  // in a block that exists
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(buffer[0], 0);
  SetLastError(0);
  // Number 4000 would lie in block 251 (4000 / 16 + 1), which the program does not have, and it
  // gives the same error.
  EXPECT_EQ(LoadStringW(self, 4000, buffer, 64), 0);  // in no block
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  // 8-bit texts come in the system code page (932), cut in bytes.
  char narrow[64];
  // The seven characters take two bytes each in code page 932, hence 14.
  EXPECT_EQ(LoadStringA(self, IDS_JAPANESE, narrow, 64), 14);
  EXPECT_EQ(std::string(narrow), "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a\x97\xf1");
}

TEST(Resources, FindResourceAndItsErrors) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // The manifest resource has no terminator, so its length comes from SizeofResource.
  std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))), SizeofResource(self, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION), nullptr);
  EXPECT_NE(FindResourceW(self, u"#100", RT_DIALOG), nullptr);  // "#n" names a number

  SetLastError(0);
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(1), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  SetLastError(0);
  // A module handle that names no loaded module gives a third code, ERROR_RESOURCE_DATA_NOT_FOUND.
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEW(100), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

  EXPECT_NE(LoadIconW(self, MAKEINTRESOURCEW(IDI_PROBE)), nullptr);
  SetLastError(0);
  EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(7)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, MenuFromItsTemplate) {
  // The template holds one top-level item whose submenu has Open, a separator and Exit.
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), static_cast<UINT>(IDM_OPEN));
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  // MF_BYCOMMAND also searches submenus, so IDM_EXIT is found from the top-level menu.
  EXPECT_EQ(GetMenuState(menu, IDM_EXIT, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  WCHAR text[32];
  // Six units, with the "&" mnemonic marker kept in the text.
  EXPECT_EQ(GetMenuStringW(menu, IDM_OPEN, text, 32, MF_BYCOMMAND), 6);
  EXPECT_EQ(std::u16string(text), u"開く(&O)");
  // EnableMenuItem answers with the item's previous state, here grayed.
  EXPECT_EQ(EnableMenuItem(menu, IDM_EXIT, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu, IDM_EXIT, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_TRUE(DeleteMenu(file, IDM_OPEN, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(file), 2);
  // After DestroyMenu the handle is dead: counting its items fails with ERROR_INVALID_MENU_HANDLE.
  EXPECT_TRUE(DestroyMenu(menu));
  SetLastError(0);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST(Resources, ActivationContextFromTheManifestResource) {
  ACTCTXW request{};
  request.cbSize = sizeof(ACTCTXW);
  // Both flags are needed so that hModule and lpResourceName are read; the manifest is then taken
  // from this program's resources.
  request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.hModule = GetModuleHandleW(nullptr);
  request.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  // The cookie from activation is what DeactivateActCtx needs to undo this one activation.
  ASSERT_TRUE(ActivateActCtx(context, &cookie));
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&controls));
  HANDLE current = nullptr;
  // GetCurrentActCtx adds a reference, which is why current is released separately from context.
  EXPECT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, context);
  ReleaseActCtx(current);
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(context);

  request.lpResourceName = MAKEINTRESOURCEW(5);  // no such manifest
  SetLastError(0);
  EXPECT_EQ(CreateActCtxW(&request), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A size of 4 is smaller than INITCOMMONCONTROLSEX, so the call fails with
  // ERROR_INVALID_PARAMETER.
  controls.dwSize = 4;
  SetLastError(0);
  EXPECT_FALSE(InitCommonControlsEx(&controls));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

INT_PTR CALLBACK PlainDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  // Ends the dialog with the command's id, so Escape (IDCANCEL) closes it.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(hwnd, LOWORD(wParam));
  // TRUE for WM_INITDIALOG lets the dialog give focus to its first tab stop, which the template
  // test checks.
  return message == WM_INITDIALOG || message == WM_COMMAND;
}

// The controls stand where the template puts them, in the dialog units of
// the template's font, with the template's classes, texts and styles.
class TemplateTest : public WindowTest {};

TEST_F(TemplateTest, DialogControlsFollowTheirTemplate) {
  OnUiThread([] { DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, PlainDialog, 0); });
  HWND dialog = WaitFor(u"サンプル");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(automation::FindDialogByTemplate(GetModuleHandleW(nullptr), IDD_SAMPLE), dialog);
  struct Expected {
    int id;
    const char16_t* className;
    RECT units;
  };
  // Expected rectangles as left, top, right, bottom in dialog units, copied from the template.
  const Expected expected[] = {{IDC_NAME, u"Edit", {52, 7, 152, 21}},
                               {IDC_CHECK, u"Button", {7, 45, 87, 55}},
                               {IDC_COMBO, u"ComboBox", {7, 76, 107, 136}},
                               {IDC_PROGRESS, u"msctls_progress32", {7, 114, 253, 124}},
                               {IDOK, u"Button", {149, 159, 199, 173}}};
  for (const auto& control : expected) {
    auto info = automation::Inspect(GetDlgItem(dialog, control.id));
    ASSERT_TRUE(info) << control.id;
    EXPECT_EQ(info->className, control.className);
    RECT pixels = control.units;
    // Converts the template position to pixels with the dialog's font, to compare against the
    // control's offset from the dialog's window rectangle.
    MapDialogRect(dialog, &pixels);
    RECT client{};
    GetWindowRect(dialog, &client);
    EXPECT_EQ(info->rect.left - client.left, pixels.left) << control.id;
    EXPECT_EQ(info->rect.top - client.top, pixels.top) << control.id;
    // Width is mapped from a rectangle at the origin. IDC_NAME, for example, maps 152 - 52 = 100
    // units.
    RECT size{0, 0, control.units.right - control.units.left, control.units.bottom - control.units.top};
    MapDialogRect(dialog, &size);  // sizes are scaled on their own, as positions are
    EXPECT_EQ(info->rect.right - info->rect.left, size.right) << control.id;
    // dialogRect keeps the template's units unchanged.
    EXPECT_EQ(info->dialogRect.left, control.units.left) << control.id;
    EXPECT_EQ(info->dialogRect.top, control.units.top) << control.id;
  }
  // The up-down control sits in its buddy's right edge.
  auto spin = automation::Inspect(GetDlgItem(dialog, IDC_SPIN));
  auto buddy = automation::Inspect(GetDlgItem(dialog, IDC_SPIN_EDIT));
  EXPECT_EQ(spin->buddy, GetDlgItem(dialog, IDC_SPIN_EDIT));
  // Rearranged, the spin's left edge is the buddy's right edge minus 2, so the spin overlaps its
  // buddy by two pixels.
  EXPECT_EQ(spin->rect.right, buddy->rect.right + spin->rect.right - spin->rect.left - 2);
  EXPECT_EQ(automation::Inspect(GetDlgItem(dialog, IDC_SECRET))->style & ES_PASSWORD, static_cast<DWORD>(ES_PASSWORD));
  EXPECT_FALSE(automation::Inspect(GetDlgItem(dialog, IDC_DISABLED))->enabled);
  EXPECT_EQ(automation::Text(GetDlgItem(dialog, IDOK)), u"OK");
  // The first tab stop has the focus.
  EXPECT_EQ(automation::Focus(), GetDlgItem(dialog, IDC_NAME));
  EXPECT_TRUE(automation::PressKey(dialog, VK_ESCAPE));
}

}  // namespace
