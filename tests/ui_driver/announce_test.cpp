// A store that a caller of the driver asks for is announced to every
// top-level window.
#include <winuser.h>

#include <string>
#include <vector>

#include "settings_fixture.h"
#include "ui_driver.h"

namespace {

// Collects the lParam text of each WM_DEVMODECHANGE that the listener window receives. SetUp
// clears it, so each test sees only the announcements made during that test.
std::vector<std::u16string> announced;

// Records the payload of WM_DEVMODECHANGE, or "(none)" when lParam is zero. It passes every
// message, recorded or not, on to DefWindowProcW so that creation and destruction of the window
// behave normally.
LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVMODECHANGE) announced.emplace_back(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"(none)");
  return DefWindowProcW(window, message, wParam, lParam);
}

// Adds one top-level listener window to the spooler fixture, so that an announcement from the
// driver has a receiver in the test process.
class AnnounceTest : public settings_test::SpoolerTest {
 protected:
  void SetUp() override {
    settings_test::SpoolerTest::SetUp();
    announced.clear();
    WNDCLASSW listenerClass = {};
    listenerClass.lpfnWndProc = &Listener;
    listenerClass.lpszClassName = u"KvSettingsListener";
    RegisterClassW(&listenerClass);
    // The null parent makes the window top-level. It is never shown, since receiving messages does
    // not need it to be visible.
    window_ = CreateWindowExW(0, u"KvSettingsListener", u"listener", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The window is destroyed before its class is unregistered, because UnregisterClassW fails
    // while a window of that class still exists.
    DestroyWindow(window_);
    UnregisterClassW(u"KvSettingsListener", nullptr);
    settings_test::SpoolerTest::TearDown();
  }
  HWND window_ = nullptr;
};

TEST_F(AnnounceTest, StoredSettingsAreAnnouncedWithThePrinterName) {
  const char16_t* name = settings_test::kPrinterNames[kv::kModelKV5200T];
  HANDLE printer = OpenModel(kv::kModelKV5200T);
  std::vector<BYTE> devmode(kv::kDriverDevmodeSize);
  kv::ResolveRequest copy = {devmode.data(),  kv::kDriverDevmodeSize, nullptr, 0, printer, name,
                             kCallerDocument, kv::kResolveCopyDevmode};
  // Copying the printer's settings into the caller's buffer succeeds without broadcasting
  // anything.
  EXPECT_EQ(ResolveForCaller(copy), 1);
  EXPECT_TRUE(announced.empty());  // nothing stored, nothing said

  kv::ResolveRequest store = copy;
  store.mode = kv::kResolveStore;
  EXPECT_EQ(ResolveForCaller(store), 1);
  // Storing broadcasts exactly once, with the printer name as the payload. The stored value has
  // the device-settings size, not the size of the full DEVMODE the request carried.
  EXPECT_EQ(announced, std::vector<std::u16string>{name});
  platform::spooler::RegistryValue stored;
  EXPECT_EQ(platform::spooler::ReadPrinterValue(Record(name).id, kv::kPrivateDevmodeValue, stored),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(stored.data.size(), kv::kDeviceSettingsSize);
}

}  // namespace
