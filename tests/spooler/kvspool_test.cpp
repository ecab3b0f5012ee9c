// kvspool end to end: the program run as a user runs it, several at once,
// against a fresh store; what it leaves is read back through the spooler.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

#include "spooler_fixture.h"

// Runs the kvspool program as separate processes against a fresh store and checks their exit
// codes, messages and the state they leave behind. Start spawns kvspool with the given arguments
// and extra environment entries and sends its stdout and stderr to numbered files. outputs_ maps
// each pid to those files, so Wait can reap the process and read them into an Outcome; Run and Ok
// chain the two. Several tests start many processes before waiting, so the runs overlap. After
// kvspool has written, the tests call CloseStoreConnection and read the results back through the
// spooler calls and the store records.
extern char** environ;

namespace spooler_test {
namespace {

// exitCode stays -1 unless the child exited normally.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class Kvspool : public SpoolerTest {
 protected:
  void SetUp() override {
    // Skips before the base SetUp when the program path does not exist, so nothing is prepared for
    // a test that will not run.
    if (!std::filesystem::exists(KVSPOOL_PATH)) GTEST_SKIP() << "kvspool is not built: " << KVSPOOL_PATH;
    SpoolerTest::SetUp();
  }

  // Starts kvspool with the arguments; its output goes to files of the test.
  pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    // started_ numbers the output files, so processes running at once never share them; the first
    // run of a test writes out0 and err0.
    int index = started_++;
    std::string out = folder_ + "/out" + std::to_string(index), err = folder_ + "/err" + std::to_string(index);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child before kvspool starts, creating or truncating the files with
    // mode 0644.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{KVSPOOL_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, which must outlive posix_spawn; both live until Start returns.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    // Extra entries go ahead of the inherited environment, so an entry such as KV_ADMIN=0 comes
    // before any inherited variable of that name.
    for (char** at = environ; *at; ++at) variables.emplace_back(*at);  // the first of a name wins
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns 0 on success; a failure is recorded without stopping the test.
    EXPECT_EQ(posix_spawn(&pid, KVSPOOL_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    outputs_[pid] = {out, err};
    return pid;
  }

  Outcome Wait(pid_t pid) {
    Outcome outcome;
    int status = 0;
    // Only a normal exit sets exitCode; death by a signal or a failed waitpid leaves -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    auto read = [](const std::string& path) {
      std::ifstream file(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    outcome.out = read(outputs_[pid].first);
    outcome.err = read(outputs_[pid].second);
    return outcome;
  }

  // Blocks until kvspool ends.
  Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    return Wait(Start(arguments, environment));
  }

  // Runs kvspool and expects it to succeed.
  std::string Ok(const std::vector<std::string>& arguments) {
    Outcome outcome = Run(arguments);
    // arguments[0] is the subcommand; it is shown with stderr when the run fails.
    EXPECT_EQ(outcome.exitCode, 0) << arguments[0] << ": " << outcome.err;
    return outcome.out;
  }

  // started_ counts the Start calls of this test; outputs_ keeps the stdout and stderr paths of
  // each pid.
  int started_ = 0;
  std::map<pid_t, std::pair<std::string, std::string>> outputs_;
};

TEST_F(Kvspool, SetsUpEachModelAndItsPrinterDataSurvivesARestart) {
  // What --model accepts, in differing case, with a maker prefix or a speed suffix, paired with
  // the driver name each must resolve to.
  const std::pair<std::string, std::string> models[] = {
      {"KV-730Ne", "HALBERN KV-730Ne"},
      {"kv-5200t", "HALBERN KV-5200T"},
      {"KV-5200T 24dpm", "HALBERN KV-5200T 24dpm"},
      {"HALBERN KV-8800T", "HALBERN KV-8800T"},
  };
  std::string blob = folder_ + "/devmode.bin";
  // Writes 5952 bytes of pattern data, which are read back further down as Private DevMode.
  std::ofstream(blob, std::ios::binary).write(reinterpret_cast<const char*>(Pattern(5952, 3).data()), 5952);
  for (const auto& [model, driver] : models) {
    // substr(8) drops the driver name's first eight characters, so the model "KV-5200T 24dpm"
    // gives the printer "Label KV-5200T 24dpm".
    std::string printer = "Label " + driver.substr(8);
    Ok({"add-printer", printer, "--model", model, "--port", "LPT1:"});
    // Each value uses a different type option: binary from a file, a DWORD, a non-ASCII string and
    // hex bytes.
    Ok({"set-data", printer, "Private DevMode", "--binary-file", blob});
    Ok({"set-data", printer, "Permission", "--dword", "1"});
    Ok({"set-data", printer, "Comment", "--string", "ラベル " + driver});
    Ok({"set-data", printer, "Reply", "--hex", "02 37 33 03"});
  }
  std::string listed = Ok({"list-printers"});
  // Every driver name must appear in the listing.
  for (const auto& [model, driver] : models) EXPECT_NE(listed.find(driver), std::string::npos) << listed;

  // Each command was a program of its own; read everything back here.
  CloseStoreConnection();
  for (const auto& [model, driver] : models) {
    std::u16string printer = platform::Utf8ToUtf16("Label " + driver.substr(8));
    HANDLE handle = Open(printer, PRINTER_ACCESS_USE);
    BYTE buffer[6000];
    DWORD type = 0, needed = 0;
    std::u16string name = u"Private DevMode";
    // needed is the stored size in bytes, so this slice of buffer must equal the 5952 written
    // bytes.
    ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, buffer, sizeof buffer, &needed), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + needed), Pattern(5952, 3));
    name = u"Comment";
    ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, buffer, sizeof buffer, &needed), 0u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Text(reinterpret_cast<const WCHAR*>(buffer)), "ラベル " + driver);
    name = u"Reply";
    ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, buffer, sizeof buffer, &needed), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + needed), (Bytes{0x02, 0x37, 0x33, 0x03}));
    DWORD driverNeeded = 0;
    // A null environment at level 3 asks for the driver of the handle's printer.
    ASSERT_TRUE(GetPrinterDriverW(handle, nullptr, 3, buffer, sizeof buffer, &driverNeeded));
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer);
    EXPECT_EQ(Text(info->pName), driver);
    EXPECT_EQ(Text(info->pHelpFile), "C:\\WINDOWS\\System32\\spool\\DRIVERS\\W32X86\\3\\QDLBPD7.CHM");
    ClosePrinter(handle);
  }
  std::string shown = Ok({"get-data", "Label KV-730Ne", "Permission"});
  EXPECT_EQ(shown, "Permission: REG_DWORD, 4 bytes 1 (0x00000001)\n");
  // The printer name matches regardless of case. The value is 20 UTF-16 units, "ラベル " plus 16
  // ASCII characters; with its terminator that makes 21 units of 2 bytes, the 42 bytes shown.
  shown = Ok({"get-data", "label kv-8800t", "Comment"});
  EXPECT_EQ(shown, "Comment: REG_SZ, 42 bytes \"ラベル HALBERN KV-8800T\"\n");
}

