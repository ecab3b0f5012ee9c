// The help viewer hhctrl.ocx and the driver's help file, reached as the
// driver reaches them: HtmlHelpW with the help path in the printer-driver
// directory. A small host window plays a page: F1 or a right click on a
// control asks for its topic popup, and it runs the index and keyword
// commands on its own thread.
#include <htmlhelp.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "help_archive.h"
#include "platform/loader.h"
#include "platform/text.h"
#include "user_fixture.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

constexpr int kLabelList = 2008, kNoTopic = 1039, kVersion = 2006;
// Control -> topic, as a page passes them.
const DWORD kTopics[] = {kLabelList, 1000, kVersion, 1090, kNoTopic, 0, 0};
constexpr UINT kRunCommand = WM_APP;  // wParam: command, lParam: HH_AKLINK or null

std::u16string helpFile;  // the file reference the host passes

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HELP:
      HtmlHelpW(static_cast<HWND>(reinterpret_cast<HELPINFO*>(lParam)->hItemHandle), helpFile.c_str(),
                HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(kTopics));
      return TRUE;
    case WM_CONTEXTMENU:
      HtmlHelpW(reinterpret_cast<HWND>(wParam), helpFile.c_str(), HH_TP_HELP_CONTEXTMENU,
                reinterpret_cast<DWORD_PTR>(kTopics));
      return 0;
    case kRunCommand:
      return reinterpret_cast<LRESULT>(HtmlHelpW(hwnd, helpFile.c_str(), static_cast<UINT>(wParam),
                                                 static_cast<DWORD_PTR>(lParam)));
    case WM_CLOSE: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The help path as the driver builds it.
std::u16string DriverHelpPath() {
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                         &needed));
  return std::u16string(directory) + u"\\3\\QDLBPD7.CHM";
}

help::Archive ReadHelpFile() {
  std::string local = platform::LocateInstalledFile(DriverHelpPath());
  EXPECT_FALSE(local.empty());
  std::ifstream in(local, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<help::Archive> archive = help::ReadArchive(bytes);
  EXPECT_TRUE(archive.has_value());
  return archive.value_or(help::Archive{});
}

class HelpTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    platform::SetSpoolerStorePath(folder + "/spooler.db");
    helpFile = DriverHelpPath() + u"::/help.txt";
  }
  void TearDown() override {
    if (host) PostMessageW(host, WM_CLOSE, 0, 0);
    WindowTest::TearDown();
  }
  // The host with its controls on a thread of its own.
  void StartHost() {
    std::promise<HWND> made;
    OnUiThread([&made] {
      WNDCLASSW cls{0, HostProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"HelpHost"};
      RegisterClassW(&cls);
      HWND window = CreateWindowExW(0, u"HelpHost", u"ヘルプの確認", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 300,
                                    160, nullptr, nullptr, nullptr, nullptr);
      for (auto [id, text, y] : {std::tuple{kLabelList, u"ラベル", 10}, {kVersion, u"バージョン情報(&V)...", 50},
                                 {kNoTopic, u"なし", 90}})
        CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, y, 150, 30, window,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
      made.set_value(window);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
      DestroyWindow(window);
    });
    host = made.get_future().get();
    Idle();
  }
  HWND Run(UINT command, const HH_AKLINK* link = nullptr) {
    auto window = reinterpret_cast<HWND>(SendMessageW(host, kRunCommand, command, reinterpret_cast<LPARAM>(link)));
    Idle();
    return window;
  }
  // The top-level windows of the host's thread other than the host.
  std::vector<HWND> HelpWindows() {
    std::vector<HWND> found;
    for (HWND window : automation::TopLevelWindows())
      if (window != host && IsWindowVisible(window)) found.push_back(window);
    return found;
  }
  // A right click on a control of the host, at its middle; the host's
  // picture has a 3-pixel frame and a 22-pixel caption above its client area.
  bool RightClick(int id) {
    POINT client{};
    ClientToScreen(host, &client);
    RECT control{};
    GetWindowRect(automation::FindControl(host, id), &control);
    return automation::RightClickAt(host, {(control.left + control.right) / 2 - client.x + 3,
                                           (control.top + control.bottom) / 2 - client.y + 25});
  }
  void Picture(HWND window, const std::string& name) {
    EXPECT_TRUE(automation::DrawToPng(window, std::string(KV_TEST_OUTPUT) + "/" + name + ".png"));
  }
  HWND host = nullptr;
};

