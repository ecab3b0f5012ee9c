// The spooler's persistent store: printers, printer data, print-processor
// data, drivers, jobs and the monitors' registry tree, in one SQLite file at
// platform::SpoolerStorePath(). The winspool stand-in, the admin program and
// tests use it. Job bytes never sit in the store: each job has a spool file
// in the store's own spool folder beside it (<store file>.spool/<id>.spl),
// the store keeps the record. The store, its folders and the spool files are
// the owner's alone (0600, 0700); a spool folder of another user is refused.
//
// Every call uses this thread's connection to the store named by the current
// setting (opened on first use, reopened when the setting changes), waits for
// a store that another process or thread is writing, and returns a Win32
// error code: ERROR_SUCCESS, or the reason. Each call that writes is one
// atomic transaction; readers see a value whole or not at all. Names of
// printers, drivers, print processors, values and registry keys are compared
// without regard to case and kept as first written.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../winspool.h"

namespace platform::spooler {

using Bytes = std::vector<BYTE>;

// Closes this thread's connection; the next call opens the store again.
void CloseStoreConnection();

// ---- printers ---------------------------------------------------------------

struct PrinterRecord {
  int64_t id = 0;  // given by the store; never reused
  std::u16string name;
  std::u16string driverName;
  std::u16string portName;
  std::u16string printProcessor = u"WinPrint";
  std::u16string dataType = u"RAW";  // default data type of the queue
  std::u16string shareName;
  std::u16string comment;
  std::u16string location;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD status = 0;
  Bytes devMode;    // the printer's default DEVMODE (dmSize + dmDriverExtra bytes); empty for none
  DWORD jobs = 0;   // jobs in the queue; filled when read
};

// Printer names: 1 to 220 characters, no backslash and no comma
// (ERROR_INVALID_PRINTER_NAME). The driver must be registered
// (ERROR_UNKNOWN_PRINTER_DRIVER); a name in use gives
// ERROR_PRINTER_ALREADY_EXISTS; a DEVMODE whose sizes do not match its
// length gives ERROR_INVALID_PARAMETER. Sets printer.id.
DWORD AddPrinterRecord(PrinterRecord& printer);
// ERROR_INVALID_PRINTER_NAME when there is no such printer.
DWORD FindPrinterRecord(std::u16string_view name, PrinterRecord& printer);
// ERROR_PRINTER_DELETED when the printer is gone.
DWORD ReadPrinterRecord(int64_t id, PrinterRecord& printer);
// All printers, ordered by name.
DWORD ListPrinterRecords(std::vector<PrinterRecord>& printers);
// Changes one printer atomically: `change` edits the record (everything but
// id, name and jobs); returning an error leaves the printer as it was.
DWORD UpdatePrinterRecord(int64_t id, const std::function<DWORD(PrinterRecord&)>& change);
// Deletes the printer with its printer data, its jobs and their spool files.
DWORD DeletePrinterRecord(std::u16string_view name);

// ---- values (printer data, print-processor data, registry values) ---------------

struct RegistryValue {
  std::u16string name;
  DWORD type = REG_NONE;
  Bytes data;
};

// ERROR_FILE_NOT_FOUND for a missing value, ERROR_PRINTER_DELETED for a
// printer that is gone. Writing replaces the value whole.
DWORD ReadPrinterValue(int64_t printer, std::u16string_view name, RegistryValue& value);
DWORD WritePrinterValue(int64_t printer, std::u16string_view name, DWORD type, std::span<const BYTE> data);
DWORD DeletePrinterValue(int64_t printer, std::u16string_view name);
DWORD ListPrinterValues(int64_t printer, std::vector<RegistryValue>& values);
// Values named "Protected:<name>" (in any case) hold what only the printer's
// administrators may know (a driver's access codes, say): reading them needs
// a handle opened to administer the printer, as writing any value does.
bool IsProtectedValue(std::u16string_view name);

// Values of a print processor, such as "PrintProcCaps_NT EMF 1.006".
DWORD ReadProcessorValue(std::u16string_view processor, std::u16string_view name, RegistryValue& value);
DWORD WriteProcessorValue(std::u16string_view processor, std::u16string_view name, DWORD type,
                          std::span<const BYTE> data);
DWORD DeleteProcessorValue(std::u16string_view processor, std::u16string_view name);

// ---- drivers ----------------------------------------------------------------

struct DriverRecord {
  std::u16string name;
  DWORD version = 3;
  std::u16string driverPath;  // file names inside the driver directory, e.g. "QDLBPDG7.dll"
  std::u16string configFile;
  std::u16string dataFile;
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;
  std::u16string monitorName;  // language monitor; may be empty
  std::u16string defaultDataType = u"RAW";
};

// Installs the driver, replacing a driver of the same name.
DWORD WriteDriverRecord(const DriverRecord& driver);
// ERROR_UNKNOWN_PRINTER_DRIVER when there is no such driver.
DWORD FindDriverRecord(std::u16string_view name, DriverRecord& driver);
// The printer-driver directory of the environment, in Windows form
// ("C:\\WINDOWS\\System32\\spool\\DRIVERS\\W32X86").
DWORD ReadDriverDirectory(std::u16string& directory);

// ---- jobs -------------------------------------------------------------------

struct JobRecord {
  DWORD id = 0;  // given by the store; never reused
  int64_t printerId = 0;
  std::u16string printerName;  // filled when read
  std::u16string document;
  std::u16string dataType = u"RAW";
  std::u16string userName;
  std::u16string machineName;
  std::u16string statusText;
  DWORD status = 0;  // JOB_STATUS_*
  DWORD priority = DEF_PRIORITY;
  DWORD position = 0;  // 1-based place in the printer's queue; filled when read
  DWORD totalPages = 0;
  DWORD pagesPrinted = 0;
  int64_t submitted = 0;  // milliseconds since 1970-01-01 UTC; set when created
  uint64_t size = 0;      // bytes in the spool file
  std::string spoolFile;  // set when created
  // Filled when read: the job says spooling or printing but no process
  // holds it (the one that did ended). Such a job reads as in error, with
  // what is known in statusText; it keeps JOB_STATUS_SPOOLING when its
  // document was never completed, JOB_STATUS_COMPLETE when all its bytes
  // had been handed to the port.
  bool abandoned = false;
};

// The hold of one process on a job it spools or despools: a lock of the
// job's spool file's open file description, which the system drops when the
// process ends however it ends. Readers of the job test for it, so a job
// whose holder died is never taken for one in progress.
class JobLock {
 public:
  JobLock() = default;
  ~JobLock() { Release(); }
  JobLock(JobLock&& other) noexcept : file_(other.file_) { other.file_ = -1; }
  JobLock& operator=(JobLock&& other) noexcept;
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  void Release();
  bool Held() const { return file_ >= 0; }
  // Takes over an open description of a spool file that holds its lock.
  void Adopt(int file);

