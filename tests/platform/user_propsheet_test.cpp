// Property sheets: pages made when first shown, the notification rules
// (kill-active may refuse, apply may send the sheet back to a page, a
// result counts only with a TRUE return), Apply, OK, Cancel and the result.
#include <commctrl.h>

#include <atomic>
#include <regex>

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// Any window without an IDC_PAGE_EDIT control reads as "two", and so does a null handle from
// CurrentPage.
std::string PageName(HWND page) { return GetDlgItem(page, IDC_PAGE_EDIT) ? "one" : "two"; }

// Reads at most 31 characters plus the terminator. The zeroed buffer makes a page without the edit
// read as empty text.
std::u16string EditText(HWND page) {
  WCHAR text[32] = {};
  GetDlgItemTextW(page, IDC_PAGE_EDIT, text, 32);
  return text;
}

// Page one refuses to be left while its edit says "bad" and refuses to
// apply while it says "invalid". Page two puts "invalid" into its result
// but returns FALSE, which must not count.
INT_PTR CALLBACK PageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Computed for every message; the page's controls already exist by WM_INITDIALOG, so the name is
  // right from the first logged event.
  std::string name = PageName(hwnd);
  switch (message) {
    case WM_INITDIALOG: {
      // For a sheet page, WM_INITDIALOG's lParam is the page's PROPSHEETPAGEW. Its lParam is 10 or
      // 11, set in SetUp, so the log reads "one init 10".
      auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      Log(name + " init " + std::to_string(page->lParam));
      HWND sheet = GetParent(hwnd);
      // Clears the sheet's context-help style from inside the page; the first SheetTest test
      // checks that it stays cleared.
      SetWindowLongPtrW(sheet, GWL_EXSTYLE, GetWindowLongPtrW(sheet, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
      return TRUE;
    }
    case WM_COMMAND:
      // Any edit change or button click marks the page changed, which enables Apply. The tests see
      // it go from disabled to enabled after typing.
      if (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == BN_CLICKED) PropSheet_Changed(GetParent(hwnd), hwnd);
      return TRUE;
    case WM_NOTIFY: {
      auto* notify = reinterpret_cast<PSHNOTIFY*>(lParam);
      switch (notify->hdr.code) {
        case PSN_SETACTIVE: Log(name + " setactive"); return TRUE;
        case PSN_KILLACTIVE: {
          Log(name + " killactive");
          // A stored TRUE refuses the switch. Only the exact text "bad" keeps the sheet on page
          // one; the handler itself still returns TRUE so the result is read.
          SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, EditText(hwnd) == u"bad");
          return TRUE;
        }
        case PSN_APPLY:
          Log(name + " apply " + std::to_string(notify->lParam));
          // Page two stores PSNRET_INVALID but returns FALSE. The tests expect the sheet to ignore
          // that result and go on as if it were PSNRET_NOERROR.
          if (name == "two") {
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, PSNRET_INVALID);
            return FALSE;
          }
          // PSNRET_INVALID makes the sheet stop applying and show page one again, which the "one
          // setactive" event in the invalid-apply test shows.
          SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, EditText(hwnd) == u"invalid" ? PSNRET_INVALID : PSNRET_NOERROR);
          return TRUE;
        case PSN_RESET: Log(name + " reset"); return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// PropertySheetW runs modally on the fixture's UI thread, so the test thread finds the sheet by
// caption and drives it from outside. SetUp must finish before any test reads sheet, tab or apply.
class SheetTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    OnUiThread([this] {
      PROPSHEETPAGEW pages[2] = {};
      for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].hInstance = GetModuleHandleW(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEW(i == 0 ? IDD_PAGE_ONE : IDD_PAGE_TWO);
        pages[i].pfnDlgProc = PageProcedure;
        // Gives page lParams 10 and 11, which come back in the WM_INITDIALOG log lines.
        pages[i].lParam = 10 + i;
      }
      // Only page two takes its tab text from pszTitle; page one's tab text is left to its dialog
      // template.
      pages[1].dwFlags = PSP_USETITLE;
      pages[1].pszTitle = u"オプション";
      PROPSHEETHEADERW header{};
      header.dwSize = sizeof header;
      // PSH_PROPSHEETPAGE makes ppsp an array of page descriptions rather than handles, so each
      // page is created only when it is first shown.
      header.dwFlags = PSH_PROPSHEETPAGE;
      header.pszCaption = u"テスト";
      header.nPages = 2;
      header.ppsp = pages;
      // Returns only when the sheet closes; until then result keeps -2.
      result = PropertySheetW(&header);
    });
    sheet = WaitFor(u"テスト");
    ASSERT_NE(sheet, nullptr);
    tab = GetDlgItem(sheet, IDC_PS_TABCONTROL);
    apply = GetDlgItem(sheet, IDC_PS_APPLYNOW);
  }
  HWND CurrentPage() { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  // Selecting all first makes the typed text replace the old contents. Idle lets the EN_CHANGE and
  // PSN handling run before the test checks anything.
  void TypeIntoPageOne(const std::u16string& text) {
    HWND edit = automation::FindControl(sheet, IDC_PAGE_EDIT);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    automation::Type(edit, text);
    Idle();
  }
  // Joining the UI thread waits for PropertySheetW to return, so the result is final. Call it only
  // after the sheet has been told to close, or it blocks.
  INT_PTR Finish() {
    ui.join();
    return result;
  }

  // Atomic because the UI thread writes it while the test thread may read it.
  std::atomic<INT_PTR> result{-2};
  HWND sheet = nullptr, tab = nullptr, apply = nullptr;
};