// Every topic number the driver's pages and dialogs name has a popup text,
// and every keyword the driver looks up is in the index with a page.
TEST_F(HelpTest, HelpFileHoldsEveryTopicAndKeywordTheDriverUses) {
  help::Archive archive = ReadHelpFile();
  auto topics = help::ParseTopics(archive["help.txt"]);
  std::set<uint32_t> used;
  for (uint32_t topic = 1000; topic <= 1120; topic += 10) used.insert(topic);  // "ラベル" page
  for (uint32_t topic : {1200, 1210, 1220, 1240, 1400, 1410, 1420, 1440, 3000, 3010, 3020}) used.insert(topic);
  for (uint32_t topic = 2100; topic <= 2250; topic += 10)
    if (topic != 2200) used.insert(topic);  // label editor
  for (uint32_t topic = 2500; topic <= 2580; topic += 10) used.insert(topic);  // utility page
  for (uint32_t topic = 5000; topic <= 5100; topic += 10) used.insert(topic);
  for (uint32_t topic : used) {
    SCOPED_TRACE(topic);
    ASSERT_TRUE(topics.contains(topic));
    EXPECT_FALSE(topics[topic].empty());
  }
  for (const char* ribbon : {"ワックス", "セミレジン", "レジン"})
    for (const char* model : {"（KV-730Ne）", "（KV-8800T）", "（KV-5200T）"}) {
      std::string keyword = std::string("熱転写で") + ribbon + "リボン使用時の濃度目安表" + model;
      SCOPED_TRACE(keyword);
      bool found = false;
      for (const auto& entry : help::ParseIndex(archive["index.txt"]))
        found = found || (entry.keyword == keyword && !archive[entry.page].empty());
      EXPECT_TRUE(found);
    }
  bool sensor = false;
  for (const auto& entry : help::ParseIndex(archive["index.txt"])) sensor = sensor || entry.keyword == "センサー検出調整(5200)";
  EXPECT_TRUE(sensor);
}

// F1 and a right click show the control's topic under it; a click on it, a
// key or a click elsewhere closes the popup; a control without a topic
// shows nothing.
TEST_F(HelpTest, PopupShowsTheControlsTopicAndClosesOnClickOrKey) {
  StartHost();
  HWND list = automation::FindControl(host, kLabelList);
  ASSERT_TRUE(automation::SetFocusTo(list));
  ASSERT_TRUE(automation::PressKey(host, VK_F1));
  Idle();
  std::vector<HWND> shown = HelpWindows();
  ASSERT_EQ(shown.size(), 1u);
  Picture(shown[0], "help_popup");
  RECT popup{}, control{};
  GetWindowRect(shown[0], &popup);
  GetWindowRect(list, &control);
  EXPECT_GE(popup.top, control.bottom);
  ASSERT_TRUE(automation::PressKey(shown[0], VK_ESCAPE));
  Idle();
  EXPECT_TRUE(HelpWindows().empty());
  EXPECT_EQ(automation::Focus(GetWindowThreadProcessId(host, nullptr)), list);

  HWND version = automation::FindControl(host, kVersion);
  ASSERT_TRUE(RightClick(kVersion));
  Idle();
  shown = HelpWindows();
  ASSERT_EQ(shown.size(), 1u);
  GetWindowRect(version, &control);
  GetWindowRect(shown[0], &popup);
  EXPECT_GE(popup.top, control.bottom);
  ASSERT_TRUE(automation::ClickAt(shown[0], {5, 5}));
  Idle();
  EXPECT_TRUE(HelpWindows().empty());

  // A click elsewhere takes the focus and closes the popup too.
  ASSERT_TRUE(RightClick(kLabelList));
  Idle();
  ASSERT_EQ(HelpWindows().size(), 1u);
  ASSERT_TRUE(automation::Click(version));
  Idle();
  EXPECT_TRUE(HelpWindows().empty());

  ASSERT_TRUE(RightClick(kNoTopic));  // the control whose topic is 0
  Idle();
  EXPECT_TRUE(HelpWindows().empty());
}

