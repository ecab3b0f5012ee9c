// The status monitor's main dialog and request dialogs in this process,
// driven as a person would, with the test playing the language monitor.
#include <thread>

#include "platform/automation.h"
#include "status_fixture.h"
#include "status_monitor/status_monitor.h"

namespace status_test {
namespace {

namespace ui = platform::automation;

// Polls for about ten seconds for the dialog built from templateId to be present, or absent when
// present is false, with the user-interface thread idle. Returns the window, or HWND(1) as a
// non-null marker once absence is seen, and nullptr on timeout, which is why tests compare with
// HWND(1) after a close.
HWND WaitDialog(int templateId, bool present = true) {
  for (int i = 0; i < 1000; ++i) {
    HWND found = ui::FindDialogByTemplate(GetModuleHandleW(nullptr), templateId);
    if ((found != nullptr) == present && ui::WaitIdle()) return found ? found : HWND(1);
    Sleep(10);
  }
  return nullptr;
}

// Waits until the condition holds, the user-interface thread idle; bounded.
template <class Condition>
bool Eventually(Condition condition) {
  // Bounded at 1000 tries with 10 ms pauses. The condition is checked only after WaitIdle, so it
  // sees the windows after their pending messages are handled.
  for (int i = 0; i < 1000; ++i) {
    ui::WaitIdle();
    if (condition()) return true;
    Sleep(10);
  }
  return false;
}

// Saves the dialog's rendering under KV_TEST_OUTPUT for viewing; nothing compares it, and only a
// failed drawing fails the test.
void Picture(HWND dialog, const std::string& name) {
  EXPECT_TRUE(ui::DrawToPng(dialog, std::string(KV_TEST_OUTPUT) + "/" + name + ".png"));
}

// Each test runs the monitor's modal CUIDlg on its own thread, with Peer acting on the shared
// status block as the language monitor and the test thread driving the windows. SetUp names the
// port and printer before the dialog thread starts, and the main window's caption is expected to
// show them.
class StatusMonitorTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ui::Attach();
    RegisterMainWindowClass(GetModuleHandleW(nullptr));
    // lstrcpynW stops at STATUS_NAME_UNITS units, terminator included.
    lstrcpynW(Program().portName, kPort, STATUS_NAME_UNITS);
    SetPrinterName(kPrinter, STATUS_NAME_UNITS);
    Program().modelKind = 0;
    // If the peer is not ready, ASSERT ends SetUp before any thread is started, and TearDown then
    // skips the quit.
    peer_ = std::make_unique<Peer>();
    ASSERT_TRUE(peer_->Ready());
    ui_ = std::thread([] {
      CUIDlg dialog;
      dialog.DoModal();
    });
    // Waits up to five seconds for the main window by its class name; FindWindowW also finds it
    // while it is hidden.
    for (int i = 0; i < 500 && !main_; ++i, Sleep(10)) main_ = FindWindowW(u"QDLBPS$UI", nullptr);
    ASSERT_NE(main_, nullptr);
  }

  void TearDown() override {
    // ui_ is not joinable when a test has already joined it, as the log-off test does, so the quit
    // goes only to a program still running.
    if (ui_.joinable()) {
      // Shift is released first, since a test may leave it held.
      ui::HoldKey(VK_SHIFT, false);
      // The QUIT request must be answered with the QUIT reply before the thread is joined.
      peer_->Request(STATUS_REQUEST_QUIT);
      Reply reply = peer_->WaitReply();
      EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_QUIT));
      ui_.join();
    }
    peer_.reset();
    StoreTest::TearDown();
  }

  HWND Control(HWND dialog, int id) { return ui::FindControl(dialog, id); }

  std::unique_ptr<Peer> peer_;
  std::thread ui_;
  HWND main_ = nullptr;
};

