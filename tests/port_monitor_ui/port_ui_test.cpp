// Ports added, configured and deleted through AddPortW, ConfigurePortW and
// DeletePortW: the spooler loads QDLBPMU7, whose sheet the test fills in
// as a user would, and the result is read back from the monitor QDLBPMS7.
#include <commctrl.h>
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config_forms.h"
#include "fixture.h"
#include "peers.h"
#include "platform/automation.h"

namespace {

namespace automation = platform::automation;

// Caption shared by the property sheet and the message boxes checked here; WaitForSheet finds the
// sheet by it and ExpectMessage compares each box's caption against it.
constexpr char16_t kCaption[] = u"HALBERN KV Port";
// Control identifiers on the page, with kVersion the button that opens the version dialog;
// Control() looks each one up under the sheet.
constexpr int kPortName = 1003, kHostAddress = 1022, kPortNumberLabel = 1028, kPortNumber = 1029, kVersion = 1000;
// Style expected on the address and port-number messages; the port-name messages are checked
// against plain MB_OK instead.
constexpr UINT kInformation = MB_SYSTEMMODAL | MB_ICONINFORMATION;

// Expected texts are compared whole, so any change to a message's wording breaks the tests that
// use it.
const std::u16string kBadAddress = u"ＩＰアドレスを正しく入力して下さい。";
const std::u16string kNameInUse = u"すでに使用されているポート名です。別の名前を入力してください。";
const std::u16string kBadName = u"以下の文字は使用できません。\n\\ / : * ? \" < > |";

class PortUiTest : public fixture::StoreTest {
 protected:
  // The monitor is registered under the fixture's name so AddPortW can find it; the message-box
  // count is taken last, after automation is attached.
  void SetUp() override {
    StoreTest::SetUp();
    platform::SetSessionFolder(folder_ + "/session");
    automation::Attach();
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(fixture::kMonitorName, u"QDLBPMS7.dll"), 0u);
    earlierBoxes_ = automation::MessageBoxes().size();
  }
  void TearDown() override {
    // A test that stops on a failed assertion leaves ui_ running; joining here keeps the
    // std::thread destructor from calling std::terminate.
    if (ui_.joinable()) ui_.join();
    StoreTest::TearDown();
  }

  // Runs a spooler call on a user-interface thread of its own; Finish()
  // joins it and gives its result and last error.
  void Run(std::function<BOOL()> call) {
    // The lambda copies call, so the caller's function object may go away before the thread runs
    // it.
    ui_ = std::thread([this, call] {
      result_ = call();
      // GetLastError is per thread, so it is read here, right after the call and before anything
      // else on this thread can change it.
      error_ = GetLastError();
    });
  }
  void Add() {
    // AddPortW takes a non-const pointer, hence the local copy of the monitor name.
    Run([] {
      std::u16string monitor = fixture::kMonitorName;
      return AddPortW(nullptr, nullptr, monitor.data());
    });
  }
  void Configure(std::u16string port) {
    // mutable, so port.data() yields the non-const pointer that ConfigurePortW takes.
    Run([port]() mutable { return ConfigurePortW(nullptr, nullptr, port.data()); });
  }
  BOOL Finish() {
    ui_.join();
    // Puts the UI thread's error on the calling thread, so tests read GetLastError() after
    // Finish() as though they had made the call themselves.
    SetLastError(error_);
    return result_;
  }

  HWND WaitForSheet() {
    // Blocks until the sheet appears; the busy-port test relies on this to wait until
    // ConfigurePortW gets past the port's job.
    sheet_ = automation::WaitForWindow(kCaption);
    EXPECT_NE(sheet_, nullptr);
    Idle();
    return sheet_;
  }
  void Idle() { ASSERT_TRUE(automation::WaitIdle()); }
  HWND Control(int id) { return automation::FindControl(sheet_, id); }
  std::u16string TextOf(int id) { return automation::Text(Control(id)); }

