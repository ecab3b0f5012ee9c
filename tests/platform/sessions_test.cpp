// Terminal-services sessions of the platform: the sessions the settings
// describe, and messages sent to their desktops.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wtsapi32.h>

#include <filesystem>

#include "platform/sessions.h"
#include "platform/settings.h"

namespace {

// Each test gets a fresh temporary folder, and KV_SESSION_MESSAGES points at a file inside it.
// KV_SESSIONS and KV_CURRENT_SESSION are cleared, so the session list depends only on the Windows
// version setting.
class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/kv-sessions-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("KV_SESSION_MESSAGES", (folder_ + "/messages.log").c_str(), 1);
    unsetenv("KV_SESSIONS");
    unsetenv("KV_CURRENT_SESSION");
    platform::SetWindowsVersion("7");
  }
  void TearDown() override {
    unsetenv("KV_SESSION_MESSAGES");
    unsetenv("KV_SESSIONS");
    unsetenv("KV_CURRENT_SESSION");
    // Removing the folder also removes the messages file inside it.
    std::filesystem::remove_all(folder_);
  }

  struct Listed {
    DWORD id;
    std::u16string name;
    WTS_CONNECTSTATE_CLASS state;
    // The defaulted == lets EXPECT_EQ compare whole vectors of sessions.
    bool operator==(const Listed&) const = default;
  };

  std::vector<Listed> Enumerate() {
    PWTS_SESSION_INFOW info = nullptr;
    DWORD count = 0;
    // Reserved 0 and version 1 are the only values that EnumerationRefusesBadArguments shows being
    // accepted.
    EXPECT_TRUE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &info, &count)) << GetLastError();
    std::vector<Listed> sessions;
    // Each name is copied into a u16string before WTSFreeMemory releases the array.
    for (DWORD i = 0; i < count; ++i) sessions.push_back({info[i].SessionId, info[i].pWinStationName, info[i].State});
    WTSFreeMemory(info);
    return sessions;
  }

  std::string folder_;
};

TEST_F(SessionsTest, SessionsComeFromTheSettings) {
  using V = std::vector<Listed>;
  EXPECT_EQ(Enumerate(), (V{{0, u"Services", WTSDisconnected}, {1, u"Console", WTSActive}}));
  platform::SetWindowsVersion("xp");
  EXPECT_EQ(Enumerate(), (V{{0, u"Console", WTSActive}}));

  // The format is id:state:name entries separated by commas; a name may be empty, as in
  // "7:Listen:".
  ASSERT_TRUE(platform::SetSessions("0:Connected:Console,5:Active:RDP-Tcp#3,7:Listen:"));
  EXPECT_EQ(Enumerate(), (V{{0, u"Console", WTSConnected}, {5, u"RDP-Tcp#3", WTSActive}, {7, u"", WTSListen}}));
  ASSERT_TRUE(platform::SetSessions(""));
  EXPECT_TRUE(Enumerate().empty());
  // The bad texts are an unknown state, a non-numeric id, a missing name field, an empty id, and
  // 4294967295, which is the value of WTS_CURRENT_SESSION.
  for (const char* bad : {"0:Sleeping:Console", "x:Active:Console", "1:Active", ":Active:Console", "4294967295:Active:A"})
    EXPECT_FALSE(platform::SetSessions(bad)) << bad;
  // The list is still the empty one set by SetSessions("").
  EXPECT_TRUE(Enumerate().empty()) << "a refused text changes nothing";
}

TEST_F(SessionsTest, EnumerationRefusesBadArguments) {
  PWTS_SESSION_INFOW info = nullptr;
  DWORD count = 0;
  // The address of a local int gives a handle that is not the current server's, so that case
  // expects ERROR_INVALID_HANDLE.
  int server = 0;
  struct Case {
    HANDLE server;
    DWORD reserved, version;
    PWTS_SESSION_INFOW* info;
    DWORD* count;
    DWORD error;
  };
  // Each case breaks exactly one argument and keeps all the others valid.
  for (Case c : {Case{&server, 0, 1, &info, &count, ERROR_INVALID_HANDLE}, Case{nullptr, 1, 1, &info, &count, ERROR_INVALID_PARAMETER},
                 Case{nullptr, 0, 2, &info, &count, ERROR_INVALID_PARAMETER}, Case{nullptr, 0, 1, nullptr, &count, ERROR_INVALID_PARAMETER},
                 Case{nullptr, 0, 1, &info, nullptr, ERROR_INVALID_PARAMETER}}) {
    SetLastError(0);
    EXPECT_FALSE(WTSEnumerateSessionsW(c.server, c.reserved, c.version, c.info, c.count));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(SessionsTest, MessagesReachTheSessionsLog) {
  ASSERT_TRUE(platform::SetSessions("0:Disconnected:Services,1:Active:Console"));
  // With the current session set to 0, a message sent to WTS_CURRENT_SESSION is logged for session
  // 0.
  platform::SetCurrentSession(0);
  std::u16string title = u"お知らせ", text = u"Line 1\nLine\t2 \\ end";
  struct Case {
    DWORD session;
    DWORD titleBytes, textBytes;  // as given by the caller
    BOOL wait;
    DWORD timeout;
    DWORD response;
    DWORD expectedSession;
    std::u16string expectedTitle, expectedText;
  };
  // The byte counts include the terminator: the 4-character title gives (4+1)*2 = 10.
  const DWORD titleBytes = static_cast<DWORD>((title.size() + 1) * 2), textBytes = static_cast<DWORD>((text.size() + 1) * 2);
  // In the third case, 4 and 12 bytes mean 2 and 6 characters with no terminator. Waiting with a
  // timeout gives IDTIMEOUT; not waiting gives IDASYNC.
  const Case cases[] = {
      {1, titleBytes, textBytes, FALSE, 0xFFFFFFFF, IDASYNC, 1, title, text},
      {WTS_CURRENT_SESSION, titleBytes, textBytes, FALSE, 0, IDASYNC, 0, title, text},
      {1, 4, 12, TRUE, 30, IDTIMEOUT, 1, title.substr(0, 2), text.substr(0, 6)},  // lengths without terminators
  };
  for (const Case& c : cases) {
    DWORD response = 0;
    ASSERT_TRUE(WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, c.session, title.data(), c.titleBytes, text.data(),
                                c.textBytes, 0x1040, c.timeout, &response, c.wait))
        << GetLastError();
    EXPECT_EQ(response, c.response);
  }
  // Messages are read back in the order they were sent.
  auto messages = platform::SessionMessages();
  ASSERT_EQ(messages.size(), std::size(cases));
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].session, cases[i].expectedSession) << i;
    EXPECT_EQ(messages[i].title, cases[i].expectedTitle) << i;
    EXPECT_EQ(messages[i].text, cases[i].expectedText) << i;
    EXPECT_EQ(messages[i].style, 0x1040u) << i;
    EXPECT_EQ(messages[i].timeout, cases[i].timeout) << i;
    EXPECT_EQ(messages[i].wait, cases[i].wait != FALSE) << i;
  }

  DWORD response = 0;
  SetLastError(0);
  // Session 9 is not among the sessions that were set.
  EXPECT_FALSE(WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, 9, title.data(), titleBytes, text.data(), textBytes, 0, 0,
                               &response, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CTX_WINSTATION_NOT_FOUND));
  SetLastError(0);
  // A null title with a nonzero byte count is refused.
  EXPECT_FALSE(WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, 1, nullptr, 8, text.data(), textBytes, 0, 0, &response, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Refused sends add nothing to the log.
  EXPECT_EQ(platform::SessionMessages().size(), std::size(cases));
}

}  // namespace