// The caption is the printer name, " - " and the port, and the window stays hidden.
TEST_F(StatusMonitorTest, MainWindowIsHiddenAndCaptionedWithPrinterAndPort) {
  EXPECT_TRUE(Eventually([&] { return ui::Text(main_) == std::u16string(kPrinter) + u" - " + kPort; }));
  EXPECT_FALSE(IsWindowVisible(main_));
  // A request with state 0 renames the caption from text1, even kind 9; kind 12 changes nothing.
  peer_->Request(STATUS_REQUEST_UNUSED, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, u"別名"); });
  EXPECT_TRUE(Eventually([&] { return ui::Text(main_) == std::u16string(u"別名 - ") + kPort; }));
  peer_->Request(STATUS_REQUEST_LIMIT, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, u"無視"); });
  // NoReply checks that these caption requests get no reply.
  ASSERT_TRUE(peer_->NoReply());
  // After the ignored request has been processed, the caption must still read the earlier rename.
  ui::WaitIdle();
  EXPECT_EQ(ui::Text(main_), std::u16string(u"別名 - ") + kPort);
  EXPECT_TRUE(peer_->NoReply());
}

// Blocks whose text fields lack terminators, all-ones fields and out-of-range values must not
// crash the monitor or be read past their fields.
TEST_F(StatusMonitorTest, HostileBlocksAreReadWithinTheirFields) {
  // A printer name without terminator is cut at 259 characters.
  peer_->Request(STATUS_REQUEST_NONE, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) {
    for (auto& unit : b.text1) unit = u'A';
    for (auto& unit : b.text2) unit = u'B';
  });
  // STATUS_PRINTER_NAME_CHARS gives the length the filled text1 is cut to.
  EXPECT_TRUE(Eventually([&] { return ui::Text(main_) == std::u16string(STATUS_PRINTER_NAME_CHARS, u'A') + u" - " + kPort; }));
  // Kind, parameters and state all 0xFFFFFFFF: there is no reply, and the main window must
  // survive.
  peer_->Request(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_TRUE(peer_->NoReply());
  EXPECT_TRUE(IsWindow(main_));
  // Test-print lines without terminator; a percentage beyond 100.
  peer_->Request(STATUS_REQUEST_TEST_PRINT, 0, 0, STATUS_STATE_UPDATE, [](StatusBlock& b) {
    for (auto& unit : b.text1) unit = u'C';
    for (auto& unit : b.text2) unit = u'D';
  });
  HWND test = WaitDialog(IDD_TEST_PRINT);
  ASSERT_NE(test, nullptr);
  // The line keeps STATUS_TEXT_UNITS - 1 characters of the unterminated text1, one unit short of
  // the field.
  EXPECT_TRUE(Eventually([&] { return ui::Text(Control(test, IDC_LINE1)) == std::u16string(STATUS_TEXT_UNITS - 1, u'C'); }));
  // A percentage of 1000 opens no install progress dialog and gets no reply.
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 1000);
  ASSERT_TRUE(peer_->NoReply());
  EXPECT_EQ(ui::FindDialogByTemplate(GetModuleHandleW(nullptr), IDD_INSTALL_PROGRESS), nullptr);
}

// One error request: the catalogue message number, the button clicked and the param1 the reply
// must carry; textPart is a fragment expected in the message text.
struct ErrorCase {
  DWORD kind;
  DWORD message;
  int button;
  DWORD answer;
  const char16_t* textPart;  // null: the box stays empty
};