  // Replaces the text of a field as a user would: select all, type (an
  // empty text is set as it is).
  void Retype(int id, const std::u16string& text) {
    HWND edit = Control(id);
    // Selecting 0..-1 selects all the text, so typed characters replace the old value and each
    // keystroke goes through the page's change handling, e.g. the port name following the address.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // Typing nothing would leave the old selection in place, so the empty case sets the text
    // directly.
    if (text.empty())
      SetWindowTextW(edit, u"");
    else
      automation::Type(edit, text);
    Idle();
  }
  void Press(int id) {
    ASSERT_TRUE(automation::Click(Control(id)));
    Idle();
  }
  // The message box that is up: its text and style checked, then answered.
  void ExpectMessage(const std::u16string& text, UINT style) {
    // Waits for the box's window, then Idle lets it finish drawing before its text and style are
    // read.
    ASSERT_NE(automation::WaitForWindow(u""), nullptr);
    Idle();
    auto box = automation::CurrentMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->caption, kCaption);
    EXPECT_EQ(box->style, style);
    // The box's owner is a child of the sheet, that is the page, not the sheet itself.
    EXPECT_EQ(GetParent(box->owner), sheet_) << "owned by the page";
    ASSERT_TRUE(automation::AnswerMessageBox(IDOK));
    Idle();
  }

  // The port as the monitor has it, through the configuration interface.
  bool Query(const std::u16string& port, PortConfigEnvelope& envelope) {
    // The ",XcvPort <name>" form opens the monitor's data channel for that port rather than a
    // printer.
    std::u16string name = u",XcvPort " + port;
    HANDLE xcv = nullptr;
    if (!OpenPrinterW(name.data(), &xcv, nullptr)) return false;
    ConfigInfoRequest request = {};
    request.version = 1;
    // status starts non-zero, so a call that leaves it untouched counts as a failed query.
    DWORD needed = 0, status = 1;
    // Zeroed first, so the memcmp checks in the tests see no leftovers from an earlier query.
    envelope = {};
    EXPECT_TRUE(XcvDataW(xcv, u"GetConfigInfo", reinterpret_cast<PBYTE>(&request), sizeof request,
                         reinterpret_cast<PBYTE>(&envelope), sizeof envelope, &needed, &status));
    ClosePrinter(xcv);
    return status == 0;
  }
  std::vector<std::u16string> Ports() {
    DWORD needed = 0, count = 0;
    // The first call, with no buffer, only reports the size needed; the second fills the buffer
    // and sets count.
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count);
    std::vector<std::u16string> names;
    // The PORT_INFO_1W records sit at the start of the buffer with their strings after them, so
    // indexing the buffer as an array of them reaches each name.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
    return names;
  }

  // A printer on the port, and a job of `size` bytes spooled to it; the
  // spooler service opens the port and sends the job. Returns the job.
  DWORD PrintOn(const std::u16string& port, const PortConfig& config, uint64_t size) {
    // The printer's name is fixed, so a test calls PrintOn at most once.
    fixture::AddPrinterOnPort(u"Label printer", u"KV-730Ne", port, config);
    std::u16string printerName = u"Label printer", document = u"label";
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(printerName.data(), &printer, nullptr));
    DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
    DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    std::vector<BYTE> bytes(size, 0x55);
    DWORD written = 0;
    // The size is cast to DWORD; the largest size used here, 8u << 20 = 8,388,608 bytes, fits.
    EXPECT_TRUE(WritePrinter(printer, bytes.data(), static_cast<DWORD>(size), &written));
    EXPECT_TRUE(EndDocPrinter(printer));
    ClosePrinter(printer);
    return job;
  }

  bool JobIsPrinting(DWORD id) {
    platform::spooler::JobRecord job;
    // True only while the spooler's record has the printing bit set; a failed read counts as not
    // printing.
    return platform::spooler::ReadJobRecord(id, job) == ERROR_SUCCESS && (job.status & JOB_STATUS_PRINTING);
  }

  // Message boxes shown since the test began (the record is the process's).
  size_t NewMessageBoxes() { return automation::MessageBoxes().size() - earlierBoxes_; }

  std::thread ui_;
  size_t earlierBoxes_ = 0;
  // -1 is neither TRUE nor FALSE, so a result read before the call ran stands out; both fields are
  // written on ui_ and read after the join.
  std::atomic<BOOL> result_{-1};
  std::atomic<DWORD> error_{0};
  HWND sheet_ = nullptr;
};