TEST_F(Kvspool, FailuresSayWhyAndExitNonZero) {
  Ok({"add-printer", "P", "--model", "KV-730Ne", "--port", "USB001"});
  // A store that is not one, and one a newer spooler wrote (its schema
  // version in the file header, bytes 60-63).
  CloseStoreConnection();
  std::string damaged = folder_ + "/damaged.db", newer = folder_ + "/newer.db";
  // 4096 bytes of 'x', which cannot be a store.
  std::ofstream(damaged) << std::string(4096, 'x');
  // A copy of the real store, so only the version bytes differ.
  std::filesystem::copy_file(platform::SpoolerStorePath(), newer);
  std::fstream(newer, std::ios::in | std::ios::out | std::ios::binary).seekp(60).write("\0\0\0\x63", 4);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exitCode;
    std::string message;
  };
  // Exit code 2 marks wrong usage (unknown command or option, missing arguments) and 1 a refused
  // or failed operation. "p" clashes with the existing "P", so printer names compare regardless of
  // case. 4294967296 is 2^32, one past the largest DWORD.
  const Case cases[] = {
      {{"no-such-command"}, {}, 2, "unknown command"},
      {{"add-printer", "Q", "--model", "KV-730Ne"}, {}, 1, "--port is missing"},
      {{"add-printer", "Q", "--model", "KV-9999", "--port", "X"}, {}, 1, "unknown model"},
      {{"add-printer", "p", "--model", "KV-730Ne", "--port", "USB001"}, {}, 1, "a printer of that name exists"},
      {{"add-printer", "Q", "--model", "KV-730Ne", "--port", "NOPORT"}, {}, 1, "no port monitor has the port \"NOPORT\""},
      {{"--store", folder_ + "/missing/s.db", "list-printers"}, {}, 1, "folder " + folder_ + "/missing does not exist"},
      {{"--store", damaged, "list-printers"}, {}, 1, "damaged or is not a spooler store"},
      {{"--store", newer, "list-printers"}, {}, 1, "written by a newer version"},
      {{"set-data", "P", "V", "--binary-file", folder_}, {}, 1, "it is a folder"},
      {{"add-printer", "Q", "--colour", "red"}, {}, 2, "unknown option --colour"},
      {{"get-data", "Nobody", "Permission"}, {}, 1, "no such printer"},
      {{"get-data", "P", "Missing"}, {}, 1, "no such value"},
      {{"get-data", "P"}, {}, 2, "missing arguments"},
      {{"set-data", "P", "V", "--dword", "4294967296"}, {}, 1, "--dword takes a number"},
      {{"set-data", "P", "V", "--dword", "1"}, {"KV_ADMIN=0"}, 1, "access denied"},
      {{"save-job", "77", folder_ + "/x"}, {}, 1, "no job 77"},
  };
  for (const auto& test : cases) {
    Outcome outcome = Run(test.arguments, test.environment);
    EXPECT_EQ(outcome.exitCode, test.exitCode) << test.arguments[0] << " " << outcome.err;
    // Messages are matched as substrings, so stderr may carry extra detail.
    EXPECT_NE(outcome.err.find(test.message), std::string::npos) << outcome.err;
  }
  // --help succeeds and prints its usage on stdout, not stderr.
  Outcome help = Run({"set-data", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: kvspool set-data PRINTER VALUE"), std::string::npos) << help.out;
}

TEST_F(Kvspool, ManyProgramsWritingAtOnceLoseNothing) {
  // Several programs open the fresh store at once; then many write to it.
  std::vector<pid_t> readers;
  // All four runs start before any is waited on, so they open the fresh store at the same time.
  for (int i = 0; i < 4; ++i) readers.push_back(Start({"list-printers"}));
  for (pid_t pid : readers) EXPECT_EQ(Wait(pid).exitCode, 0);
  Ok({"add-printer", "P", "--model", "KV-8800T", "--port", "USB001"});

  constexpr int kWriters = 12;
  std::vector<pid_t> writers;
  // Twelve runs write at once, each to its own value name, with a string of 50+i copies of one
  // letter; writer 2, for example, writes 52 'c's.
  for (int i = 0; i < kWriters; ++i)
    writers.push_back(Start({"set-data", "P", "Value " + std::to_string(i), "--string", std::string(50 + i, 'a' + i)}));
  for (pid_t pid : writers) {
    Outcome outcome = Wait(pid);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  }
  CloseStoreConnection();
  HANDLE handle = Open(u"P", PRINTER_ACCESS_USE);
  for (int i = 0; i < kWriters; ++i) {
    std::u16string name = platform::Utf8ToUtf16("Value " + std::to_string(i));
    // 128 WCHARs hold the longest string, 61 characters plus its terminator.
    WCHAR text[128];
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, reinterpret_cast<LPBYTE>(text), sizeof text, &needed), 0u)
        << i;
    // Each value must arrive whole, showing that no concurrent write was lost or overwritten.
    EXPECT_EQ(Text(text), std::string(50 + i, 'a' + i));
  }
  ClosePrinter(handle);
}