// ERROR opens IDD_ERROR_PRR and ERROR_REISSUE opens IDD_ERROR_PRE, the only one with a reissue
// button. Each dialog is captioned with the printer name and kept topmost, and number 9999 has no
// catalogue text, so its message stays empty.
TEST_F(StatusMonitorTest, ErrorDialogsShowTheCatalogueAndAnswerTheirButton) {
  const ErrorCase cases[] = {
      {STATUS_REQUEST_ERROR_REISSUE, 1500, IDC_REISSUE, STATUS_BUTTON_REISSUE, u"ラベルのギャップが見つかりません。"},
      {STATUS_REQUEST_ERROR, 201, IDC_FEED, STATUS_BUTTON_FEED, u"赤いレバーを上げて下さい。"},
      {STATUS_REQUEST_ERROR_REISSUE, 1062, IDOK, STATUS_BUTTON_CONTINUE, u"[決定]キー"},
      {STATUS_REQUEST_ERROR, 607, IDCANCEL, STATUS_BUTTON_CANCEL, u"[ENTER]キー"},
      {STATUS_REQUEST_ERROR, 9999, IDOK, STATUS_BUTTON_CONTINUE, nullptr},
  };
  // Replies are numbered by the block's replySequence, and each click must raise it by exactly
  // one.
  DWORD sequence = peer_->Block().replySequence;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    peer_->Request(c.kind, c.message);
    int templateId = c.kind == STATUS_REQUEST_ERROR ? IDD_ERROR_PRR : IDD_ERROR_PRE;
    HWND dialog = WaitDialog(templateId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui::Text(dialog), kPrinter);
    EXPECT_TRUE(ui::Inspect(dialog)->exStyle & WS_EX_TOPMOST);
    EXPECT_EQ(Control(dialog, IDC_REISSUE) != nullptr, c.kind == STATUS_REQUEST_ERROR_REISSUE);
    std::u16string text = ui::Text(Control(dialog, IDC_MESSAGE));
    if (c.textPart) EXPECT_NE(text.find(c.textPart), std::u16string::npos);
    else EXPECT_TRUE(text.empty());
    if (c.message == 1500) Picture(dialog, "error_with_reissue");
    if (c.message == 201) Picture(dialog, "error_without_reissue");
    // The click answers the request and closes the dialog; param2 is 0 in each of these replies.
    ASSERT_TRUE(ui::Click(Control(dialog, c.button)));
    Reply reply = peer_->WaitReply();
    EXPECT_EQ(reply.sequence, ++sequence);
    EXPECT_EQ(reply.code, c.kind);
    EXPECT_EQ(reply.param1, c.answer);
    EXPECT_EQ(reply.param2, 0u);
    EXPECT_EQ(WaitDialog(templateId, false), HWND(1));
  }
}

// A second error request while one is open makes the open dialog go away, and neither request is
// answered.
TEST_F(StatusMonitorTest, ASecondErrorRequestClosesWithoutReply) {
  peer_->Request(STATUS_REQUEST_ERROR_REISSUE, 204);
  ASSERT_NE(WaitDialog(IDD_ERROR_PRE), nullptr);
  peer_->Request(STATUS_REQUEST_ERROR_REISSUE, 1500);
  EXPECT_EQ(WaitDialog(IDD_ERROR_PRE, false), HWND(1));
  EXPECT_TRUE(peer_->NoReply());
}

// A CLOSE for a peel-off dialog that is not open does nothing and is not answered.
TEST_F(StatusMonitorTest, PeelOffAnswersOnlyItsCancelButton) {
  peer_->Request(STATUS_REQUEST_PEEL_OFF, 0, 0, STATUS_STATE_CLOSE);
  ASSERT_TRUE(peer_->NoReply());
  EXPECT_EQ(ui::FindDialogByTemplate(GetModuleHandleW(nullptr), IDD_PEEL_OFF), nullptr);
  // Beeps are counted before the OPEN so that exactly one new beep is attributed to it.
  size_t beeps = ui::Beeps().size();
  peer_->Request(STATUS_REQUEST_PEEL_OFF, 0, 0, STATUS_STATE_OPEN);
  HWND dialog = WaitDialog(IDD_PEEL_OFF);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::Beeps().size(), beeps + 1);
  Picture(dialog, "peel_off");
  // Enter reaches only "発行中止": the OK button is hidden and disabled.
  ASSERT_TRUE(ui::PressKey(dialog, VK_RETURN));
  // Enter lands on the cancel button, so the reply carries STATUS_BUTTON_CANCEL.
  Reply reply = peer_->WaitReply();
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_PEEL_OFF));
  EXPECT_EQ(reply.param1, static_cast<DWORD>(STATUS_BUTTON_CANCEL));
}

