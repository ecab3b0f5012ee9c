// The utility page of one printer "KV" in a property sheet of its own, on a
// user-interface thread of the test, with the printer stand-in of a model
// answering over the whole road. Timers follow the manual clock, message
// boxes wait for the test.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "road_fixture.h"
#include "sheets/sheet_context.h"

namespace utility_test {

namespace automation = platform::automation;

inline constexpr char16_t kUsbPort[] = u"usb001";

class UtilityTest : public road::RoadTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The printer stand-in of the model (with that state), the printer "KV"
  // on `port` reaching it, and its utility page open.
  void Open(int model, const kvprinter::PrinterState* state = nullptr, std::u16string port = road::kPortName);
  // The state of the model's printer stand-in before any change.
  static kvprinter::PrinterState StateOf(int model);

  HWND Control(HWND window, int id) const { return automation::FindControl(window, id); }
  std::u16string TextOf(HWND window, int id) const { return automation::Text(Control(window, id)); }
  bool Enabled(HWND window, int id) const { return IsWindowEnabled(Control(window, id)) != FALSE; }
  void Idle() { ASSERT_TRUE(automation::WaitIdle()); }
  void Click(HWND window, int id) {
    ASSERT_TRUE(automation::Click(Control(window, id))) << id;
    Idle();
  }
  // Clicks a page button and waits for the dialog with that caption.
  HWND OpenDialog(int button, const std::u16string& caption);
  // Closes a dialog by its close button (IDCANCEL).
  void CloseDialog(HWND dialog);
  void Tick(unsigned milliseconds) {
    automation::AdvanceClock(milliseconds);
    Idle();
  }
  // The message box that is up, answered with `answer` after the test
  // looked at it; nothing when none came.
  std::optional<automation::MessageBoxRecord> Answer(int answer);
  bool NoMessageBox() const { return !automation::CurrentMessageBox().has_value(); }
  // Requests of a mnemonic the printer received, and the last one.
  size_t Requests(std::string_view mnemonic) const { return printer->Records(mnemonic).size(); }
  std::string LastRequest(std::string_view mnemonic) const;
  // What the driver asked the help viewer since the last look, one line a
  // call (see the help viewer double).
  std::vector<std::u16string> TakeHelpCalls();
  // Writes a picture of the window for a person to look at.
  void Picture(HWND window, const std::string& name);

  int model = 0;
  std::unique_ptr<road::LivePrinter> printer;
  std::unique_ptr<kv::ui::SheetContext> context;
  HWND sheet = nullptr, page = nullptr;

 private:
  std::thread ui_;
  std::atomic<bool> closed_{false};
};

}  // namespace utility_test

namespace utility_test {
inline std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }
}  // namespace utility_test