TEST_F(SheetTest, OkAppliesEveryCreatedPageAfterKillActive) {
  // Page two has no init or setactive events: it is only created when its tab is first shown.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"one init 10", "one setactive"}));
  EXPECT_EQ(automation::Inspect(tab)->items, (std::vector<std::u16string>{u"一般", u"オプション"}));
  EXPECT_FALSE(IsWindowEnabled(apply));
  EXPECT_FALSE(GetWindowLongPtrW(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);  // removed by the page
  TypeIntoPageOne(u"5");
  EXPECT_TRUE(IsWindowEnabled(apply));
  TakeEvents();
  automation::PressKey(sheet, VK_RETURN);  // OK is the default button
  // PropertySheetW answers 1 after a change was applied. The PSN_APPLY lParam of 1 marks an apply
  // that closes the sheet; Apply Now sends 0.
  EXPECT_EQ(Finish(), 1);
  // Page two was never shown, so never made, so never asked.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"one killactive", "one apply 1"}));
}

TEST_F(SheetTest, ARefusingPageKeepsTheSheetAndApplyNowStaysOpen) {
  TypeIntoPageOne(u"bad");
  TakeEvents();
  // Page one holds "bad", so kill-active refuses, and the tab selection springs back to 0.
  ASSERT_TRUE(automation::SelectItem(tab, 1));
  Idle();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"one killactive"});
  EXPECT_EQ(PageName(CurrentPage()), "one");
  EXPECT_EQ(automation::Inspect(tab)->selection, 0);

  TypeIntoPageOne(u"good");
  ASSERT_TRUE(automation::SelectItem(tab, 1));
  Idle();
  EXPECT_EQ(PageName(CurrentPage()), "two");
  TakeEvents();
  // Apply Now asks every created page, in order, after the current page's kill-active. Because
  // nothing refused, Apply is disabled again and the sheet stays open.
  ASSERT_TRUE(automation::Click(apply));
  Idle();
  // Page two's result does not count: it returned FALSE.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"two killactive", "one apply 0", "two apply 0"}));
  EXPECT_FALSE(IsWindowEnabled(apply));
  EXPECT_TRUE(IsWindowVisible(sheet));

  // Cancel still answers 1, and sends PSN_RESET to both created pages.
  ASSERT_TRUE(automation::Click(GetDlgItem(sheet, IDCANCEL)));
  EXPECT_EQ(Finish(), 1);  // changes were applied before the cancel
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"one reset", "two reset"}));
}