TEST_F(StatusMonitorTest, TestPrintLinesFollowUpdatesAndCancelAnswers) {
  peer_->Request(STATUS_REQUEST_TEST_PRINT, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, kPrinter); });
  HWND dialog = WaitDialog(IDD_TEST_PRINT);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::Text(Control(dialog, IDC_LINE1)), u"テスト印字中です。");
  Picture(dialog, "test_print");
  peer_->Request(STATUS_REQUEST_TEST_PRINT, 0, 0, STATUS_STATE_UPDATE, [](StatusBlock& b) {
    SetText(b.text1, u"");
    SetText(b.text2, u"");
  });
  // An UPDATE with empty texts empties both lines.
  EXPECT_TRUE(Eventually([&] { return ui::Text(Control(dialog, IDC_LINE2)).empty(); }));
  // The RS-232C test dialog opens beside the test-print dialog, which keeps its empty lines.
  // Closing the RS-232C dialog leaves the test-print dialog to answer its own cancel.
  peer_->Request(STATUS_REQUEST_RS232C_TEST, 0, 0, STATUS_STATE_OPEN);
  HWND rs232c = WaitDialog(IDD_TEST_232C);
  ASSERT_NE(rs232c, nullptr);
  Picture(rs232c, "rs232c_test");
  EXPECT_EQ(ui::Text(Control(dialog, IDC_LINE1)), u"");
  EXPECT_EQ(ui::Text(Control(dialog, IDC_LINE2)), u"");
  peer_->Request(STATUS_REQUEST_RS232C_TEST, 0, 0, STATUS_STATE_CLOSE);
  EXPECT_EQ(WaitDialog(IDD_TEST_232C, false), HWND(1));
  ASSERT_TRUE(ui::Click(Control(dialog, IDCANCEL)));
  Reply reply = peer_->WaitReply();
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_TEST_PRINT));
  EXPECT_EQ(reply.param1, static_cast<DWORD>(STATUS_BUTTON_CANCEL));
}

TEST_F(StatusMonitorTest, InstallProgressThenOneReadyMessage) {
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 40);
  HWND progress = WaitDialog(IDD_INSTALL_PROGRESS);
  ASSERT_NE(progress, nullptr);
  // A progress request opens the dialog with the bar at param2, here 40.
  EXPECT_EQ(ui::Inspect(Control(progress, IDC_PROGRESS))->position, 40);
  // INSTALL_START with state CLOSE, model KV-8800T and its name in text1 leaves a progress dialog
  // captioned with that name.
  peer_->Request(STATUS_REQUEST_INSTALL_START, STATUS_MODEL_KV8800T, 0, STATUS_STATE_CLOSE, [](StatusBlock& b) {
    b.totalBytes = 200000;
    SetText(b.text1, u"KV-8800T");
  });
  ASSERT_TRUE(Eventually([&] {
    // The handle is looked up again on every poll, so the one used below is the window carrying
    // the new caption.
    progress = ui::FindDialogByTemplate(GetModuleHandleW(nullptr), IDD_INSTALL_PROGRESS);
    return progress && ui::Text(progress) == u"KV-8800T";
  }));
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 55);
  // The percentage label follows each update, and OK stays disabled during the transfer.
  EXPECT_TRUE(Eventually([&] { return ui::Text(Control(progress, IDC_PERCENT)) == u"55%"; }));
  EXPECT_FALSE(ui::Inspect(Control(progress, IDOK))->enabled);
  Picture(progress, "install_progress");
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 100);
  // At 100% the KV-8800T install opens IDD_INSTALL_READY2. A second 100% is not answered, the
  // progress dialog is gone, and no second message opens.
  HWND ready = WaitDialog(IDD_INSTALL_READY2);
  ASSERT_NE(ready, nullptr);
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 100);
  ASSERT_TRUE(peer_->NoReply());
  EXPECT_EQ(WaitDialog(IDD_INSTALL_PROGRESS, false), HWND(1));
  int readyCount = 0;
  // Exactly one top-level window may be captioned 情報通知 after the repeated 100%.
  for (HWND window : ui::TopLevelWindows()) readyCount += ui::Text(window) == u"情報通知";
  EXPECT_EQ(readyCount, 1);
  Picture(ready, "install_ready_kv8800t");
  ASSERT_TRUE(ui::Click(Control(ready, IDOK)));
  EXPECT_EQ(WaitDialog(IDD_INSTALL_READY2, false), HWND(1));
  // An error during the transfer is reported and closes the dialog.
  Program().modelKind = STATUS_MODEL_KV730NE;
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 100);
  ready = WaitDialog(IDD_INSTALL_READY);
  ASSERT_NE(ready, nullptr);
  Picture(ready, "install_ready");
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 10);
  ASSERT_NE(WaitDialog(IDD_INSTALL_PROGRESS), nullptr);
  // param1 1 reports an error during the transfer: a message box with the error text appears, and
  // answering it closes the progress dialog.
  peer_->Request(STATUS_REQUEST_INSTALL_PROGRESS, 1, 20);
  ASSERT_NE(ui::WaitForWindow(u""), nullptr);
  EXPECT_NE(ui::CurrentMessageBox()->text.find(u"インストールの途中でエラー"), std::u16string::npos);
  ui::AnswerMessageBox(IDOK);
  EXPECT_EQ(WaitDialog(IDD_INSTALL_PROGRESS, false), HWND(1));
}