 private:
  int file_ = -1;
};

// Creates the job at the end of its printer's queue with an empty spool
// file; sets id, submitted and spoolFile. With `owner`, the caller holds
// the new job (as one that spools it) until the lock is released.
DWORD CreateJobRecord(JobRecord& job, JobLock* owner = nullptr);
// ERROR_INVALID_PARAMETER when there is no such job.
DWORD ReadJobRecord(DWORD id, JobRecord& job);
// A job read earlier, as its holder now stands: one whose holder ended since
// reads as in error, as ReadJobRecord would read it.
void SeeJobHolder(JobRecord& job);
// The jobs of one printer (or of all printers for 0), in queue order.
DWORD ListJobRecords(int64_t printer, std::vector<JobRecord>& jobs);
// Appends to the job's spool file; the record's size follows. A job being
// deleted takes no more bytes (ERROR_PRINT_CANCELLED).
DWORD AppendJobData(DWORD id, std::span<const BYTE> data);
// Changes one job atomically: `change` edits the record (status, status
// text, document, data type, priority, position, pages); returning an error
// leaves the job as it was. A job whose status gains JOB_STATUS_DELETED (or
// an abandoned one marked JOB_STATUS_DELETING) is removed, and its spool
// file with it; its outcome is kept (ReadJobOutcome).
DWORD UpdateJobRecord(DWORD id, const std::function<DWORD(JobRecord&)>& change);

// Why a job is taken for sending to its port.
enum class ClaimPurpose {
  Despool,  // a completed job joining its queue, or a queue resumed: only a
            // waiting job (no error, not paused, not on a paused printer)
  Retry,    // the user asks again: also a job in error, or one whose
            // sender died (even after it had handed over all its bytes)
};

// Takes the job for sending in one step: its lock, then in one write
// transaction the check of its state and the change to printing (error,
// restart, printed and complete cleared). ERROR_BUSY when another process
// or thread holds the job; ERROR_INVALID_PRINTER_STATE when its state or
// its printer's refuses the purpose (the job, as read, tells which);
// ERROR_INVALID_PARAMETER when there is no such job. `job` is the job as
// claimed.
DWORD ClaimJob(DWORD id, ClaimPurpose purpose, JobLock& lock, JobRecord& job);

// ---- outcomes of jobs that left their queue ------------------------------------

enum class JobOutcome : DWORD {
  Printed = 1,         // all its bytes reached the printer, which ended the job cleanly
  Deleted = 2,         // deleted (or cancelled) before it was printed
  PrinterDeleted = 3,  // its printer was deleted with it
};

struct JobOutcomeRecord {
  DWORD id = 0;
  JobOutcome outcome = JobOutcome::Deleted;
  std::u16string text;  // what is known beyond the outcome; may be empty
  int64_t ended = 0;    // milliseconds since 1970-01-01 UTC
};

// The outcome of a job no longer in its queue, so whoever submitted it can
// learn what became of it; the last kJobOutcomesKept are kept.
// ERROR_INVALID_PARAMETER when none is known (the job is still queued, or
// never existed, or its record was dropped).
inline constexpr int64_t kJobOutcomesKept = 1000;
DWORD ReadJobOutcome(DWORD id, JobOutcomeRecord& outcome);

// ---- registry tree of the monitors ----------------------------------------------

// A key of the tree. Ids are never reused: a key deleted while someone holds
// its id answers ERROR_KEY_DELETED.
struct RegistryKey {
  int64_t id = 0;
};

struct RegistryKeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLength = 0;  // characters, without terminator
  DWORD values = 0;
  DWORD maxValueNameLength = 0;  // characters, without terminator
  DWORD maxValueLength = 0;      // bytes
};