TEST_F(Kvspool, PrintsAFileAsAJobAndSavesItBack) {
  Ok({"add-printer", "P", "--model", "KV-5200T", "--port", "USB001"});
  // 300000 bytes go into an input file for print-file.
  Bytes data = Pattern(300000, 11);
  std::string input = folder_ + "/input.bin", saved = folder_ + "/saved.bin";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
  // USB001 has no monitor: the job waits, and the exit status says it is not printed.
  Outcome spooled = Run({"print-file", "P", input, "--document", "labels"});
  // Exit code 3 says the job was spooled but cannot print yet; it is job 1 because it is the first
  // job of the fresh store.
  EXPECT_EQ(spooled.exitCode, 3) << spooled.err;
  EXPECT_EQ(spooled.out, "job 1: 300000 bytes spooled, not printed yet: it waits in the queue of \"P\": no port monitor "
                         "sends the jobs of port \"USB001\"\n");
  std::string jobs = Ok({"list-jobs", "P"});
  EXPECT_NE(jobs.find("labels"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("queued"), std::string::npos) << jobs;
  // save-job copies the job's spooled bytes out, and they must equal the input.
  Ok({"save-job", "1", saved});
  std::ifstream file(saved, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), data);
  Ok({"delete-job", "1"});
  // With no printer named, list-jobs covers every printer and reports none after the delete.
  EXPECT_EQ(Ok({"list-jobs"}), "no jobs\n");
}