// One edit: which new-address field, the text typed, and a fragment of the refusal message, null
// when the text is accepted.
struct AddressCase {
  int field;  // 0 address, 1 mask, 2 gateway, 3 machine, 4 port
  const char16_t* text;
  const char16_t* error;  // null: accepted
};

TEST_F(StatusMonitorTest, AddressChangeChecksEachFieldThenSendsTheNewSettings) {
  peer_->Request(STATUS_REQUEST_ADDRESS_CHANGE, STATUS_MODEL_KV5200T, 0, STATUS_STATE_OPEN, [](StatusBlock& b) {
    SetText(b.text1, kPrinter);
    b.currentAddress = AddressRecord{0x0100A8C0, 0x00FFFFFF, 0xFE00A8C0, 7, 9100};
  });
  HWND dialog = WaitDialog(IDD_CHANGE_IP);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::Text(Control(dialog, IDC_CURRENT_FIRST)), u"192.168.0.1");
  EXPECT_EQ(ui::Text(Control(dialog, IDC_NEW_FIRST + 4)), u"9100");
  // The KV-5200T request checks the second model button, IDC_MODEL_FIRST + 1.
  EXPECT_EQ(ui::Inspect(Control(dialog, IDC_MODEL_FIRST + 1))->check, static_cast<UINT>(BST_CHECKED));
  Picture(dialog, "address_change");
  const AddressCase cases[] = {
      {0, u"192.168.0.255", u"ＩＰアドレス"}, {0, u"224.0.0.1", u"ＩＰアドレス"}, {0, u"", u"ＩＰアドレス"},
      {0, u"10.0.0.1", nullptr},             {1, u"0.0.0.0", u"サブネット"},   {1, u"255.255.255.255", u"サブネット"},
      {1, u"255.0.0.0", nullptr},            {2, u"0.0.0.1", u"ゲートウェイ"}, {2, u"0.0.0.0", nullptr},
      {3, u"0", u"機械番号"},                 {3, u"100", u"機械番号"},         {3, u"99", nullptr},
      {4, u"1023", u"ポート番号"},            {4, u"65535", u"ポート番号"},     {4, u"65534", nullptr},
  };
  auto set = [&](int field, const char16_t* text) {
    SetDlgItemTextW(dialog, IDC_NEW_FIRST + field, text);
    ui::WaitIdle();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size());
    set(c.field, c.text);
    // Accepted texts are only entered; the final send checks them all together.
    if (!c.error) continue;
    ASSERT_TRUE(ui::Click(Control(dialog, IDC_CHANGE)));
    ASSERT_NE(ui::WaitForWindow(u""), nullptr);
    auto box = ui::CurrentMessageBox();
    EXPECT_NE(box->text.find(c.error), std::u16string::npos);
    // Refusals are captioned with the printer name, while the later confirmation uses the port.
    EXPECT_EQ(box->caption, kPrinter);
    ui::AnswerMessageBox(IDOK);
    ui::WaitIdle();
    // After the refusal, focus goes back to the field that failed.
    EXPECT_EQ(ui::Focus(), Control(dialog, IDC_NEW_FIRST + c.field));
    // A refusal sends nothing; the short 50 ms wait keeps the many cases quick.
    EXPECT_TRUE(peer_->NoReply(50));
  }
  // Every field valid: asked with the port name as caption; "No" sends nothing.
  ASSERT_TRUE(ui::Click(Control(dialog, IDC_CHANGE)));
  ASSERT_NE(ui::WaitForWindow(u""), nullptr);
  EXPECT_EQ(ui::CurrentMessageBox()->caption, kPort);
  ui::AnswerMessageBox(IDNO);
  EXPECT_TRUE(peer_->NoReply());
  ASSERT_TRUE(ui::Click(Control(dialog, IDC_CHANGE)));
  ASSERT_NE(ui::WaitForWindow(u""), nullptr);
  ui::AnswerMessageBox(IDYES);
  Reply reply = peer_->WaitReply();
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_ADDRESS_CHANGE));
  EXPECT_EQ(reply.param1, static_cast<DWORD>(STATUS_ADDRESS_CONFIRMED));
  EXPECT_EQ(reply.newAddress.ipAddress, 0x0100000Au);
  EXPECT_EQ(reply.newAddress.subnetMask, 0x000000FFu);
  EXPECT_EQ(reply.newAddress.gateway, 0u);
  EXPECT_EQ(reply.newAddress.machineNumber, 99);
  EXPECT_EQ(reply.newAddress.portNumber, 65534);
  ui::WaitIdle();
  // Once the settings are sent, the change button, cancel and the new-value fields stay disabled
  // until the peer closes the dialog.
  for (int id : {IDC_CHANGE, static_cast<int>(IDCANCEL), IDC_NEW_FIRST, IDC_NEW_FIRST + 4})
    EXPECT_FALSE(ui::Inspect(Control(dialog, id))->enabled) << id;
  Picture(dialog, "address_change_sent");
  // The CLOSE request removes the dialog and is not answered.
  peer_->Request(STATUS_REQUEST_ADDRESS_CHANGE, 0, 0, STATUS_STATE_CLOSE);
  EXPECT_EQ(WaitDialog(IDD_CHANGE_IP, false), HWND(1));
  EXPECT_TRUE(peer_->NoReply());
}