TEST_F(PortUiTest, AddingNamesThePortAfterTheTypedAddressAndStoresIt) {
  Add();
  WaitForSheet();
  // The sheet has no context-help button.
  EXPECT_FALSE(GetWindowLongPtrW(sheet_, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
  EXPECT_EQ(automation::Focus(), Control(kHostAddress));
  // A new port opens with a default address and a port name built from it; the checks that follow
  // cover which fields may be edited and their length limits.
  EXPECT_EQ(TextOf(kHostAddress), u"192.168.1.100");
  EXPECT_EQ(TextOf(kPortName), u"Halbern Port 192.168.1.100");
  EXPECT_EQ(TextOf(kPortNumber), u"10000");
  EXPECT_FALSE(automation::Inspect(Control(kPortName))->style & ES_READONLY);
  EXPECT_TRUE(automation::Inspect(Control(kPortNumber))->style & ES_READONLY);
  EXPECT_EQ(automation::Inspect(Control(kHostAddress))->limit, 126u);
  EXPECT_EQ(automation::Inspect(Control(kPortName))->limit, 63u);

  Retype(kHostAddress, u"192.168.10.20");
  EXPECT_EQ(TextOf(kPortName), u"Halbern Port 192.168.10.20");
  // The picture is written for inspection; only the success of writing it is checked.
  std::string path = std::string(KV_TEST_OUTPUT) + "/port_page.png";
  EXPECT_TRUE(automation::DrawToPng(sheet_, path));
  Press(IDOK);
  // The streamed error is the UI thread's, restored by Finish.
  ASSERT_TRUE(Finish()) << GetLastError();
  EXPECT_EQ(NewMessageBoxes(), 0u);

  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Halbern Port 192.168.10.20"});
  PortConfigEnvelope stored;
  ASSERT_TRUE(Query(u"Halbern Port 192.168.10.20", stored));
  // The expected record has the status port set to the port number plus one (10000 gives 10001),
  // and its gateway keeps the address the sheet opened with, not the retyped one.
  PortConfig expected = fixture::TcpConfig(u"192.168.10.20", 10000);
  expected.statusPort = 10001;
  fixture::CopyText(expected.gateway, 127, u"192.168.1.100");
  // memcmp needs the stored record to match byte for byte, so the unused tails of its text fields
  // must match too.
  EXPECT_EQ(std::memcmp(&stored.config, &expected, sizeof expected), 0);
}

TEST_F(PortUiTest, RefusedAddressesKeepTheSheetOpenAndAddNothing) {
  Add();
  WaitForSheet();
  // Refused in turn: host parts .0 and .255, an address in the multicast range, the all-ones
  // address, a host name and an empty field.
  const char16_t* refused[] = {u"192.168.10.0", u"192.168.10.255", u"230.1.1.1", u"255.255.255.255",
                               u"printer.example", u""};
  for (const char16_t* address : refused) {
    SCOPED_TRACE(platform::Utf16ToUtf8(address));
    Retype(kHostAddress, address);
    Press(IDOK);
    ExpectMessage(kBadAddress, kInformation);
    EXPECT_TRUE(IsWindowVisible(sheet_));
  }
  // A character the address field refuses is pointed out as it is typed.
  Retype(kHostAddress, u"10.0.0.1!");
  // The box appears while typing, before OK is pressed; the port name still follows the field, '!'
  // included.
  ExpectMessage(u"以下の文字と空白は使用できません。\n\\ , !", kInformation);
  EXPECT_EQ(TextOf(kPortName), u"Halbern Port 10.0.0.1!");

  Press(IDCANCEL);
  // Cancel makes the add fail with ERROR_CANCELLED and leaves no port behind.
  EXPECT_FALSE(Finish());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_TRUE(Ports().empty());
}

TEST_F(PortUiTest, RefusedPortNames) {
  // An existing port whose name differs from one of the cases below only in letter case.
  fixture::WritePort(u"Halbern Port 10.1.1.1", fixture::TcpConfig(u"10.1.1.1", 9100));
  Add();
  WaitForSheet();
  Retype(kHostAddress, u"10.1.1.2");
  struct Case {
    const char16_t* name;
    std::u16string message;
  };
  // Name checks: empty, a name already in use compared without regard to case, and two characters
  // from the forbidden list.
  const Case cases[] = {
      {u"", u"ポート名を正しく入力して下さい。"},
      {u"HALBERN PORT 10.1.1.1", kNameInUse},
      {u"a/b", kBadName},
      {u"a|b", kBadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
    Retype(kPortName, c.name);
    Press(IDOK);
    ExpectMessage(c.message, MB_OK);
    EXPECT_TRUE(IsWindowVisible(sheet_));
  }
  // A name not built from the address is accepted, and the port is stored under it with the typed
  // address.
  Retype(kPortName, u"Label room");
  Press(IDOK);
  ASSERT_TRUE(Finish()) << GetLastError();
  PortConfigEnvelope stored;
  ASSERT_TRUE(Query(u"Label room", stored));
  EXPECT_EQ(std::u16string(stored.config.hostAddress), u"10.1.1.2");
}

TEST_F(PortUiTest, AddingWithoutAdministerAccessReportsTheMonitorsRefusal) {
  // The sheet still opens for a user without administer rights; the refusal comes only when OK
  // hands the port to the monitor.
  platform::SetCurrentUser("ab", false);
  Add();
  WaitForSheet();
  Press(IDOK);
  EXPECT_FALSE(Finish());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Ports().empty());
}

TEST_F(PortUiTest, ConfiguringChangesTheAddressAndKeepsTheRest) {
  PortConfig config = fixture::TcpConfig(u"10.1.1.1", 9100);
  config.throughputReport = 1;
  config.machineNumber = 7;
  fixture::WritePort(u"Dock", config);
  // Lower-case "dock" still opens the port written as "Dock", and the sheet shows the name as
  // given, read-only.
  Configure(u"dock");
  WaitForSheet();
  EXPECT_EQ(TextOf(kPortName), u"dock");
  EXPECT_TRUE(automation::Inspect(Control(kPortName))->style & ES_READONLY);
  EXPECT_EQ(TextOf(kHostAddress), u"10.1.1.1");
  EXPECT_EQ(TextOf(kPortNumber), u"9100");
  // A TCP port's number field is enabled; compare the LPR port below.
  EXPECT_TRUE(automation::Inspect(Control(kPortNumber))->enabled);
  Retype(kHostAddress, u"10.2.2.2");
  EXPECT_EQ(TextOf(kPortName), u"dock") << "a configured port keeps its name";
  Press(IDOK);
  ASSERT_TRUE(Finish()) << GetLastError();

  PortConfigEnvelope stored;
  ASSERT_TRUE(Query(u"Dock", stored));
  // Only the address and status port change: 9100 + 1 = 9101, with throughput report and machine
  // number as written.
  PortConfig expected = config;
  fixture::CopyText(expected.hostAddress, 49, u"10.2.2.2");
  expected.statusPort = 9101;
  EXPECT_EQ(std::memcmp(&stored.config, &expected, sizeof expected), 0);
}

TEST_F(PortUiTest, AStoredPortNumberOutsideTheRangeIsRefused) {
  fixture::WritePort(u"Web", fixture::TcpConfig(u"10.1.1.1", 80));
  fixture::WritePort(u"Queue", fixture::LprConfig(u"10.1.1.9", u"lp", true));
  Configure(u"Web");
  WaitForSheet();
  // Apply alone checks the stored number 80, which lies below 1024.
  Press(IDC_PS_APPLYNOW);
  ExpectMessage(u"ポート番号が有効な値を超えています（1024..65534）。", kInformation);
  Press(IDCANCEL);
  EXPECT_TRUE(Finish());  // the working copy goes back unchanged
  PortConfigEnvelope stored;
  ASSERT_TRUE(Query(u"Web", stored));
  EXPECT_EQ(stored.config.portNumber, 80u);

  // An LPR port shows its port number disabled.
  Configure(u"Queue");
  WaitForSheet();
  EXPECT_FALSE(automation::Inspect(Control(kPortNumber))->enabled);
  EXPECT_FALSE(automation::Inspect(Control(kPortNumberLabel))->enabled);
  Press(IDCANCEL);
  EXPECT_TRUE(Finish());
}

TEST_F(PortUiTest, ConfiguringWaitsUntilThePortsJobHasEnded) {
  peers::RawSink printer(peers::SinkMode::Stall);
  // The sink stalls, so the 8 MiB job keeps printing and the port stays busy.
  DWORD job = PrintOn(u"Busy", fixture::TcpConfig(u"127.0.0.1", printer.Port()), 8u << 20);
  // Polls for up to 2000 rounds of 10 ms, about 20 seconds, for the job to start printing.
  for (int round = 0; round < 2000 && !JobIsPrinting(job); ++round)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(JobIsPrinting(job));

  Configure(u"Busy");
  // The monitor answers 3008 while the document is in progress; the sheet
  // cannot open before it ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Half a second with no sheet shows that ConfigurePortW is still waiting.
  EXPECT_EQ(automation::FindWindowByCaption(kCaption), nullptr);
  printer.Stop();  // the printer hangs up: the job ends in error
  WaitForSheet();
  // The sheet shows the sink's port, i.e. the configuration read after the job ended.
  EXPECT_EQ(TextOf(kPortNumber), std::u16string(u"") + platform::Utf8ToUtf16(std::to_string(printer.Port())));
  Press(IDCANCEL);
  EXPECT_TRUE(Finish());
}

TEST_F(PortUiTest, AConfigurationThatNeverComesEndsTheWaitWithTheMonitorsAnswer) {
  // No sheet is waited for here: ConfigurePortW runs on the test thread and must return on its
  // own.
  ASSERT_EQ(platform::spooler::RegisterPortMonitor(u"Stuck Monitor", u"KvStuckMonitor.dll"), 0u);
  std::u16string port = u"Stuck";
  SetLastError(0);
  EXPECT_FALSE(ConfigurePortW(nullptr, nullptr, port.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The ",XcvMonitor <name>" form reaches the monitor itself, which reports how often its
  // configuration was asked for.
  std::u16string name = u",XcvMonitor Stuck Monitor";
  HANDLE xcv = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &xcv, nullptr));
  int queries = 0;
  DWORD needed = 0, status = 1;
  EXPECT_TRUE(XcvDataW(xcv, u"ConfigInfoQueries", nullptr, 0, reinterpret_cast<PBYTE>(&queries), sizeof queries,
                       &needed, &status));
  ClosePrinter(xcv);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(queries, 10) << "asked again a bounded number of times";
  EXPECT_EQ(automation::FindWindowByCaption(kCaption), nullptr);
}

TEST_F(PortUiTest, DeletingAPortAndAnOpenOne) {
  peers::RawSink printer(peers::SinkMode::Count);
  fixture::WritePort(u"Old", fixture::TcpConfig(u"10.1.1.1", 9100));
  // A port that printed a job stays open for its printer's queue.
  DWORD job = PrintOn(u"Open", fixture::TcpConfig(u"127.0.0.1", printer.Port()), 1000);
  std::string detail;
  // Waits up to 60,000 ms for the job to print, so the spooler has opened the port before the
  // deletes.
  ASSERT_EQ(platform::spooler::AwaitJobFate(job, 60000, detail), platform::spooler::JobFate::Printed) << detail;

  std::u16string old = u"OLD", open = u"Open", missing = u"Missing";
  // Deleting "OLD" removes "Old": names match without regard to case.
  EXPECT_TRUE(DeletePortW(nullptr, nullptr, old.data())) << GetLastError();
  SetLastError(0);
  // The port still open for its queue is refused with ERROR_PRINT_MONITOR_IN_USE; an unknown name
  // gets ERROR_INVALID_PRINTER_NAME.
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, open.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
  SetLastError(0);
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, missing.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Open"});
  EXPECT_EQ(NewMessageBoxes(), 0u) << "no confirmation is asked";
}

TEST_F(PortUiTest, TheVersionDialog) {
  fixture::WritePort(u"Dock", fixture::TcpConfig(u"10.1.1.1", 9100));
  Configure(u"Dock");
  WaitForSheet();
  std::string folder = std::string(KV_TEST_OUTPUT);
  // The dialog opens twice: first plainly, then with Shift and Ctrl held, which fills in a second
  // version line.
  for (bool held : {false, true}) {
    automation::HoldKey(VK_SHIFT, held);
    automation::HoldKey(VK_CONTROL, held);
    Press(kVersion);
    HWND dialog = automation::WaitForWindow(u"バージョン情報");
    ASSERT_NE(dialog, nullptr);
    Idle();
    // The keys are released once the dialog is up, so they do not reach later presses.
    automation::HoldKey(VK_SHIFT, false);
    automation::HoldKey(VK_CONTROL, false);
    EXPECT_EQ(automation::Text(GetDlgItem(dialog, 1002)), u"Version 3.11");
    // Field 1002 holds the version in both rounds; 1001 is empty unless the keys were held.
    EXPECT_EQ(automation::Text(GetDlgItem(dialog, 1001)), held ? u"Ver7.01" : u"");
    EXPECT_FALSE(IsWindowEnabled(sheet_)) << "modal over the sheet";
    if (held) {
      EXPECT_TRUE(automation::DrawToPng(dialog, folder + "/version_dialog.png"));
      // Escape closes the held round and Return the plain one; either way the dialog must be
      // destroyed.
      automation::PressKey(dialog, VK_ESCAPE);
    } else {
      automation::PressKey(dialog, VK_RETURN);
    }
    Idle();
    EXPECT_FALSE(IsWindow(dialog));
  }
  Press(IDCANCEL);
  EXPECT_TRUE(Finish());
}

TEST_F(PortUiTest, TheTableAndWhatTheEntriesRefuse) {
  // The module is loaded straight into the test process, so its table is called without the
  // spooler in between.
  HMODULE module = LoadLibraryW(u"QDLBPMU7.dll");
  ASSERT_NE(module, nullptr);
  auto initialize = reinterpret_cast<PMONITORUI(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, "InitializePrintMonitorUI")));
  ASSERT_NE(initialize, nullptr);
  PMONITORUI table = initialize();
  ASSERT_NE(table, nullptr);
  // The table's size field is checked, and all three entry points must be present.
  EXPECT_EQ(table->dwMonitorUISize, 16u);
  ASSERT_TRUE(table->pfnAddPortUI && table->pfnConfigurePortUI && table->pfnDeletePortUI);

  // No monitor or port of that name: the spooler's error.
  SetLastError(0);
  EXPECT_FALSE(table->pfnAddPortUI(nullptr, nullptr, u"Nobody", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  SetLastError(0);
  EXPECT_FALSE(table->pfnConfigurePortUI(nullptr, nullptr, u"Missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  SetLastError(0);
  // With a server name passed and an unknown port, the error is still ERROR_INVALID_PRINTER_NAME.
  EXPECT_FALSE(table->pfnDeletePortUI(u"\\\\OTHER", nullptr, u"Missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // The spooler calls below do not use this handle.
  FreeLibrary(module);

  std::u16string nothing;
  SetLastError(0);
  // A null monitor name and an empty port name are refused with ERROR_INVALID_PARAMETER, returning
  // at once on the test thread.
  EXPECT_FALSE(AddPortW(nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ConfigurePortW(nullptr, nullptr, nothing.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