// The index lists the keywords; a keyword found opens its page, one not
// found leaves the index open with the keyword typed.
TEST_F(HelpTest, IndexAndKeywordLookUp) {
  StartHost();
  HWND index = Run(HH_DISPLAY_INDEX);
  ASSERT_NE(index, nullptr);
  auto list = automation::Inspect(automation::FindControl(index, 1003));
  ASSERT_TRUE(list.has_value());
  EXPECT_GE(list->items.size(), 10u);
  EXPECT_TRUE(automation::Text(automation::FindControl(index, 1005)).empty());

  struct Case {
    std::u16string keywords;
    BOOL indexOnFail;
    bool window;
    std::u16string pageStart;  // empty: no page shown
  };
  const Case cases[] = {
      {u"熱転写でレジンリボン使用時の濃度目安表（KV-8800T）", TRUE, true, u"熱転写でレジンリボン使用時の濃度目安表"},
      {u"ない言葉;センサー検出調整(5200)", TRUE, true, u"センサー検出調整"},
      {u"ない言葉", TRUE, true, u""},
      {u"ない言葉", FALSE, false, u""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(test.keywords));
    HH_AKLINK link{sizeof link, FALSE, test.keywords.c_str(), nullptr, nullptr, nullptr, nullptr, test.indexOnFail};
    HWND viewer = Run(HH_KEYWORD_LOOKUP, &link);
    EXPECT_EQ(viewer != nullptr, test.window);
    if (!viewer) continue;
    EXPECT_EQ(viewer, index);  // one window a help file
    std::u16string page = automation::Text(automation::FindControl(viewer, 1005));
    EXPECT_TRUE(page.starts_with(test.pageStart)) << platform::Utf16ToUtf8(page);
    EXPECT_EQ(page.empty(), test.pageStart.empty());
    if (test.pageStart == u"熱転写でレジンリボン使用時の濃度目安表") Picture(viewer, "help_index_page");
  }
  EXPECT_EQ(automation::Text(automation::FindControl(index, 1002)), u"ない言葉");

  // Choosing from the list as a person would: double click shows the page.
  ASSERT_TRUE(automation::SelectItem(automation::FindControl(index, 1003), 0));
  ASSERT_TRUE(automation::Click(automation::FindControl(index, 1004)));
  Idle();
  EXPECT_FALSE(automation::Text(automation::FindControl(index, 1005)).empty());
  ASSERT_TRUE(automation::Click(automation::FindControl(index, IDCANCEL)));
  Idle();
  EXPECT_FALSE(IsWindow(index));
}

// A missing or damaged help file shows nothing, whatever the command.
TEST_F(HelpTest, MissingOrDamagedHelpFileShowsNothing) {
  std::string good;
  {
    std::ifstream in(platform::LocateInstalledFile(DriverHelpPath()), std::ios::binary);
    good.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"foreign", "ITSF\x03\0\0\0 not ours"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"oversized entry", "KVHELP1\nhelp.txt\n99999999\n.topic 1000\nx\n"},
      {"bad name", "KVHELP1\n../help.txt\n3\nabc\n"},
  };
  StartHost();
  HH_AKLINK link{sizeof link, FALSE, u"センサー検出調整(5200)", nullptr, nullptr, nullptr, nullptr, TRUE};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::string path = folder + "/damaged.chm";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    helpFile = platform::Utf8ToUtf16(path) + u"::/help.txt";
    EXPECT_EQ(Run(HH_DISPLAY_INDEX), nullptr);
    EXPECT_EQ(Run(HH_KEYWORD_LOOKUP, &link), nullptr);
    ASSERT_TRUE(RightClick(kLabelList));
    Idle();
    EXPECT_TRUE(HelpWindows().empty());
  }
  helpFile = u"C:\\WINDOWS\\nowhere\\MISSING.CHM::/help.txt";
  EXPECT_EQ(Run(HH_DISPLAY_INDEX), nullptr);
  ASSERT_TRUE(RightClick(kLabelList));
  Idle();
  EXPECT_TRUE(HelpWindows().empty());
}

}  // namespace
