// The setup launchers as a person meets them: started from an installation
// folder, with the configuration library answering a platform code, the
// installer libraries and program recording how they were called, and
// message boxes written to the message-box log.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

// Passed to posix_spawn so that children inherit the variables set with setenv in these tests.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Box indexes kMessages by id - kLoadFailed, so 207 picks the first text and 208 the second.
constexpr int kUnsupported = 208, kLoadFailed = 207;
const char* const kMessages[] = {"モジュールのロードに失敗しました。", "サポート外のOSです。"};

// Builds a JSON string literal to match record lines, escaping only quotes, backslashes and
// newlines. For example, a\b becomes "a\\b".
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv-launcher-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    folder = mkdtemp(pattern);
    install = folder + "/inst";
    Install(install);
    platform::SetSessionFolder(folder + "/session");
    // These variables tell the libraries and the installer program where to log message boxes and
    // calls. Code 2 is the platform code each test starts with.
    setenv("KV_UI_LOG", (folder + "/ui.log").c_str(), 1);
    setenv("KV_STANDIN_RECORD", (folder + "/record.jsonl").c_str(), 1);
    setenv("KV_STANDIN_PLATFORM_CODE", "2", 1);
    // Without a hold file the installer call returns at once. Only the two-instance tests set one.
    unsetenv("KV_STANDIN_HOLD");
  }
  void TearDown() override {
    // Children still running, for example after a Wait timeout, are killed and reaped before the
    // folder is removed.
    for (pid_t pid : running) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    fs::remove_all(folder);
  }

  // An installation folder: the launchers, the configuration library, the
  // installer libraries (one in the Setup subfolder) and the installer program.
  void Install(const std::string& to) {
    fs::create_directories(to + "/Setup");
    for (const char* program : {"QDLBSUP7", "QDLBRMV7", "QDLBSetup"})
      fs::copy_file(std::string(KV_LAUNCHER_DIR) + "/" + program, to + "/" + program);
    std::string standins = KV_STANDIN_DIR;
    fs::copy_file(standins + "/QDLBCONF.so", to + "/QDLBCONF.so");
    fs::copy_file(standins + "/QDLBSUP7.so", to + "/QDLBSUP7.so");
    // PLSETUP lives in the Setup subfolder; removing it there is one of the load-failure cases.
    fs::copy_file(standins + "/PLSETUP.so", to + "/Setup/PLSETUP.so");
    fs::copy_file(standins + "/QDLBSUP7H", to + "/QDLBSUP7H");
  }

  pid_t Start(const std::string& program, std::vector<std::string> arguments = {}) {
    // The program path becomes argv[0], ahead of the caller's arguments.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly without a shell, so an argument with spaces arrives as one argument.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    running.push_back(pid);
    return pid;
  }

  // The exit code, or -1000 when the program did not end in time.
  int Wait(pid_t pid) {
    // Polls 3000 times at 10 ms, about 30 seconds in all.
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running, pid);
        // Exit statuses are 0 to 255, so a launcher ending with -1 reads as 255. A signal gives -1
        // minus its number, for example -10 for SIGKILL (9), which can never equal an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1 - WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1000;
  }

  int Run(const std::string& program, std::vector<std::string> arguments = {}) { return Wait(Start(program, arguments)); }

  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A missing log file gives an empty list, which is how "no calls" and "no boxes" show.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> Records() { return Lines(folder + "/record.jsonl"); }
  std::vector<std::string> Boxes() { return Lines(folder + "/ui.log"); }
  // Run between cases so that Records()[0] and Boxes()[0] belong to the run being checked.
  void Clear() {
    fs::remove(folder + "/record.jsonl");
    fs::remove(folder + "/ui.log");
  }
  // Waits for a record line that contains the text (the installer program
  // runs on its own after the launcher has ended).
  std::string WaitForRecord(const std::string& part) {
    // Rereads the whole log every 10 ms for about 20 seconds and returns an empty string if the
    // text never appears.
    for (int i = 0; i < 2000; ++i) {
      for (const auto& line : Records())
        if (line.find(part) != std::string::npos) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  // The launcher's error box for a string of its table.
  static std::string Box(int id) {
    return "\"caption\":\"SETUP Wizard\",\"text\":\"" + std::string(kMessages[id - kLoadFailed]) +
           "\",\"style\":65552,\"default\":1,\"ansi\":false";
  }
  // The Windows form of a path, as the launcher sees its own folder.
  static std::string WindowsPath(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  std::string folder, install;
  std::vector<pid_t> running;
};

bool Contains(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST_F(LauncherTest, PlatformCodeChoosesTheInstaller) {
  struct Case {
    int code;
    const char* library;  // installer library called, or
    bool program;         // the installer program started, or
    int message;          // the error box shown
  };
  // Codes 1 and 3 pick PLSETUP; 4, 7 and 14 pick the QDLBSUP7 library; 8 and 16 start the
  // installer program; 0, 17 and 255 show the unsupported-OS box.
  const Case cases[] = {{0, nullptr, false, kUnsupported}, {1, "PLSETUP", false, 0},   {3, "PLSETUP", false, 0},
                        {4, "QDLBSUP7", false, 0},         {7, "QDLBSUP7", false, 0},  {14, "QDLBSUP7", false, 0},
                        {8, nullptr, true, 0},              {16, nullptr, true, 0},     {17, nullptr, false, kUnsupported},
                        {255, nullptr, false, kUnsupported}};
  for (const auto& c : cases) {
    SCOPED_TRACE("platform code " + std::to_string(c.code));
    Clear();
    setenv("KV_STANDIN_PLATFORM_CODE", std::to_string(c.code).c_str(), 1);
    // The launcher exits 0 in every case, including the unsupported-OS case.
    EXPECT_EQ(Run(install + "/QDLBSUP7", {"/s"}), 0);
    auto records = Records();
    ASSERT_GE(records.size(), 1u);
    // The configuration library's ordinal 1 is called first, before the launcher chooses what to
    // run.
    EXPECT_TRUE(Contains(records[0], "\"library\":\"QDLBCONF\",\"ordinal\":1"));
    if (c.library) {
      ASSERT_EQ(records.size(), 2u);
      EXPECT_TRUE(Contains(records[1], std::string("\"library\":\"") + c.library + "\""));
      EXPECT_TRUE(Contains(records[1], "\"ownerClass\":\"PlumeSetupClass\",\"ownerTitle\":\"SETUP Wizard\",\"ownerVisible\":true,\"mode\":1,\"commandLine\":\"/s\""));
    }
    if (c.program) {
      // Two lines, no shell: the file the installer works with, then the mode.
      std::string expected = "\"commandLine\":" + Json(WindowsPath(install) + "\\QDLBSUP7H.DLL\n1") + ",\"show\":0";
      // WaitForRecord is needed because the program may write its record after the launcher has
      // ended.
      EXPECT_TRUE(Contains(WaitForRecord("QDLBSUP7H"), expected)) << WaitForRecord("QDLBSUP7H");
    }
    if (c.message) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_TRUE(Contains(Boxes()[0], Box(c.message))) << Boxes()[0];
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

TEST_F(LauncherTest, SetUpAndRemoveCallTheSameInstallerWithModesOneAndZero) {
  // No Clear between the two runs, so the set-up call is logged before the removal call.
  EXPECT_EQ(Run(install + "/QDLBSUP7", {"C:\\Program Files\\KV", "/q"}), 0);
  EXPECT_EQ(Run(install + "/QDLBRMV7", {"C:\\Program Files\\KV", "/q"}), 0);
  std::vector<std::string> calls;
  for (const auto& line : Records())
    if (Contains(line, "PLSETUP")) calls.push_back(line);
  ASSERT_EQ(calls.size(), 2u);
  // The argument containing a space comes back quoted when the launcher rebuilds the command line.
  const std::string commandLine = ",\"commandLine\":" + Json("\"C:\\Program Files\\KV\" /q") + "}";
  EXPECT_TRUE(Contains(calls[0], "\"mode\":1" + commandLine)) << calls[0];
  EXPECT_TRUE(Contains(calls[1], "\"mode\":0" + commandLine)) << calls[1];
}

TEST_F(LauncherTest, WhatCannotBeLoadedShowsTheLoadMessage) {
  struct Case {
    const char* what;
    int code;
    std::function<void(const std::string&)> damage;
  };
  const Case cases[] = {
      {"configuration library missing", 2, [](const std::string& at) { fs::remove(at + "/QDLBCONF.so"); }},
      {"installer library missing", 2, [](const std::string& at) { fs::remove(at + "/Setup/PLSETUP.so"); }},
      {"installer library without SetupWizardProc", 5,
       [](const std::string& at) { fs::copy_file(at + "/QDLBCONF.so", at + "/QDLBSUP7.so", fs::copy_options::overwrite_existing); }},
      {"installer program missing", 9, [](const std::string& at) { fs::remove(at + "/QDLBSUP7H"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    // A fresh copy for each case, so one case's damage never reaches the next.
    std::string at = folder + "/damaged";
    fs::remove_all(at);
    Install(at);
    c.damage(at);
    setenv("KV_STANDIN_PLATFORM_CODE", std::to_string(c.code).c_str(), 1);
    // Even when nothing can be loaded the launcher exits 0, after showing the load-failure box.
    EXPECT_EQ(Run(at + "/QDLBSUP7"), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Contains(Boxes()[0], Box(kLoadFailed))) << Boxes()[0];
  }
}

// A second copy finds the first one's window by the property named after
// the program's path, brings it (restored) and then the installer's own
// window forward, and ends at once with -1.
TEST_F(LauncherTest, SecondInstanceBringsTheFirstForwardAndEnds) {
  std::string hold = folder + "/hold";
  // While this file exists the first copy's installer call blocks, which keeps its window open.
  std::ofstream(hold).put('x');
  setenv("KV_STANDIN_HOLD", hold.c_str(), 1);
  pid_t first = Start(install + "/QDLBSUP7", {"first"});
  // The "holding" record shows that the first copy's window exists before it is looked up.
  ASSERT_FALSE(WaitForRecord("\"event\":\"holding\"").empty());
  // Unset so that processes started later do not block as well.
  unsetenv("KV_STANDIN_HOLD");

  HWND launcher = FindWindowW(u"PlumeSetupClass", u"SETUP Wizard");
  ASSERT_NE(launcher, nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(launcher, &process);
  EXPECT_EQ(process, static_cast<DWORD>(first));
  std::u16string property = platform::Utf8ToUtf16(WindowsPath(install + "/QDLBSUP7"));
  // The property name is the program's path in Windows form with each backslash turned into an
  // underscore; its value is -1.
  for (auto& c : property)
    if (c == u'\\') c = u'_';
  EXPECT_EQ(GetPropW(launcher, property.c_str()), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
  EXPECT_TRUE(IsWindowVisible(launcher));
  ShowWindow(launcher, SW_MINIMIZE);  // the user minimised it meanwhile
  // Polls until the minimise has taken effect, so the restore checked below is a real change.
  for (int i = 0; i < 2000 && !IsIconic(launcher); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(IsIconic(launcher));

  // 255 is the -1 exit seen through an 8-bit exit status.
  EXPECT_EQ(Run(install + "/QDLBSUP7", {"second"}), 255);
  for (int i = 0; i < 2000 && IsIconic(launcher); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(IsIconic(launcher));
  HWND foreground = platform::automation::Foreground();
  WCHAR caption[64] = {};
  GetWindowTextW(foreground, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Installer Wizard");  // the installer's window, owned by the launcher
  // The window in front is the launcher's last active popup, the one owned by the launcher.
  EXPECT_EQ(GetLastActivePopup(launcher), foreground);

  // Removing the hold file lets the first copy's installer call return, so that copy can end.
  fs::remove(hold);
  EXPECT_EQ(Wait(first), 0);
  int calls = 0;
  for (const auto& line : Records()) calls += Contains(line, "\"library\":\"PLSETUP\",\"owner\"");
  EXPECT_EQ(calls, 1);  // the second copy called nothing
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LauncherTest, ACopyInAnotherFolderIsAnotherInstance) {
  std::string hold = folder + "/hold";
  std::ofstream(hold).put('x');
  setenv("KV_STANDIN_HOLD", hold.c_str(), 1);
  pid_t first = Start(install + "/QDLBSUP7", {"first"});
  ASSERT_FALSE(WaitForRecord("\"event\":\"holding\"").empty());
  unsetenv("KV_STANDIN_HOLD");
  std::string other = folder + "/other";
  Install(other);
  // A different path gives a different property name, so this copy does not find the first and
  // runs its own installer.
  EXPECT_EQ(Run(other + "/QDLBSUP7", {"other"}), 0);
  EXPECT_FALSE(WaitForRecord("\"commandLine\":\"other\"").empty());
  fs::remove(hold);
  EXPECT_EQ(Wait(first), 0);
}

TEST_F(LauncherTest, QDLBSetupLoadsItsLibraryThroughTheSearchPathWithEightBitTexts) {
  // QDLBSetup finds its library only through KV_MODULE_PATH, which is unset afterwards so the
  // second run fails to load it.
  setenv("KV_MODULE_PATH", KV_STANDIN_DIR, 1);
  EXPECT_EQ(Run(install + "/QDLBSetup", {"/x", "日本"}), 0);
  unsetenv("KV_MODULE_PATH");
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);  // no configuration library
  EXPECT_TRUE(Contains(records[0], "\"library\":\"QDLBSETUP\""));
  EXPECT_TRUE(Contains(records[0], "\"ownerClass\":\"PlumeSetupClass\",\"ownerTitle\":\"SETUP Wizard\""));
  // Mode 0, with the arguments joined by a space and the non-ASCII text passed through unchanged.
  EXPECT_TRUE(Contains(records[0], "\"mode\":0,\"commandLine\":\"/x 日本\"")) << records[0];

  // Without the library on the search path: its message, with the instance
  // name as caption, and the program ends with -1.
  Clear();
  EXPECT_EQ(Run(install + "/QDLBSetup"), 255);
  ASSERT_EQ(Boxes().size(), 1u);
  // The caption is the program's path in Windows form with backslashes turned into underscores.
  std::string instance = WindowsPath(install + "/QDLBSetup");
  for (char& c : instance)
    if (c == '\\') c = '_';
  EXPECT_TRUE(Contains(Boxes()[0], "\"caption\":" + Json(instance) + ",\"text\":\"LoadLibrary() Error!!\",\"style\":65552"))
      << Boxes()[0];
  // The box is shown through the 8-bit text call, unlike the launcher boxes checked by Box.
  EXPECT_TRUE(Contains(Boxes()[0], "\"ansi\":true"));
}

}  // namespace