// The tabs where the desktop describes them: a click on one shows its page
// (the page may still refuse to be left), a click beside the tabs nothing.
TEST_F(SheetTest, ClickOnATabShowsItsPage) {
  // The tab rectangles come from the desktop description text, and each tab's middle is the
  // average of its edges. For example, [10,4,60,24] gives (35,14).
  const std::string description = automation::DescribeDesktopWindow(sheet);
  std::vector<POINT> middles;
  const std::regex tabRect(R"re("text":"[^"]*","rect":\[(-?\d+),(-?\d+),(-?\d+),(-?\d+)\])re");
  const size_t tabs = description.find("\"tabs\":");
  ASSERT_NE(tabs, std::string::npos) << description;
  // Keeps the text from "tabs" up to the first bracket of the closing "]}]". If that marker is
  // missing, npos + 1 wraps to 0 and substr takes the rest of the text.
  const std::string tabList = description.substr(tabs, description.find("]}]", tabs) + 1 - tabs);
  for (std::sregex_iterator at(tabList.begin(), tabList.end(), tabRect), end; at != end; ++at)
    middles.push_back(POINT{(std::stoi((*at)[1]) + std::stoi((*at)[3])) / 2, (std::stoi((*at)[2]) + std::stoi((*at)[4])) / 2});
  ASSERT_EQ(middles.size(), 2u) << description;
  const auto clickAt = [&](POINT point) {
    ASSERT_TRUE(automation::ClickAt(sheet, point));
    Idle();
  };
  clickAt(middles[1]);
  EXPECT_EQ(PageName(CurrentPage()), "two");
  // 200 pixels right of the second tab's middle is past the last tab, so no page changes.
  clickAt(POINT{middles[1].x + 200, middles[1].y});  // right of the last tab
  EXPECT_EQ(PageName(CurrentPage()), "two");
  clickAt(middles[0]);
  EXPECT_EQ(PageName(CurrentPage()), "one");
  TypeIntoPageOne(u"bad");
  clickAt(middles[1]);
  EXPECT_EQ(PageName(CurrentPage()), "one");
  EXPECT_EQ(automation::Inspect(tab)->selection, 0);
  // Escape cancels; nothing was applied in this test, so the result is 0.
  automation::PressKey(sheet, VK_ESCAPE);
  EXPECT_EQ(Finish(), 0);
}

TEST_F(SheetTest, InvalidApplyShowsThePageAndCancelAnswersZero) {
  TypeIntoPageOne(u"invalid");
  ASSERT_TRUE(automation::SelectItem(tab, 1));
  Idle();
  TakeEvents();
  // Page one holds "invalid", so its apply fails and the sheet returns to page one before page two
  // is asked. That is why "two apply" is missing from the expected events.
  automation::Click(GetDlgItem(sheet, IDOK));
  Idle();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"two killactive", "one apply 1", "one setactive"}));
  EXPECT_EQ(PageName(CurrentPage()), "one");
  EXPECT_TRUE(IsWindowVisible(sheet));

  // Saves a picture of the sheet as it stands on the returned page, in the folder named by
  // KV_TEST_OUTPUT.
  std::string path = std::string(KV_TEST_OUTPUT) + "/property_sheet.png";
  EXPECT_TRUE(automation::DrawToPng(sheet, path));
  automation::PressKey(sheet, VK_ESCAPE);
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"one reset", "two reset"}));
}

TEST(PropertySheets, BadHeadersAndPages) {
  SetLastError(0);
  // A null header fails with -1 and ERROR_INVALID_PARAMETER.
  EXPECT_EQ(PropertySheetW(nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.nPages = 1;
  // The handle is not one CreatePropertySheetPageW returned, so building a sheet from it fails and
  // destroying it gives ERROR_INVALID_HANDLE.
  HPROPSHEETPAGE missing = reinterpret_cast<HPROPSHEETPAGE>(0x1000);
  header.phpage = &missing;
  SetLastError(0);
  EXPECT_EQ(PropertySheetW(&header), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  PROPSHEETPAGEW page{};
  page.dwSize = 12;  // too small for any version of the structure
  SetLastError(0);
  EXPECT_EQ(CreatePropertySheetPageW(&page), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DestroyPropertySheetPage(missing));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
