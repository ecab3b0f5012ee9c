// The file-open dialog driven as a person would: typing a name, choosing
// from the list, entering a folder, filters, cancel and a buffer too small.
#include <filesystem>
#include <fstream>

#include "user_fixture.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// Border width on each side and caption height, in pixels of the dialog's picture.
constexpr int kFrame = 3, kCaption = 22;  // of the dialog's picture
// Pairs of a description and a pattern, each ending in a null. The literal's own terminator closes
// the list with a double null.
constexpr char16_t kFilter[] = u"印刷データ (*.BIN)\0*.BIN\0すべてのファイル (*.*)\0*.*\0";

// Each byte becomes one char16_t and each slash a backslash, so this gives the right text only for
// ASCII paths.
std::u16string WindowsForm(const std::string& path) {
  std::u16string text(path.begin(), path.end());
  for (auto& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

class FileDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    files = folder + "/files";
    std::filesystem::create_directories(files + "/sub");
    // A.BIN and b.bin match *.BIN regardless of case, notes.txt matches only *.*, and C.BIN sits
    // in sub.
    for (const char* name : {"A.BIN", "b.bin", "notes.txt", "sub/C.BIN"}) std::ofstream(files + "/" + name) << "x";
  }
  // Opens the dialog on its own thread with a buffer of that many characters.
  void Open(DWORD bufferSize, DWORD flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY) {
    // Zero-filled, so the dialog opens with no initial name. The same buffer receives the chosen
    // path, read after join.
    buffer.assign(bufferSize, u'\0');
    initialDir = WindowsForm(files);
    OnUiThread([this, flags] {
      OPENFILENAMEW request{};
      request.lStructSize = sizeof request;
      request.lpstrFilter = kFilter;
      request.nFilterIndex = 1;
      request.lpstrFile = buffer.data();
      request.nMaxFile = static_cast<DWORD>(buffer.size());
      request.lpstrInitialDir = initialDir.c_str();
      request.lpstrTitle = u"データを開く";
      request.Flags = flags;
      // The results are stored on the UI thread and read by the tests only after ui.join.
      result = GetOpenFileNameW(&request);
      error = CommDlgExtendedError();
      filterIndex = request.nFilterIndex;
    });
    dialog = WaitFor(u"データを開く");
  }
  HWND Item(int id) { return automation::FindControl(dialog, id); }
  std::vector<std::u16string> Rows(int id) {
    std::vector<std::u16string> rows;
    int count = static_cast<int>(SendMessageW(Item(id), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      WCHAR text[260] = {};
      SendMessageW(Item(id), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  // The text up to the first null.
  std::u16string Chosen() { return buffer.data(); }

  std::string files;
  std::u16string initialDir;
  std::vector<WCHAR> buffer;
  HWND dialog = nullptr;
  BOOL result = -1;
  DWORD error = 0xFFFF, filterIndex = 0;
};

TEST_F(FileDialogTest, TypedNameIsAcceptedWhenItExistsAndExplainedWhenNot) {
  Open(MAX_PATH);
  EXPECT_EQ(automation::Text(Item(stc1)), WindowsForm(files));
  EXPECT_EQ(Rows(lst1), (std::vector<std::u16string>{u"A.BIN", u"b.bin"}));  // notes.txt is filtered out
  EXPECT_EQ(Rows(lst2), (std::vector<std::u16string>{u"[..]", u"[sub]"}));
  EXPECT_EQ(automation::Focus(), Item(edt1));
  ASSERT_TRUE(automation::DrawToPng(dialog, KV_TEST_OUTPUT "/file_dialog.png"));

  automation::Type(Item(edt1), u"missing.bin");
  // OK with a name that does not exist shows a box owned by the dialog. The dialog stays open
  // after the box is answered.
  automation::Click(Item(IDOK));
  Idle();
  auto box = automation::CurrentMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->owner, dialog);
  EXPECT_NE(box->text.find(u"missing.bin"), std::u16string::npos);
  ASSERT_TRUE(automation::AnswerMessageBox(IDOK));
  Idle();
  EXPECT_TRUE(IsWindowVisible(dialog));

  SetWindowTextW(Item(edt1), u"");
  automation::Type(Item(edt1), u"notes.txt");  // exists, though the filter hides it
  automation::Click(Item(IDOK));
  ui.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(filterIndex, 1u);
  EXPECT_EQ(Chosen(), WindowsForm(files + "/notes.txt"));
  std::ifstream opened(std::string(files + "/notes.txt"));
  EXPECT_TRUE(opened.good());
}

TEST_F(FileDialogTest, FolderDoubleClickedAndFileChosenFromTheListWithTheFilterChanged) {
  Open(MAX_PATH);
  automation::SelectItem(Item(cmb1), 1);
  Idle();
  EXPECT_EQ(Rows(lst1), (std::vector<std::u16string>{u"A.BIN", u"b.bin", u"notes.txt"}));
  automation::SelectItem(Item(cmb1), 0);
  Idle();
  // A double click on the second row, "[sub]", in the picture's coordinates.
  RECT window, list;
  GetWindowRect(dialog, &window);
  GetWindowRect(Item(lst2), &list);
  int rowHeight = static_cast<int>(SendMessageW(Item(lst2), LB_GETITEMHEIGHT, 0, 0));
  // A point in the picture: the list's offset within the window, plus the frame and caption, plus
  // 1, one row to pass "[..]" and half a row. With 16-pixel rows, y lands 25 below the list's top
  // past the frame and caption.
  automation::DoubleClickAt(dialog, POINT{list.left - window.left + kFrame + 10,
                                          list.top - window.top + kFrame + kCaption + 1 + rowHeight + rowHeight / 2});
  Idle();
  EXPECT_EQ(automation::Text(Item(stc1)), WindowsForm(files + "/sub"));
  EXPECT_EQ(Rows(lst1), std::vector<std::u16string>{u"C.BIN"});
  automation::SelectItem(Item(lst1), 0);
  Idle();
  // Choosing a file row copies its name into the name edit.
  EXPECT_EQ(automation::Text(Item(edt1)), u"C.BIN");
  automation::Click(Item(IDOK));
  ui.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(Chosen(), WindowsForm(files + "/sub/C.BIN"));
}

TEST_F(FileDialogTest, CancelAndBufferTooSmallReturnFalse) {
  Open(MAX_PATH);
  automation::Click(Item(IDCANCEL));
  ui.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(Chosen(), u"");

  // 8 characters cannot hold the full path. On FNERR_BUFFERTOOSMALL the first character holds the
  // length needed, the path plus its terminator.
  Open(8);
  automation::Type(Item(edt1), u"A.BIN");
  automation::Click(Item(IDOK));
  ui.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(buffer[0], WindowsForm(files + "/A.BIN").size() + 1);  // the size needed
}

TEST_F(FileDialogTest, BadRequestsAreRefused) {
  OPENFILENAMEW request{};
  // A zeroed structure fails on its size first. With a size but no buffer it fails to initialize,
  // and a null pointer is reported as a size error.
  EXPECT_FALSE(GetOpenFileNameW(&request));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  request.lStructSize = sizeof request;
  EXPECT_FALSE(GetOpenFileNameW(&request));  // no buffer
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
  EXPECT_FALSE(GetOpenFileNameW(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(FileDialogTest, NobodyToOperateItCancels) {
  automation::AnswerMessageBoxesByAutomation(false);
  WCHAR name[MAX_PATH] = {};
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.lpstrFile = name;
  request.nMaxFile = MAX_PATH;
  // With automation not answering, the dialog cancels at once and sets no extended error. The
  // switch is turned back on afterwards.
  EXPECT_FALSE(GetOpenFileNameW(&request));  // rather than wait forever
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  automation::AnswerMessageBoxesByAutomation(true);
}

}  // namespace
