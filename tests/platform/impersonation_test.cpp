// RevertToPrinterSelf and ImpersonatePrinterClient: the token a thread gets
// when it takes the spooler's identity brings back exactly the identity it
// left, once, on that thread; the spooler's rights follow the identity.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <winsplp.h>

#include <filesystem>
#include <thread>

#include "platform/impersonation.h"
#include "platform/settings.h"
#include "platform/spooler_store.h"

namespace {

using platform::ThreadActsAsSpooler;

TEST(Impersonation, TokensRestoreTheIdentityTheyRecorded) {
  // Later checks and later tests rely on this starting state, so every token taken below is given
  // back before the test ends.
  ASSERT_FALSE(ThreadActsAsSpooler()) << "threads start as the printer client";
  HANDLE outer = RevertToPrinterSelf();
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(ThreadActsAsSpooler());
  // Tokens nest: this one records the spooler identity the thread already has. Giving it back
  // first keeps the thread the spooler, and only outer, given back last, restores the client.
  HANDLE inner = RevertToPrinterSelf();  // already the spooler
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(ImpersonatePrinterClient(inner));
  EXPECT_TRUE(ThreadActsAsSpooler()) << "the inner token recorded the spooler";
  EXPECT_TRUE(ImpersonatePrinterClient(outer));
  EXPECT_FALSE(ThreadActsAsSpooler());

  // A token is taken back once; anything else is no token.
  int notAToken = 0;
  // Covers the outer token already given back, a null handle and the address of an ordinary int;
  // clearing the last error first shows each refusal sets ERROR_INVALID_HANDLE itself.
  for (HANDLE bad : {outer, static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&notAToken)}) {
    SetLastError(0);
    EXPECT_FALSE(ImpersonatePrinterClient(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(ThreadActsAsSpooler());

  // The identity belongs to the thread.
  HANDLE token = RevertToPrinterSelf();
  bool otherThreadIsSpooler = true;
  // join completes before the flag is read, and the new thread starts as the client although this
  // thread acts as the spooler.
  std::thread([&] { otherThreadIsSpooler = ThreadActsAsSpooler(); }).join();
  EXPECT_FALSE(otherThreadIsSpooler);
  EXPECT_TRUE(ImpersonatePrinterClient(token));
}

TEST(Impersonation, TheSpoolerIdentityMayAdministerPrinters) {
  char pattern[] = "/tmp/kv-impersonation-XXXXXX";
  std::string folder = mkdtemp(pattern);
  platform::SetSpoolerStorePath(folder + "/spooler.db");
  platform::spooler::DriverRecord driver;
  driver.name = u"KV-730Ne";
  driver.driverPath = u"QDLBPDG7.dll";
  ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
  platform::spooler::PrinterRecord printer;
  printer.name = u"Labels";
  printer.driverName = u"KV-730Ne";
  printer.portName = u"FILE:";
  ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), 0u);
  // A non-administrator user, so only the spooler identity may open the printer with
  // PRINTER_ALL_ACCESS.
  platform::SetCurrentUser("clerk", false);

  std::u16string name = u"Labels";
  PRINTER_DEFAULTSW administer = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Returns ERROR_SUCCESS when the open works; the error is read straight after OpenPrinterW,
  // before ClosePrinter can overwrite it.
  auto open = [&] {
    HANDLE handle = nullptr;
    SetLastError(0);
    BOOL opened = OpenPrinterW(name.data(), &handle, &administer);
    DWORD error = GetLastError();
    if (opened) ClosePrinter(handle);
    return opened ? ERROR_SUCCESS : error;
  };
  EXPECT_EQ(open(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the client is no administrator";
  HANDLE token = RevertToPrinterSelf();
  EXPECT_EQ(open(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(ImpersonatePrinterClient(token));
  EXPECT_EQ(open(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  platform::spooler::CloseStoreConnection();
  std::filesystem::remove_all(folder);
}

}  // namespace