TEST_F(Kvspool, AddedPrintersGetTheDriversDefaultDevmodeWhichCanBeShownAndReplaced) {
  Ok({"add-printer", "P", "--model", "KV-8800T", "--port", "FILE:"});
  PrinterRecord printer;
  // FindPrinterRecord reads the store directly. The default DEVMODE is 508 bytes, dmSize 220 plus
  // dmDriverExtra 288, with the printer's name as its device name.
  ASSERT_EQ(FindPrinterRecord(u"P", printer), 0u);
  ASSERT_EQ(printer.devMode.size(), 508u);
  EXPECT_EQ(Text(reinterpret_cast<const DEVMODEW*>(printer.devMode.data())->dmDeviceName), "P");
  std::string shown = Ok({"devmode", "P", "--save", folder_ + "/saved.dm"});
  EXPECT_NE(shown.find("508 bytes (dmSize 220, dmDriverExtra 288), device \"P\""), std::string::npos) << shown;

  Bytes changed = printer.devMode;
  // Sets the low byte of dmCopies to 7 in a copy, leaving the size fields as they were so the copy
  // still loads.
  changed[offsetof(DEVMODEW, dmCopies)] = 7;
  std::ofstream(folder_ + "/changed.dm", std::ios::binary)
      .write(reinterpret_cast<const char*>(changed.data()), static_cast<long>(changed.size()));
  Ok({"devmode", "P", "--load", folder_ + "/changed.dm"});
  CloseStoreConnection();
  ASSERT_EQ(FindPrinterRecord(u"P", printer), 0u);
  EXPECT_EQ(printer.devMode, changed);
  // out0 is the stdout of this test's first kvspool run, a text file, so --load refuses it.
  Outcome refused = Run({"devmode", "P", "--load", folder_ + "/out0"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("is not a DEVMODE"), std::string::npos) << refused.err;
  // --driver-default restores the default, which must equal the copy saved before any change.
  Ok({"devmode", "P", "--driver-default"});
  std::ifstream saved(folder_ + "/saved.dm", std::ios::binary);
  CloseStoreConnection();
  ASSERT_EQ(FindPrinterRecord(u"P", printer), 0u);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()), printer.devMode);
}

