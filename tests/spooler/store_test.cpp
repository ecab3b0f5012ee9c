// The store itself: round trips across a reopen, the checks on what it
// keeps, a damaged store, and the monitors' registry tree.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "spooler_fixture.h"

namespace spooler_test {
namespace {

using Store = SpoolerTest;

TEST_F(Store, EverythingSurvivesAReopen) {
  // The name mixes ASCII and Japanese text, and the port is USB001 rather than the default.
  PrinterRecord printer = AddPrinter(u"KV-5200T 24dpm 事務所", u"HALBERN KV-5200T 24dpm", u"USB001");
  ASSERT_EQ(UpdatePrinterRecord(printer.id,
                                [](PrinterRecord& changed) {
                                  changed.comment = u"コメント";
                                  changed.location = u"floor 2";
                                  // The read expects LOCAL | RAW_ONLY, so the printer already
                                  // carries PRINTER_ATTRIBUTE_LOCAL when it is added.
                                  changed.attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
                                  changed.status = PRINTER_STATUS_PAUSED;
                                  // A zeroed DEVMODEW whose dmSize is its full size; it passes the
                                  // size checks tried in PrintersAreChecked.
                                  DEVMODEW devMode{};
                                  devMode.dmSize = sizeof devMode;
                                  changed.devMode.assign(reinterpret_cast<BYTE*>(&devMode),
                                                         reinterpret_cast<BYTE*>(&devMode) + sizeof devMode);
                                  return DWORD{ERROR_SUCCESS};
                                }),
            0u);
  ASSERT_EQ(WritePrinterValue(printer.id, u"Private DevMode", REG_BINARY, Pattern(5952, 9)), 0u);
  ASSERT_EQ(WriteProcessorValue(u"WinPrint", u"PrintProcCaps_NT EMF 1.006", REG_BINARY, Pattern(16, 1)), 0u);
  DriverRecord driver;
  driver.name = u"With Extras";
  driver.driverPath = u"QDLBPDG7.dll";
  driver.dependentFiles = {u"A.DLL", u"B.INI"};
  driver.monitorName = u"KV Language Monitor";
  ASSERT_EQ(WriteDriverRecord(driver), 0u);

  // Every read below runs on a newly opened connection, so it shows only what was written to the
  // store.
  CloseStoreConnection();

  PrinterRecord read;
  // Found by a name in other case; the stored name keeps its original case.
  ASSERT_EQ(FindPrinterRecord(u"kv-5200t 24DPM 事務所", read), 0u);
  EXPECT_EQ(read.id, printer.id);
  EXPECT_EQ(read.name, u"KV-5200T 24dpm 事務所");
  EXPECT_EQ(read.driverName, u"HALBERN KV-5200T 24dpm");
  EXPECT_EQ(read.portName, u"USB001");
  // Never set here: "WinPrint" comes from adding the printer.
  EXPECT_EQ(read.printProcessor, u"WinPrint");
  EXPECT_EQ(read.comment, u"コメント");
  EXPECT_EQ(read.location, u"floor 2");
  EXPECT_EQ(read.attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY));
  EXPECT_EQ(read.status, static_cast<DWORD>(PRINTER_STATUS_PAUSED));
  EXPECT_EQ(read.devMode.size(), sizeof(DEVMODEW));
  RegistryValue value;
  // Values are found without regard to case, and the name comes back as first written.
  ASSERT_EQ(ReadPrinterValue(printer.id, u"PRIVATE DEVMODE", value), 0u);
  EXPECT_EQ(value.name, u"Private DevMode");
  EXPECT_EQ(value.data, Pattern(5952, 9));
  // Written under "WinPrint", read under "winprint".
  ASSERT_EQ(ReadProcessorValue(u"winprint", u"PrintProcCaps_NT EMF 1.006", value), 0u);
  EXPECT_EQ(value.data, Pattern(16, 1));
  DriverRecord readDriver;
  ASSERT_EQ(FindDriverRecord(u"with extras", readDriver), 0u);
  EXPECT_EQ(readDriver.dependentFiles, driver.dependentFiles);
  EXPECT_EQ(readDriver.monitorName, driver.monitorName);
}

// Reads on this thread's kept connection see every change that another
// thread or a forked child (which never uses the inherited connection)
// commits between them.
TEST_F(Store, RepeatedReadsSeeWhatOthersCommit) {
  PrinterRecord printer = AddPrinter(u"P");
  JobRecord job;
  job.printerId = printer.id;
  job.document = u"doc";
  ASSERT_EQ(CreateJobRecord(job), 0u);
  auto setPriority = [&](DWORD priority) {
    return UpdateJobRecord(job.id, [&](JobRecord& changed) {
      changed.priority = priority;
      return DWORD{ERROR_SUCCESS};
    });
  };
  JobRecord read;
  // Priorities 2 to 11: each round a separate thread writes and closes its connection, then this
  // thread reads on its kept one.
  for (DWORD priority = 2; priority < 12; ++priority) {
    // Preset to a failure, so a thread that never assigns it fails the check.
    DWORD written = ERROR_GEN_FAILURE;
    // Joined at once, so the write is committed before the read.
    std::thread([&] {
      written = setPriority(priority);
      CloseStoreConnection();
    }).join();
    ASSERT_EQ(written, 0u);
    ASSERT_EQ(ReadJobRecord(job.id, read), 0u);
    EXPECT_EQ(read.priority, priority);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child writes 42 and reads it back itself; its exit code carries the result, 0 meaning both
  // steps succeeded.
  if (child == 0) _exit(setPriority(42) == ERROR_SUCCESS && ReadJobRecord(job.id, read) == ERROR_SUCCESS &&
                                read.priority == 42
                            ? 0
                            : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(ReadJobRecord(job.id, read), 0u);
  EXPECT_EQ(read.priority, 42u);
  // Only one job exists, so an id 100 past it names none.
  EXPECT_EQ(ReadJobRecord(job.id + 100, read), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Store, PrintersAreChecked) {
  // "TAKEN" below then clashes with "Taken": printer names compare without case.
  AddPrinter(u"Taken");
  struct Case {
    std::u16string name;
    std::u16string driver;
    size_t devModeSize;
    DWORD error;
  };
  // Empty names and names with a backslash or comma are refused; 220 characters pass but 221 fail;
  // the last case is the only one meant to succeed.
  const Case cases[] = {
      {u"", kDriver, 0, ERROR_INVALID_PRINTER_NAME},
      {u"back\\slash", kDriver, 0, ERROR_INVALID_PRINTER_NAME},
      {u"com,ma", kDriver, 0, ERROR_INVALID_PRINTER_NAME},
      {std::u16string(221, u'x'), kDriver, 0, ERROR_INVALID_PRINTER_NAME},
      {u"TAKEN", kDriver, 0, ERROR_PRINTER_ALREADY_EXISTS},
      {u"New", u"No Such Driver", 0, ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"New", kDriver, 50, ERROR_INVALID_PARAMETER},             // shorter than a DEVMODE header
      {u"New", kDriver, sizeof(DEVMODEW) + 1, ERROR_INVALID_PARAMETER},  // sizes do not add up
      {std::u16string(220, u'x'), kDriver, 0, ERROR_SUCCESS},
  };
  for (const auto& test : cases) {
    PrinterRecord printer;
    printer.name = test.name;
    printer.driverName = test.driver;
    printer.portName = u"FILE:";
    // A size of 0 leaves devMode empty, which the store accepts.
    if (test.devModeSize) {
      DEVMODEW devMode{};
      devMode.dmSize = sizeof devMode;
      printer.devMode.assign(test.devModeSize, 0);
      // The 50-byte case copies only the first 50 bytes of the header; the sizeof + 1 case has
      // dmSize claiming the whole structure with dmDriverExtra 0, so the extra byte is unaccounted
      // for.
      std::memcpy(printer.devMode.data(), &devMode, std::min(test.devModeSize, sizeof devMode));
    }
    EXPECT_EQ(AddPrinterRecord(printer), test.error) << Text(test.name.c_str());
  }
}

TEST_F(Store, ADamagedStoreIsReportedNotTrusted) {
  CloseStoreConnection();
  std::filesystem::create_directories(folder_ + "/store");
  // 8192 'x' bytes overwrite the store file, so it is no longer a readable store.
  std::ofstream(folder_ + "/store/spooler.db") << std::string(8192, 'x');
  PrinterRecord printer;
  EXPECT_EQ(FindPrinterRecord(u"P", printer), static_cast<DWORD>(ERROR_BADDB));
  std::u16string name = u"P";
  HANDLE handle = nullptr;
  SetLastError(0);
  // Null defaults are accepted, so the failure reported comes from the store.
  EXPECT_FALSE(OpenPrinterW(name.data(), &handle, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
}

TEST_F(Store, RegistryKeysNestAndCompareWithoutCase) {
  RegistryKey monitor, ports, port, again;
  bool created = false;
  // The path creates both levels, and created is set only when the key is new.
  ASSERT_EQ(CreateRegistryKey(RegistryRoot(), u"Monitors\\HALBERN KV Port", monitor, &created), 0u);
  EXPECT_TRUE(created);
  // The same path in other case opens the existing key: created is false and the id is the same.
  ASSERT_EQ(CreateRegistryKey(RegistryRoot(), u"monitors\\halbern kv port", again, &created), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.id, monitor.id);
  ASSERT_EQ(CreateRegistryKey(monitor, u"Ports", ports), 0u);
  ASSERT_EQ(CreateRegistryKey(ports, u"IP_10.0.0.2", port), 0u);
  ASSERT_EQ(CreateRegistryKey(ports, u"IP_10.0.0.1", port), 0u);
  ASSERT_EQ(OpenRegistryKey(monitor, u"PORTS\\ip_10.0.0.1", again), 0u);
  EXPECT_EQ(again.id, port.id);
  // An empty path opens the key itself.
  ASSERT_EQ(OpenRegistryKey(monitor, u"", again), 0u);
  EXPECT_EQ(again.id, monitor.id);

  EXPECT_EQ(OpenRegistryKey(monitor, u"Ports\\IP_9", again), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Refused: an empty component between separators, a leading or trailing separator, and a
  // 256-character name.
  for (std::u16string bad : {std::u16string(u"a\\\\b"), std::u16string(u"\\a"), std::u16string(u"a\\"),
                             std::u16string(256, u'k')})
    EXPECT_EQ(CreateRegistryKey(monitor, bad, again), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  std::u16string name;
  ASSERT_EQ(EnumRegistryKey(ports, 0, name), 0u);
  EXPECT_EQ(name, u"IP_10.0.0.1");
  ASSERT_EQ(EnumRegistryKey(ports, 1, name), 0u);
  EXPECT_EQ(name, u"IP_10.0.0.2");
  // An index past the last subkey gives ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(EnumRegistryKey(ports, 2, name), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST_F(Store, RegistryValuesAndKeyInfo) {
  RegistryKey key;
  // The intermediate keys Monitors, M and Ports are created by the same call.
  ASSERT_EQ(CreateRegistryKey(RegistryRoot(), u"Monitors\\M\\Ports\\IP_1", key), 0u);
  ASSERT_EQ(SetRegistryValue(key, u"Property", REG_BINARY, Pattern(1244, 4)), 0u);
  ASSERT_EQ(SetRegistryValue(key, u"Second value", REG_DWORD, Bytes{1, 0, 0, 0}), 0u);
  // The write in other case keeps index 0 and the original name "Property", but its data becomes
  // the new 20 bytes.
  ASSERT_EQ(SetRegistryValue(key, u"PROPERTY", REG_BINARY, Pattern(20, 5)), 0u);  // replaced in place

  RegistryValue value;
  ASSERT_EQ(EnumRegistryValue(key, 0, value), 0u);
  EXPECT_EQ(value.name, u"Property");
  EXPECT_EQ(value.data, Pattern(20, 5));
  ASSERT_EQ(EnumRegistryValue(key, 1, value), 0u);
  EXPECT_EQ(value.name, u"Second value");
  EXPECT_EQ(EnumRegistryValue(key, 2, value), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

  RegistryKeyInfo info;
  ASSERT_EQ(QueryRegistryKeyInfo(key, info), 0u);
  EXPECT_EQ(info.subKeys, 0u);
  EXPECT_EQ(info.values, 2u);
  // 12 is the length of "Second value"; 20 is the largest value data now, since the replaced 1244
  // bytes no longer count.
  EXPECT_EQ(info.maxValueNameLength, 12u);
  EXPECT_EQ(info.maxValueLength, 20u);
  RegistryKey parent;
  ASSERT_EQ(OpenRegistryKey(RegistryRoot(), u"Monitors\\M", parent), 0u);
  ASSERT_EQ(QueryRegistryKeyInfo(parent, info), 0u);
  EXPECT_EQ(info.subKeys, 1u);
  // One subkey, "Ports", 5 characters long.
  EXPECT_EQ(info.maxSubKeyLength, 5u);

  // Deleted by a name in other case; the second delete and the query then find nothing.
  ASSERT_EQ(DeleteRegistryValue(key, u"second VALUE"), 0u);
  EXPECT_EQ(DeleteRegistryValue(key, u"Second value"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(QueryRegistryValue(key, u"Second value", value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Store, RegistryKeysWithSubKeysStayAndDeletedKeysAreKnownAsDeleted) {
  RegistryKey ports, port;
  ASSERT_EQ(CreateRegistryKey(RegistryRoot(), u"Ports", ports), 0u);
  ASSERT_EQ(CreateRegistryKey(ports, u"IP_1", port), 0u);
  ASSERT_EQ(SetRegistryValue(port, u"Property", REG_BINARY, Pattern(8, 1)), 0u);
  // Ports still has the subkey IP_1, so deleting it is refused and it stays.
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot(), u"Ports"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(DeleteRegistryKey(ports, u"ip_1"), 0u);
  EXPECT_EQ(DeleteRegistryKey(ports, u"IP_1"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  RegistryValue value;
  std::u16string name;
  RegistryKeyInfo info;
  // The stale key port now answers ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND, for reads, writes,
  // enumeration and info.
  EXPECT_EQ(QueryRegistryValue(port, u"Property", value), static_cast<DWORD>(ERROR_KEY_DELETED));
  EXPECT_EQ(SetRegistryValue(port, u"Property", REG_BINARY, Pattern(8, 1)), static_cast<DWORD>(ERROR_KEY_DELETED));
  EXPECT_EQ(EnumRegistryKey(port, 0, name), static_cast<DWORD>(ERROR_KEY_DELETED));
  EXPECT_EQ(QueryRegistryKeyInfo(port, info), static_cast<DWORD>(ERROR_KEY_DELETED));

  // A key made again under the same name is a new key: the old id stays dead.
  RegistryKey renewed;
  // Recreating the name yields a new id with no values; the old handle stays deleted.
  ASSERT_EQ(CreateRegistryKey(ports, u"IP_1", renewed), 0u);
  EXPECT_NE(renewed.id, port.id);
  EXPECT_EQ(QueryRegistryValue(renewed, u"Property", value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(QueryRegistryValue(port, u"Property", value), static_cast<DWORD>(ERROR_KEY_DELETED));
}

// lstat reports a symlink's own mode rather than its target's; the mask keeps the permission,
// setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Whatever the umask, nobody but the owner reads the store or a job; a link
// planted where a job's file will be is never followed; a spool folder of
// another user is refused.
TEST_F(Store, StoreAndJobFilesAreTheOwnersAlone) {
  // With umask 0, any restricted mode seen below is set by the store itself.
  mode_t umaskBefore = umask(0);
  // Neither level of this path exists yet, so the store has to create both.
  std::string base = folder_ + "/private/deeper";
  platform::SetSpoolerStorePath(base + "/spooler.db");
  PrinterRecord printer = AddPrinter(u"P");
  JobRecord first;
  first.printerId = printer.id;
  ASSERT_EQ(CreateJobRecord(first), 0u);
  umask(umaskBefore);
  const std::string spool = base + "/spooler.db.spool";
  // The spool folder is the store path plus ".spool", and the first job's file is 1.spl.
  EXPECT_EQ(first.spoolFile, spool + "/1.spl");
  EXPECT_EQ(ModeOf(folder_ + "/private"), 0700u);
  EXPECT_EQ(ModeOf(base), 0700u);
  EXPECT_EQ(ModeOf(base + "/spooler.db"), 0600u);
  EXPECT_EQ(ModeOf(spool), 0700u);
  EXPECT_EQ(ModeOf(first.spoolFile), 0600u);

  std::string victim = folder_ + "/victim";
  std::ofstream(victim) << "keep";
  // The link is planted at 2.spl, where the next job's file goes, and the folder is opened to
  // everyone.
  ASSERT_EQ(symlink(victim.c_str(), (spool + "/2.spl").c_str()), 0);
  ASSERT_EQ(chmod(spool.c_str(), 0777), 0);
  JobRecord second;
  second.printerId = printer.id;
  ASSERT_EQ(CreateJobRecord(second), 0u);
  ASSERT_EQ(AppendJobData(second.id, Pattern(100, 1)), 0u);
  EXPECT_EQ(ModeOf(spool), 0700u) << "a folder of ours open to others is closed to them";
  // lstat would report a link's own mode, so 0600 shows a new regular file was made in its place.
  EXPECT_EQ(ModeOf(second.spoolFile), 0600u) << "a new file, not the link";
  std::ifstream kept(victim);
  // The link's target still holds "keep".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "keep");

  if (geteuid() != 0) GTEST_SKIP() << "the foreign-owner case needs root to give the folder away";
  // Hands the spool folder to another owner, so a new job must be refused.
  ASSERT_EQ(chown(spool.c_str(), 12345, 12345), 0);
  JobRecord third;
  third.printerId = printer.id;
  EXPECT_EQ(CreateJobRecord(third), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Gives the folder back to root, the user running this part.
  ASSERT_EQ(chown(spool.c_str(), 0, 0), 0);
}

// Of threads claiming one waiting job at once, one gets it.
TEST_F(Store, OneClaimOfAJobWins) {
  PrinterRecord printer = AddPrinter(u"P", kDriver, u"FILE:");
  JobRecord job;
  job.printerId = printer.id;
  ASSERT_EQ(CreateJobRecord(job), 0u);
  for (ClaimPurpose purpose : {ClaimPurpose::Despool, ClaimPurpose::Retry}) {
    // One lock per thread, kept in the vector after the threads end, so the winner's claim is
    // still held when the job is read below.
    std::vector<JobLock> locks(6);
    std::vector<DWORD> results(locks.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < locks.size(); ++i)
      threads.emplace_back([&, i] {
        JobRecord claimed;
        results[i] = ClaimJob(job.id, purpose, locks[i], claimed);
        CloseStoreConnection();
      });
    for (auto& thread : threads) thread.join();
    int won = 0;
    for (DWORD result : results) {
      // Exactly one claim may succeed; each loser must get ERROR_BUSY or
      // ERROR_INVALID_PRINTER_STATE.
      won += result == ERROR_SUCCESS;
      if (result != ERROR_SUCCESS)
        EXPECT_TRUE(result == ERROR_BUSY || result == ERROR_INVALID_PRINTER_STATE) << result;
    }
    EXPECT_EQ(won, 1);
    JobRecord read;
    ASSERT_EQ(ReadJobRecord(job.id, read), 0u);
    // While its lock lives, the winner's job reads as printing and not abandoned.
    EXPECT_EQ(read.status, static_cast<DWORD>(JOB_STATUS_PRINTING));
    EXPECT_FALSE(read.abandoned);
    locks.clear();  // the holder ends: the job reads as abandoned, in error
    ASSERT_EQ(ReadJobRecord(job.id, read), 0u);
    EXPECT_TRUE(read.abandoned);
    EXPECT_EQ(read.status, static_cast<DWORD>(JOB_STATUS_ERROR));
    JobLock lock;
    JobRecord claimed;
    // An abandoned job refuses a despool claim.
    EXPECT_EQ(ClaimJob(job.id, ClaimPurpose::Despool, lock, claimed), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE))
        << "an abandoned job goes again only when the user asks";
    // After the despool round the status is reset to 0, so the retry round again starts from a
    // waiting job.
    if (purpose == ClaimPurpose::Despool)
      ASSERT_EQ(UpdateJobRecord(job.id, [](JobRecord& changed) {
                  changed.status = 0;
                  return DWORD{ERROR_SUCCESS};
                }),
                0u);
  }
}

// A job whose spooling process died is deleted with its spool file and the
// temporary files that no process has open any more; one still open stays.
TEST_F(Store, AbandonedJobGoesWithItsLeftovers) {
  PrinterRecord printer = AddPrinter(u"P", kDriver, u"FILE:");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    JobRecord job;
    job.printerId = printer.id;
    job.status = JOB_STATUS_SPOOLING;
    JobLock owner;
    // _exit skips owner's destructor, so the child dies still holding the job's lock.
    _exit(CreateJobRecord(job, &owner) == ERROR_SUCCESS ? 0 : 1);  // dies holding it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<JobRecord> jobs;
  ASSERT_EQ(ListJobRecords(0, jobs), 0u);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].abandoned);
  // The abandoned job keeps JOB_STATUS_SPOOLING and gains JOB_STATUS_ERROR.
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_SPOOLING | JOB_STATUS_ERROR));

  const std::string spool = folder_ + "/store/spooler.db.spool";
  // Two leftover files: QDL1 held by nobody, QDL2 locked below with flock while the job is
  // deleted.
  std::ofstream(spool + "/QDL1.TMP") << "left by a dead sender";
  std::ofstream(spool + "/QDL2.TMP") << "in use";
  int inUse = open((spool + "/QDL2.TMP").c_str(), O_RDONLY);
  ASSERT_GE(inUse, 0);
  ASSERT_EQ(flock(inUse, LOCK_EX), 0);
  // Marking the job as deleting is what removes it, as the checks below show; the lock on QDL2 is
  // released only afterwards.
  ASSERT_EQ(UpdateJobRecord(jobs[0].id, [](JobRecord& job) {
              job.status |= JOB_STATUS_DELETING;
              return DWORD{ERROR_SUCCESS};
            }),
            0u);
  close(inUse);
  JobRecord gone;
  // The record is gone, the spool file and QDL1 are removed, QDL2 stays, and the outcome is
  // recorded as Deleted.
  EXPECT_EQ(ReadJobRecord(jobs[0].id, gone), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(std::filesystem::exists(jobs[0].spoolFile));
  EXPECT_FALSE(std::filesystem::exists(spool + "/QDL1.TMP"));
  EXPECT_TRUE(std::filesystem::exists(spool + "/QDL2.TMP"));
  JobOutcomeRecord outcome;
  ASSERT_EQ(ReadJobOutcome(jobs[0].id, outcome), 0u);
  EXPECT_EQ(outcome.outcome, JobOutcome::Deleted);
}

}  // namespace
}  // namespace spooler_test