// The current number comes from param1, and the new-number field takes at most two characters.
TEST_F(StatusMonitorTest, SerialChangeAnswersPresentAndNewOrZeros) {
  peer_->Request(STATUS_REQUEST_SERIAL_CHANGE, 12);
  HWND dialog = WaitDialog(IDD_CHANGE_SERIAL);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::Text(Control(dialog, IDC_CURRENT_FIRST)), u"12");
  EXPECT_EQ(ui::Inspect(Control(dialog, IDC_NEW_FIRST))->limit, 2u);
  Picture(dialog, "serial_change");
  // 0 is refused with the 1～99 range message, and nothing is sent.
  SetDlgItemTextW(dialog, IDC_NEW_FIRST, u"0");
  ASSERT_TRUE(ui::Click(Control(dialog, IDC_CHANGE)));
  ASSERT_NE(ui::WaitForWindow(u""), nullptr);
  EXPECT_NE(ui::CurrentMessageBox()->text.find(u"1～99"), std::u16string::npos);
  ui::AnswerMessageBox(IDOK);
  ui::WaitIdle();
  SetDlgItemTextW(dialog, IDC_NEW_FIRST, u"5");
  ASSERT_TRUE(ui::Click(Control(dialog, IDC_CHANGE)));
  ASSERT_NE(ui::WaitForWindow(u""), nullptr);
  // The confirmation defaults to No, so a stray Enter sends nothing.
  EXPECT_EQ(ui::CurrentMessageBox()->defaultButton, IDNO);
  ui::AnswerMessageBox(IDYES);
  Reply reply = peer_->WaitReply();
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_SERIAL_CHANGE));
  // The reply carries the present number in param1 and the new one in param2.
  EXPECT_EQ(reply.param1, 12u);
  EXPECT_EQ(reply.param2, 5u);
  // Closed by its close box: (0, 0).
  ASSERT_EQ(WaitDialog(IDD_CHANGE_SERIAL, false), HWND(1));
  peer_->Request(STATUS_REQUEST_SERIAL_CHANGE, 3);
  dialog = WaitDialog(IDD_CHANGE_SERIAL);
  ASSERT_NE(dialog, nullptr);
  // Closing by WM_CLOSE answers (0, 0) instead of the present and new numbers.
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  reply = peer_->WaitReply();
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_SERIAL_CHANGE));
  EXPECT_EQ(reply.param1, 0u);
  EXPECT_EQ(reply.param2, 0u);
}