// A job's record reaches the terminal without its control characters, and
// a job another process is spooling is only marked when deleted.
TEST_F(Kvspool, JobsAreListedSafelyAndDeletedTruthfully) {
  Ok({"add-printer", "P", "--model", "KV-730Ne", "--port", "FILE:"});
  // Opens the document in this process, so the job is still spooling while kvspool runs.
  HANDLE handle = Open(u"P");
  // The document name holds an escape sequence and a carriage return.
  std::u16string document = u"red\x1b[31m\rlabel";
  DOC_INFO_1W doc{document.data(), nullptr, nullptr};
  DWORD id = StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(id, 0u);
  std::string listed = Ok({"list-jobs"});
  // The listing prints them escaped as \x1b and \x0d, with no raw escape byte left.
  EXPECT_NE(listed.find("red\\x1b[31m\\x0dlabel"), std::string::npos) << listed;
  EXPECT_EQ(listed.find('\x1b'), std::string::npos);
  EXPECT_NE(listed.find("spooling"), std::string::npos) << listed;

  Outcome marked = Run({"delete-job", std::to_string(id)});
  // Exit code 3: the document is still open here, so the job is only marked.
  EXPECT_EQ(marked.exitCode, 3) << marked.err;
  EXPECT_NE(marked.out.find("is being spooled by another process: marked for deletion"), std::string::npos)
      << marked.out;
  EXPECT_TRUE(EndDocPrinter(handle));  // the spooler removes it now
  ClosePrinter(handle);
  CloseStoreConnection();
  // After EndDocPrinter the record is gone, and the job's outcome record says Deleted.
  JobRecord job;
  EXPECT_EQ(ReadJobRecord(id, job), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  JobOutcomeRecord outcome;
  ASSERT_EQ(ReadJobOutcome(id, outcome), 0u);
  EXPECT_EQ(outcome.outcome, JobOutcome::Deleted);
}

TEST_F(Kvspool, StoresPrintProcessorCapabilities) {
  Ok({"add-printer", "P", "--model", "KV-730Ne", "--port", "USB001"});
  // set-proc-caps names no printer, yet its result is read as printer data of "P" under the value
  // name below.
  Ok({"set-proc-caps", "--nup", "1,2,4,6,9,16", "--reverse", "--booklet", "--copies", "999"});
  HANDLE handle = Open(u"P", PRINTER_ACCESS_USE);
  PRINTPROCESSOR_CAPS_1 caps{};
  DWORD type = 0, needed = 0;
  std::u16string name = u"PrintProcCaps_NT EMF 1.006";
  ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, reinterpret_cast<LPBYTE>(&caps), sizeof caps, &needed), 0u);
  // needed equals the struct size, so exactly one PRINTPROCESSOR_CAPS_1 was stored.
  EXPECT_EQ(needed, sizeof caps);
  EXPECT_EQ(caps.dwLevel, 1u);
  EXPECT_EQ(caps.dwNupOptions, 0x812Bu);  // 1, 2, 4, 6, 9 and 16 pages per sheet
  // --reverse and --booklet each set one page-order flag; --copies sets the copy count.
  EXPECT_EQ(caps.dwPageOrderFlags, static_cast<DWORD>(REVERSE_PRINT | BOOKLET_PRINT));
  EXPECT_EQ(caps.dwNumberOfCopies, 999u);
  ClosePrinter(handle);
  // delete-proc-caps removes the value, so the read on a new handle fails with
  // ERROR_FILE_NOT_FOUND.
  Ok({"delete-proc-caps"});
  handle = Open(u"P", PRINTER_ACCESS_USE);
  EXPECT_EQ(GetPrinterDataW(handle, name.data(), &type, reinterpret_cast<LPBYTE>(&caps), sizeof caps, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ClosePrinter(handle);
}

// Protected values: written and read by administrators, neither read nor
// listed with their contents for anybody else.
TEST_F(Kvspool, ProtectedValuesShowOnlyToAdministrators) {
  Ok({"add-printer", "P", "--model", "KV-5200T", "--port", "USB001"});
  Ok({"set-data", "P", "Protected:ServiceAccessCode", "--string", "135"});
  Ok({"set-data", "P", "PROTECTED:MaintenanceAccessCode", "--string", "246"});  // the prefix in any case
  // "135" with its terminator is 4 UTF-16 units, 8 bytes.
  EXPECT_EQ(Ok({"get-data", "P", "Protected:ServiceAccessCode"}),
            "Protected:ServiceAccessCode: REG_SZ, 8 bytes \"135\"\n");
  // KV_ADMIN=0 makes this run a non-administrator, which may not read the value.
  Outcome denied = Run({"get-data", "P", "Protected:ServiceAccessCode"}, {"KV_ADMIN=0"});
  EXPECT_EQ(denied.exitCode, 1);
  EXPECT_NE(denied.err.find("access denied"), std::string::npos) << denied.err;
  // list-data runs as administrator, yet it shows protected names without their contents.
  const std::string listed = Ok({"list-data", "P"});
  EXPECT_NE(listed.find("Protected:ServiceAccessCode"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("135"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("246"), std::string::npos) << listed;
  // The upper-case prefix is protected too, and an administrator still reads the value in full.
  EXPECT_EQ(Ok({"get-data", "P", "PROTECTED:MaintenanceAccessCode"}),
            "PROTECTED:MaintenanceAccessCode: REG_SZ, 8 bytes \"246\"\n");
}

}  // namespace
}  // namespace spooler_test