// The top of the tree; each monitor's root key lies somewhere below it.
RegistryKey RegistryRoot();
// Sub-key paths may hold several names separated by backslashes; an empty
// path names the key itself. Key names are 1 to 255 characters.
// Creating opens a key that exists (created then says which).
DWORD CreateRegistryKey(RegistryKey parent, std::u16string_view path, RegistryKey& key, bool* created = nullptr);
DWORD OpenRegistryKey(RegistryKey parent, std::u16string_view path, RegistryKey& key);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some),
// with its values.
DWORD DeleteRegistryKey(RegistryKey parent, std::u16string_view path);
// Sub-keys in name order; ERROR_NO_MORE_ITEMS past the last.
DWORD EnumRegistryKey(RegistryKey key, DWORD index, std::u16string& name);
DWORD QueryRegistryKeyInfo(RegistryKey key, RegistryKeyInfo& info);
DWORD SetRegistryValue(RegistryKey key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
DWORD QueryRegistryValue(RegistryKey key, std::u16string_view name, RegistryValue& value);
DWORD DeleteRegistryValue(RegistryKey key, std::u16string_view name);
// Values in the order they were first written; ERROR_NO_MORE_ITEMS past the last.
DWORD EnumRegistryValue(RegistryKey key, DWORD index, RegistryValue& value);

}  // namespace platform::spooler