// While one reply waits for the mutex, a second that finds it busy is given up.
TEST_F(StatusMonitorTest, AReplyThatFindsTheMutexBusyIsWrittenOnceByTheRetry) {
  // An error dialog and a peel-off dialog are both opened so that two replies compete for the
  // status block.
  peer_->Request(STATUS_REQUEST_ERROR, 204);
  HWND dialog = WaitDialog(IDD_ERROR_PRR);
  ASSERT_NE(dialog, nullptr);
  peer_->Request(STATUS_REQUEST_PEEL_OFF, 0, 0, STATUS_STATE_OPEN);
  HWND peelOff = WaitDialog(IDD_PEEL_OFF);
  ASSERT_NE(peelOff, nullptr);
  DWORD sequence = peer_->Block().replySequence;
  // The peer takes the block's mutex, so neither click can write its reply.
  peer_->Lock();
  ASSERT_TRUE(ui::Click(Control(dialog, IDOK)));
  ASSERT_EQ(WaitDialog(IDD_ERROR_PRR, false), HWND(1));
  ASSERT_TRUE(ui::Click(Control(peelOff, IDCANCEL)));
  ASSERT_EQ(WaitDialog(IDD_PEEL_OFF, false), HWND(1));
  // With the mutex held for 350 ms, the error reply's retry keeps waiting and nothing is written.
  Sleep(350);  // the retry keeps trying meanwhile
  EXPECT_EQ(peer_->Block().replySequence, sequence);
  peer_->Unlock();
  Reply reply = peer_->WaitReply();
  // Only the error dialog's CONTINUE is written, numbered one past the start; the peel-off cancel,
  // which also found the mutex busy, was given up.
  EXPECT_EQ(reply.sequence, sequence + 1);
  EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_ERROR));
  EXPECT_EQ(reply.param1, static_cast<DWORD>(STATUS_BUTTON_CONTINUE));
  // There is no second reply within 400 ms, and the sequence stays one past the start.
  EXPECT_TRUE(peer_->NoReply(400));
  EXPECT_EQ(peer_->Block().replySequence, sequence + 1);
}

// With Shift held, an exit leaves the program running. An open error dialog makes log-off refuse,
// but an open serial dialog does not.
TEST_F(StatusMonitorTest, ExitWithShiftHeldKeepsRunningAndLogOffWaitsForOpenErrors) {
  ui::HoldKey(VK_SHIFT, true);
  // The OK command posted to the main window acts as the exit; with Shift held it sends nothing,
  // and the window stays.
  ASSERT_TRUE(PostMessageW(main_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
  EXPECT_TRUE(peer_->NoReply());
  EXPECT_TRUE(IsWindow(main_));
  ui::HoldKey(VK_SHIFT, false);
  peer_->Request(STATUS_REQUEST_ERROR_REISSUE, 204);
  ASSERT_NE(WaitDialog(IDD_ERROR_PRE), nullptr);
  ASSERT_TRUE(peer_->NoReply());
  peer_->Request(STATUS_REQUEST_SERIAL_CHANGE, 4);
  ASSERT_NE(WaitDialog(IDD_CHANGE_SERIAL), nullptr);
  // Log-off is refused while the error dialog is open, and nothing is replied.
  EXPECT_FALSE(ui::RequestLogOff());
  EXPECT_TRUE(peer_->NoReply());
  // A second error request closes the open one without a reply, as in the earlier test.
  peer_->Request(STATUS_REQUEST_ERROR_REISSUE, 204);
  ASSERT_EQ(WaitDialog(IDD_ERROR_PRE, false), HWND(1));
  // Agreed: the serial dialog cancels, then the program ends with reply 11.
  DWORD sequence = peer_->Block().replySequence;
  // Log-off is now agreed. The serial dialog's cancel reply and the QUIT reply follow, two
  // sequence steps, the last with QUIT's code.
  EXPECT_TRUE(ui::RequestLogOff());
  // The thread is joined here, so TearDown finds it not joinable and sends no second quit.
  ui_.join();
  EXPECT_EQ(peer_->Block().replySequence, sequence + 2);
  EXPECT_EQ(peer_->Block().replyCode, static_cast<DWORD>(STATUS_REPLY_QUIT));
}

}  // namespace
}  // namespace status_test
