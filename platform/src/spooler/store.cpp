// The spooler's store: printers, printer data, print-processor data, drivers
// and jobs with their spool files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/settings.h"
#include "platform/text.h"
#include "spooler.h"
#include "store_db.h"

namespace platform::spooler {
namespace {

using db::Statement;

// Printer names longer than this many UTF-16 code units are refused by IsValidPrinterName.
constexpr size_t kMaxPrinterName = 220;

// A name must be non-empty, within kMaxPrinterName, and free of backslashes and commas, so it can
// never begin like an Xcv name (a leading comma) or carry a "\\<computer>\" prefix.
bool IsValidPrinterName(std::u16string_view name) {
  return !name.empty() && name.size() <= kMaxPrinterName && name.find_first_of(u"\\,") == std::u16string_view::npos;
}

using db::ErrorFromErrno;

// Removes spool files once the records that named them are gone.
void RemoveFiles(const std::vector<std::string>& paths) {
  // Unlink failures are ignored; callers run this only after the transaction that dropped the
  // records has committed, so a rolled-back change keeps its files.
  for (const auto& path : paths) unlink(path.c_str());
}

// ---- printers ----

constexpr const char* kPrinterSelect =
    "SELECT id, name, driver_name, port_name, print_processor, data_type, share_name, comment, location, "
    "attributes, status, devmode, (SELECT COUNT(*) FROM jobs WHERE jobs.printer_id = printers.id) FROM printers ";

// Column indices follow kPrinterSelect; column 12 is the subquery counting the printer's jobs, so
// `jobs` is always read fresh rather than stored.
PrinterRecord PrinterFromRow(const Statement& row) {
  PrinterRecord printer;
  printer.id = row.Int(0);
  printer.name = row.Text(1);
  printer.driverName = row.Text(2);
  printer.portName = row.Text(3);
  printer.printProcessor = row.Text(4);
  printer.dataType = row.Text(5);
  printer.shareName = row.Text(6);
  printer.comment = row.Text(7);
  printer.location = row.Text(8);
  printer.attributes = static_cast<DWORD>(row.Int(9));
  printer.status = static_cast<DWORD>(row.Int(10));
  printer.devMode = row.Blob(11);
  printer.jobs = static_cast<DWORD>(row.Int(12));
  return printer;
}

// Everything of a printer record but its id and name, in the column order
// of kPrinterFields.
constexpr const char* kPrinterFields =
    "driver_name, port_name, print_processor, data_type, share_name, comment, location, attributes, status, devmode";

// Binds the ten values of kPrinterFields in their order and returns the statement for chaining;
// the insert binds name and key before them, the update binds the id after them.
Statement& BindPrinterFields(Statement& statement, const PrinterRecord& printer) {
  return statement.Bind(printer.driverName)
      .Bind(printer.portName)
      .Bind(printer.printProcessor)
      .Bind(printer.dataType)
      .Bind(printer.shareName)
      .Bind(printer.comment)
      .Bind(printer.location)
      .Bind(int64_t{printer.attributes})
      .Bind(int64_t{printer.status})
      .Bind(printer.devMode);
}

// Port, print processor and data type are required. A DEVMODE is either absent or exactly the size
// its header gives: a header of dmSize 100 and dmDriverExtra 20 needs 120 bytes, and a header
// DevModeSize rejects gives 0, which never matches a non-empty blob.
DWORD ValidatePrinterFields(const PrinterRecord& printer) {
  if (printer.portName.empty() || printer.printProcessor.empty() || printer.dataType.empty())
    return ERROR_INVALID_PARAMETER;
  if (!printer.devMode.empty() && DevModeSize(printer.devMode) != printer.devMode.size())
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// Appends `where` to kPrinterSelect, lets `bind` fill its parameters and reads only the first row;
// no row gives the caller's `missing` code unless the step itself failed, whose error wins.
DWORD QueryPrinter(sqlite3* db, const char* where, const std::function<void(Statement&)>& bind,
                   PrinterRecord& printer, DWORD missing) {
  Statement query(db, std::string(kPrinterSelect) + where);
  bind(query);
  if (!query.Next()) return query.Error() ? query.Error() : missing;
  printer = PrinterFromRow(query);
  return ERROR_SUCCESS;
}

// A missing id reads as ERROR_PRINTER_DELETED, as for a handle whose printer has since gone.
DWORD ReadPrinterIn(sqlite3* db, int64_t id, PrinterRecord& printer) {
  return QueryPrinter(db, "WHERE id = ?", [&](Statement& s) { s.Bind(id); }, printer, ERROR_PRINTER_DELETED);
}

// Looks the name up by its db::Key; a missing name gives ERROR_INVALID_PRINTER_NAME, which
// AddPrinterRecord takes to mean the name is free.
DWORD FindPrinterIn(sqlite3* db, std::u16string_view name, PrinterRecord& printer) {
  return QueryPrinter(db, "WHERE name_key = ?", [&](Statement& s) { s.Bind(db::Key(name)); }, printer,
                      ERROR_INVALID_PRINTER_NAME);
}

// Same rule as ReadPrinterIn (no row is ERROR_PRINTER_DELETED) without reading the row.
DWORD PrinterExists(sqlite3* db, int64_t id) {
  Statement query(db, "SELECT 1 FROM printers WHERE id = ?");
  query.Bind(id);
  if (query.Next()) return ERROR_SUCCESS;
  return query.Error() ? query.Error() : ERROR_PRINTER_DELETED;
}

// No row gives ERROR_UNKNOWN_PRINTER_DRIVER; a failed step gives its own error.
DWORD DriverExists(sqlite3* db, std::u16string_view name) {
  Statement query(db, "SELECT 1 FROM drivers WHERE name_key = ?");
  query.Bind(db::Key(name));
  if (query.Next()) return ERROR_SUCCESS;
  return query.Error() ? query.Error() : ERROR_UNKNOWN_PRINTER_DRIVER;
}

// ---- drivers ----

constexpr char16_t kFileSeparator = u'\n';  // dependent files, one per line

// Stores dependent files as one text, e.g. {"a.dll", "b.dll"} becomes "a.dll\nb.dll"; no separator
// is written before the first name or after the last.
std::u16string JoinFiles(const std::vector<std::u16string>& files) {
  std::u16string joined;
  for (const auto& file : files) {
    if (!joined.empty()) joined += kFileSeparator;
    joined += file;
  }
  return joined;
}

// Reverses JoinFiles: "a.dll\nb.dll" gives two names, "" gives none, and "a.dll\n" gives just
// "a.dll" because the empty remainder ends the loop.
std::vector<std::u16string> SplitFiles(std::u16string_view joined) {
  std::vector<std::u16string> files;
  while (!joined.empty()) {
    size_t end = joined.find(kFileSeparator);
    files.emplace_back(joined.substr(0, end));
    joined = end == std::u16string_view::npos ? std::u16string_view() : joined.substr(end + 1);
  }
  return files;
}

// ---- jobs ----

constexpr const char* kJobSelect =
    "SELECT j.id, j.printer_id, p.name, j.document, j.data_type, j.user_name, j.machine_name, j.status_text, "
    "j.status, j.priority, "
    "(SELECT COUNT(*) FROM jobs o WHERE o.printer_id = j.printer_id AND "
    "(o.queue_order < j.queue_order OR (o.queue_order = j.queue_order AND o.id <= j.id))), "
    "j.total_pages, j.pages_printed, j.submitted, j.size, j.spool_file "
    "FROM jobs j JOIN printers p ON p.id = j.printer_id ";

// The statuses that claim a live process holds the job: spooling by its writer, printing by its
// sender. SeeHolder checks only jobs that carry one of them.
constexpr DWORD kHeldStatus = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;

// Column 10 is the 1-based queue position: the count of the printer's jobs with a lower
// queue_order, or the same order and an id up to this one. With orders 1, 2 and 3, the third job
// counts 3.
JobRecord JobFromRow(const Statement& row) {
  JobRecord job;
  job.id = static_cast<DWORD>(row.Int(0));
  job.printerId = row.Int(1);
  job.printerName = row.Text(2);
  job.document = row.Text(3);
  job.dataType = row.Text(4);
  job.userName = row.Text(5);
  job.machineName = row.Text(6);
  job.statusText = row.Text(7);
  job.status = static_cast<DWORD>(row.Int(8));
  job.priority = static_cast<DWORD>(row.Int(9));
  job.position = static_cast<DWORD>(row.Int(10));
  job.totalPages = static_cast<DWORD>(row.Int(11));
  job.pagesPrinted = static_cast<DWORD>(row.Int(12));
  job.submitted = row.Int(13);
  job.size = static_cast<uint64_t>(row.Int(14));
  job.spoolFile = row.Utf8(15);
  return job;
}

// Value-initialised l_start and l_len are 0, and a length of 0 reaches to the end of file, so the
// lock covers the whole spool file however far it grows.
struct flock WholeFileLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

// Whether a process holds the job's lock: a test that takes nothing, so it
// never gets in the way of a holder.
bool JobIsHeld(const std::string& spoolFile) {
  // A missing or unopenable spool file counts as not held.
  int file = open(spoolFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return false;
  struct flock probe = WholeFileLock();
  // F_OFD_GETLK only reports a lock that would conflict with this write-lock probe; since the
  // probe uses a fresh open file description, a lock held by another description, even in this
  // process, reads as held.
  bool held = fcntl(file, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(file);
  return held;
}

// The text follows the status bits: spooling means the document is incomplete, complete means
// every byte reached the port (a 4096-byte job says "handing all 4096 bytes"), and otherwise the
// send stopped partway.
std::u16string AbandonedText(const JobRecord& job) {
  if (job.status & JOB_STATUS_SPOOLING)
    return u"the program spooling it ended before the document was complete; it cannot be printed";
  if (job.status & JOB_STATUS_COMPLETE)
    return Utf8ToUtf16("the process sending it ended after handing all " + std::to_string(job.size) +
                       " bytes to the port: the printer may have printed it, and sending it again may print it "
                       "twice");
  return u"the process sending it ended before all of it was sent";
}

// A job that says it is spooled or sent by a process that no longer holds
// it reads as what it is: in error, with what is known.
void SeeHolder(JobRecord& job) {
  // Jobs that claim no holder, and jobs whose holder still has the lock, are left as read.
  if (!(job.status & kHeldStatus) || JobIsHeld(job.spoolFile)) return;
  job.abandoned = true;
  job.statusText = AbandonedText(job);
  // The spooling bit is kept, so MayClaim still refuses an incomplete document; printing is
  // replaced by error.
  job.status = (job.status & ~JOB_STATUS_PRINTING) | JOB_STATUS_ERROR;
}

// A missing job gives ERROR_INVALID_PARAMETER. ClaimJob passes seeHolder false so that MayClaim
// judges the status as stored, not as rewritten for a dead holder.
DWORD ReadJobIn(sqlite3* db, DWORD id, JobRecord& job, bool seeHolder = true) {
  Statement query(db, std::string(kJobSelect) + "WHERE j.id = ?");
  query.Bind(int64_t{id});
  if (!query.Next()) return query.Error() ? query.Error() : ERROR_INVALID_PARAMETER;
  job = JobFromRow(query);
  if (seeHolder) SeeHolder(job);
  return ERROR_SUCCESS;
}

// Wall-clock milliseconds since the Unix epoch, used for submission and end times.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Keeps what became of a job leaving its queue, and drops the oldest
// outcomes beyond kJobOutcomesKept.
DWORD RecordOutcome(sqlite3* db, DWORD id, JobOutcome outcome, std::u16string_view text) {
  // INSERT OR REPLACE lets a later outcome for the same job id take the place of an earlier row
  // rather than fail.
  Statement insert(db, "INSERT OR REPLACE INTO job_outcomes(job_id, outcome, text, ended) VALUES(?, ?, ?, ?)");
  insert.Bind(int64_t{id}).Bind(static_cast<int64_t>(outcome)).Bind(text).Bind(NowMs());
  if (DWORD error = insert.Run()) return error;
  // Trims by id, not by count: recording job N removes every outcome of id N − kJobOutcomesKept or
  // lower, and while N is below kJobOutcomesKept the bound is negative and nothing goes.
  Statement trim(db, "DELETE FROM job_outcomes WHERE job_id <= ?");
  return trim.Bind(int64_t{id} - kJobOutcomesKept).Run();
}

// The store's own spool folder, named after the store file, so two stores
// in one folder never share job files.
std::string SpoolFolder() {
  // A store at "<dir>/store" gets "<dir>/store.spool".
  std::filesystem::path store(SpoolerStorePath());
  return (store.parent_path() / (store.filename().string() + ".spool")).string();
}

// Opens the spool folder, created the owner's alone; one that is not a
// plain folder of this user is refused, one of ours open to others is
// closed to them.
DWORD OpenSpoolFolder(int& folder) {
  std::string path = SpoolFolder();
  if (DWORD error = db::CreateMissingFolders(path)) return error;
  // O_NOFOLLOW refuses a link as the last component and O_DIRECTORY anything but a folder; every
  // later check runs on this descriptor, so the folder checked is the one opened.
  folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return ErrorFromErrno(errno);
  struct stat info {};
  DWORD error = ERROR_SUCCESS;
  // A folder owned by another user is refused; one of ours with any group or other permission bits
  // is set to 0700.
  if (fstat(folder, &info) != 0) error = ErrorFromErrno(errno);
  else if (info.st_uid != geteuid()) error = ERROR_ACCESS_DENIED;
  else if ((info.st_mode & 077) && fchmod(folder, 0700) != 0) error = ErrorFromErrno(errno);
  // On any failure the descriptor is closed and `folder` is -1, so callers close it only on
  // success.
  if (error != ERROR_SUCCESS) {
    close(folder);
    folder = -1;
  }
  return error;
}

// Leftovers of the port monitors' temporary files (*.TMP) in the spool
// folder that no process has open any more, after a sender died.
void RemoveAbandonedTemporaryFiles() {
  // Listing and type errors go into `failed` and are ignored; a file whose flock cannot be taken
  // at once is left, one whose lock can be taken is unlinked. The ".TMP" match is case-sensitive.
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(SpoolFolder(), failed)) {
    if (entry.path().extension() != ".TMP" || !entry.is_regular_file(failed)) continue;
    int file = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) continue;
    if (flock(file, LOCK_EX | LOCK_NB) == 0) unlink(entry.path().c_str());
    close(file);
  }
}

// Renumbers the printer's queue so that the job stands at its new position
// (clamped to the queue).
DWORD MoveJob(sqlite3* db, const JobRecord& job) {
  // Reads the printer's queue without the job, inserts the job at position − 1 clamped to the
  // queue and renumbers every job from 1. Moving D to position 2 in A, B, C, D gives A, D, B, C;
  // position 0 counts as 1 and position 9 puts it last.
  Statement query(db, "SELECT id FROM jobs WHERE printer_id = ? ORDER BY queue_order, id");
  query.Bind(job.printerId);
  std::vector<int64_t> queue;
  while (query.Next())
    if (query.Int(0) != job.id) queue.push_back(query.Int(0));
  if (DWORD error = query.Error()) return error;
  size_t at = std::min<size_t>(job.position ? job.position - 1 : 0, queue.size());
  queue.insert(queue.begin() + static_cast<ptrdiff_t>(at), job.id);
  for (size_t i = 0; i < queue.size(); ++i) {
    Statement renumber(db, "UPDATE jobs SET queue_order = ? WHERE id = ?");
    renumber.Bind(static_cast<int64_t>(i + 1)).Bind(queue[i]);
    if (DWORD error = renumber.Run()) return error;
  }
  return ERROR_SUCCESS;
}

// Writes all of data at offset; false with errno set on failure.
bool WriteAt(int file, std::span<const BYTE> data, off_t offset) {
  // Loops because pwrite may write less than asked, and retries when a signal interrupts it;
  // `offset` advances with each part written.
  while (!data.empty()) {
    ssize_t written = pwrite(file, data.data(), data.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

}  // namespace

// Gives code outside this file the same abandoned-job reading that this file's reads apply.
void SeeJobHolder(JobRecord& job) { SeeHolder(job); }

// ---- printers ----

DWORD AddPrinterRecord(PrinterRecord& printer) {
  // Name and fields are checked before the write transaction; the driver check, the name check and
  // the insert then share one transaction, so no other writer can take the name between them.
  if (!IsValidPrinterName(printer.name)) return ERROR_INVALID_PRINTER_NAME;
  if (DWORD error = ValidatePrinterFields(printer)) return error;
  return db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = DriverExists(db, printer.driverName)) return error;
    PrinterRecord existing;
    DWORD found = FindPrinterIn(db, printer.name, existing);
    if (found == ERROR_SUCCESS) return ERROR_PRINTER_ALREADY_EXISTS;
    // Only "not found" lets the insert go ahead; any other error from the lookup is passed on.
    if (found != ERROR_INVALID_PRINTER_NAME) return found;
    // Twelve placeholders: the name, its key and the ten kPrinterFields.
    Statement insert(db, std::string("INSERT INTO printers(name, name_key, ") + kPrinterFields +
                             ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(printer.name).Bind(db::Key(printer.name));
    if (DWORD error = BindPrinterFields(insert, printer).Run()) return error;
    // On success the caller's record gets its new id and a job count of 0.
    printer.id = sqlite3_last_insert_rowid(db);
    printer.jobs = 0;
    return ERROR_SUCCESS;
  });
}

DWORD FindPrinterRecord(std::u16string_view name, PrinterRecord& printer) {
  return db::ReadOne([&](sqlite3* db) { return FindPrinterIn(db, name, printer); });
}

DWORD ReadPrinterRecord(int64_t id, PrinterRecord& printer) {
  return db::ReadOne([&](sqlite3* db) { return ReadPrinterIn(db, id, printer); });
}

// The list is cleared inside the read and ordered by name key; a failed step returns its error,
// with the rows read so far left in `printers`.
DWORD ListPrinterRecords(std::vector<PrinterRecord>& printers) {
  return db::Read([&](sqlite3* db) -> DWORD {
    Statement query(db, std::string(kPrinterSelect) + "ORDER BY name_key");
    printers.clear();
    while (query.Next()) printers.push_back(PrinterFromRow(query));
    return query.Error();
  });
}

// `change` edits a copy, and nothing is written when it or the validation fails. Only
// kPrinterFields are written, so a changed id or name is not stored; the driver is checked only
// when its name changes (ignoring case).
DWORD UpdatePrinterRecord(int64_t id, const std::function<DWORD(PrinterRecord&)>& change) {
  return db::Write([&](sqlite3* db) -> DWORD {
    PrinterRecord printer;
    if (DWORD error = ReadPrinterIn(db, id, printer)) return error;
    PrinterRecord changed = printer;
    if (DWORD error = change(changed)) return error;
    if (DWORD error = ValidatePrinterFields(changed)) return error;
    if (!WideEqualsIgnoreCase(changed.driverName, printer.driverName))
      if (DWORD error = DriverExists(db, changed.driverName)) return error;
    Statement update(db, std::string("UPDATE printers SET (") + kPrinterFields +
                             ") = (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE id = ?");
    return BindPrinterFields(update, changed).Bind(id).Run();
  });
}

// Collects the printer's spool files and records a PrinterDeleted outcome for each job in the same
// transaction as the delete; text is kept only for a job that was being sent.
DWORD DeletePrinterRecord(std::u16string_view name) {
  std::vector<std::string> spoolFiles;
  DWORD error = db::Write([&](sqlite3* db) -> DWORD {
    PrinterRecord printer;
    if (DWORD error = FindPrinterIn(db, name, printer)) return error;
    Statement jobs(db, "SELECT id, spool_file, status FROM jobs WHERE printer_id = ?");
    jobs.Bind(printer.id);
    std::vector<std::pair<DWORD, bool>> removed;  // id, whether it was being sent
    while (jobs.Next()) {
      spoolFiles.push_back(jobs.Utf8(1));
      removed.emplace_back(static_cast<DWORD>(jobs.Int(0)), (jobs.Int(2) & JOB_STATUS_PRINTING) != 0);
    }
    if (DWORD error = jobs.Error()) return error;
    for (auto [id, sending] : removed)
      if (DWORD error = RecordOutcome(db, id, JobOutcome::PrinterDeleted,
                                      sending ? u"its printer was deleted while it was being sent" : u""))
        return error;
    Statement remove(db, "DELETE FROM printers WHERE id = ?");
    return remove.Bind(printer.id).Run();
  });
  // Spool files go only once the deletion has committed.
  if (error == ERROR_SUCCESS) RemoveFiles(spoolFiles);
  return error;
}

// ---- printer data and print-processor data ----

DWORD ReadPrinterValue(int64_t printer, std::u16string_view name, RegistryValue& value) {
  // Each printer-data call first checks the printer in the same transaction, so a deleted printer
  // gives ERROR_PRINTER_DELETED rather than whatever the value lookup reports.
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = PrinterExists(db, printer)) return error;
    return db::ReadValue(db, db::kPrinterData, printer, name, value);
  });
}

DWORD WritePrinterValue(int64_t printer, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  return db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = PrinterExists(db, printer)) return error;
    return db::WriteValue(db, db::kPrinterData, printer, name, type, data);
  });
}

DWORD DeletePrinterValue(int64_t printer, std::u16string_view name) {
  return db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = PrinterExists(db, printer)) return error;
    return db::DeleteValue(db, db::kPrinterData, printer, name);
  });
}

DWORD ListPrinterValues(int64_t printer, std::vector<RegistryValue>& values) {
  return db::Read([&](sqlite3* db) -> DWORD {
    if (DWORD error = PrinterExists(db, printer)) return error;
    return db::ListValues(db, db::kPrinterData, printer, values);
  });
}

// Print-processor values are kept under db::Key of the processor name, with no check that such a
// processor exists.
DWORD ReadProcessorValue(std::u16string_view processor, std::u16string_view name, RegistryValue& value) {
  return db::Read([&](sqlite3* db) {
    return db::ReadValue(db, db::kProcessorData, db::Key(processor), name, value);
  });
}

DWORD WriteProcessorValue(std::u16string_view processor, std::u16string_view name, DWORD type,
                          std::span<const BYTE> data) {
  // Writing requires a processor name; reading and deleting do not check for one.
  if (processor.empty()) return ERROR_INVALID_PARAMETER;
  return db::Write([&](sqlite3* db) {
    return db::WriteValue(db, db::kProcessorData, db::Key(processor), name, type, data);
  });
}

DWORD DeleteProcessorValue(std::u16string_view processor, std::u16string_view name) {
  return db::Write([&](sqlite3* db) {
    return db::DeleteValue(db, db::kProcessorData, db::Key(processor), name);
  });
}

// ---- drivers ----

DWORD WriteDriverRecord(const DriverRecord& driver) {
  // A driver needs a name, a driver path and a default data type; INSERT OR REPLACE makes a second
  // write for the same name replace the first rather than fail.
  if (driver.name.empty() || driver.driverPath.empty() || driver.defaultDataType.empty())
    return ERROR_INVALID_PARAMETER;
  return db::Write([&](sqlite3* db) {
    Statement upsert(db,
                     "INSERT OR REPLACE INTO drivers(name, name_key, version, driver_path, config_file, data_file, "
                     "help_file, dependent_files, monitor_name, default_data_type) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return upsert.Bind(driver.name)
        .Bind(db::Key(driver.name))
        .Bind(int64_t{driver.version})
        .Bind(driver.driverPath)
        .Bind(driver.configFile)
        .Bind(driver.dataFile)
        .Bind(driver.helpFile)
        .Bind(JoinFiles(driver.dependentFiles))
        .Bind(driver.monitorName)
        .Bind(driver.defaultDataType)
        .Run();
  });
}

// A missing name gives ERROR_UNKNOWN_PRINTER_DRIVER; dependent files come back split by
// SplitFiles.
DWORD FindDriverRecord(std::u16string_view name, DriverRecord& driver) {
  return db::Read([&](sqlite3* db) -> DWORD {
    Statement query(db,
                    "SELECT name, version, driver_path, config_file, data_file, help_file, dependent_files, "
                    "monitor_name, default_data_type FROM drivers WHERE name_key = ?");
    query.Bind(db::Key(name));
    if (!query.Next()) return query.Error() ? query.Error() : ERROR_UNKNOWN_PRINTER_DRIVER;
    driver.name = query.Text(0);
    driver.version = static_cast<DWORD>(query.Int(1));
    driver.driverPath = query.Text(2);
    driver.configFile = query.Text(3);
    driver.dataFile = query.Text(4);
    driver.helpFile = query.Text(5);
    driver.dependentFiles = SplitFiles(query.Text(6));
    driver.monitorName = query.Text(7);
    driver.defaultDataType = query.Text(8);
    return ERROR_SUCCESS;
  });
}

// The driver folder is a row of the spooler table; its absence gives ERROR_BADDB.
DWORD ReadDriverDirectory(std::u16string& directory) {
  return db::Read([&](sqlite3* db) -> DWORD {
    Statement query(db, "SELECT value FROM spooler WHERE name = 'driver_directory'");
    if (!query.Next()) return query.Error() ? query.Error() : ERROR_BADDB;
    directory = query.Text(0);
    return ERROR_SUCCESS;
  });
}

// ---- jobs ----

namespace {

// Creates the spool file within the checked folder: never through a link,
// never one that exists. A file of the job's number can only be left by a
// process that died before its job's record was committed (numbers are
// given under the store's write lock and never reused), so it goes.
DWORD CreateSpoolFile(DWORD id, std::string& path, int& file) {
  int folder = -1;
  if (DWORD error = OpenSpoolFolder(folder)) return error;
  // Job 42 gets "42.spl" in the spool folder.
  std::string name = std::to_string(id) + ".spl";
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // openat works relative to the checked folder's descriptor, so the file is created in that
  // folder even if its path changes meanwhile.
  file = openat(folder, name.c_str(), kFlags, 0600);
  // A file left over is removed once and the create retried; a second failure is returned.
  if (file < 0 && errno == EEXIST && unlinkat(folder, name.c_str(), 0) == 0)
    file = openat(folder, name.c_str(), kFlags, 0600);
  DWORD error = file < 0 ? ErrorFromErrno(errno) : ERROR_SUCCESS;
  close(folder);
  // The path is rebuilt from SpoolFolder for later opens by name, such as the lock probes and
  // appends.
  if (error == ERROR_SUCCESS) path = SpoolFolder() + "/" + name;
  return error;
}

}  // namespace

// Releases this lock before taking the other's descriptor and leaves the other at -1, so its
// release cannot close the moved descriptor; a self-move changes nothing.
JobLock& JobLock::operator=(JobLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::exchange(other.file_, -1);
  }
  return *this;
}

// Any lock already held is dropped first; the lock then owns `file` and closes it on release.
void JobLock::Adopt(int file) {
  Release();
  file_ = file;
}

void JobLock::Release() {
  if (file_ >= 0) close(file_);  // closing the description drops its lock
  file_ = -1;
}

namespace {

// Takes the job's lock without waiting: ERROR_BUSY while another holds it.
DWORD TakeJobLock(const std::string& spoolFile, JobLock& lock) {
  // Opened read-write because a write lock needs write access; F_OFD_SETLK does not wait, and
  // EAGAIN or EACCES mean another description holds the lock.
  int file = open(spoolFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return ErrorFromErrno(errno);
  struct flock whole = WholeFileLock();
  if (fcntl(file, F_OFD_SETLK, &whole) != 0) {
    DWORD error = errno == EAGAIN || errno == EACCES ? ERROR_BUSY : ErrorFromErrno(errno);
    close(file);
    return error;
  }
  // On success the descriptor passes to `lock`; on failure it is closed here.
  lock.Adopt(file);
  return ERROR_SUCCESS;
}

}  // namespace

// Inserts the job with a size of 0 and an empty spool_file, creates the file named after the new
// id, optionally locks it, then records its path, all in one transaction.
DWORD CreateJobRecord(JobRecord& job, JobLock* owner) {
  std::string spoolFile;
  int file = -1;
  DWORD error = db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = PrinterExists(db, job.printerId)) return error;
    job.submitted = NowMs();
    // ?1 is used twice, for printer_id and in the subquery, so the job goes after the printer's
    // highest queue_order; each later "?" takes the next number, 2 through 12.
    Statement insert(db,
                     "INSERT INTO jobs(printer_id, queue_order, document, data_type, user_name, machine_name, "
                     "status_text, status, priority, total_pages, pages_printed, submitted, size, spool_file) "
                     "VALUES(?1, (SELECT COALESCE(MAX(queue_order), 0) + 1 FROM jobs WHERE printer_id = ?1), "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '')");
    insert.Bind(job.printerId)
        .Bind(job.document)
        .Bind(job.dataType)
        .Bind(job.userName)
        .Bind(job.machineName)
        .Bind(job.statusText)
        .Bind(int64_t{job.status})
        .Bind(int64_t{job.priority})
        .Bind(int64_t{job.totalPages})
        .Bind(int64_t{job.pagesPrinted})
        .Bind(job.submitted);
    if (DWORD error = insert.Run()) return error;
    job.id = static_cast<DWORD>(sqlite3_last_insert_rowid(db));
    if (DWORD error = CreateSpoolFile(job.id, spoolFile, file)) return error;
    // Held before the record is seen, so no reader finds it abandoned.
    struct flock whole = WholeFileLock();
    if (owner && fcntl(file, F_OFD_SETLK, &whole) != 0) return ErrorFromErrno(errno);
    Statement name(db, "UPDATE jobs SET spool_file = ? WHERE id = ?");
    return name.Bind(spoolFile).Bind(int64_t{job.id}).Run();
  });
  // On success the caller's owner adopts the locked descriptor, or it is closed; on failure a
  // created file is removed, so no spool file outlives a rolled-back record.
  if (error == ERROR_SUCCESS) {
    job.spoolFile = spoolFile;
    job.size = 0;
    if (owner) owner->Adopt(file);
    else close(file);
  } else if (file >= 0) {
    unlink(spoolFile.c_str());
    close(file);
  }
  return error;
}

// Opens the folder only to create and check it, then hands back its path.
DWORD PrepareSpoolFolder(std::string& folder) {
  int opened = -1;
  DWORD error = OpenSpoolFolder(opened);
  if (error == ERROR_SUCCESS) {
    close(opened);
    folder = SpoolFolder();
  }
  return error;
}

DWORD ReadJobRecord(DWORD id, JobRecord& job) {
  return db::ReadOne([&](sqlite3* db) { return ReadJobIn(db, id, job); });
}

// A printer of 0 lists every printer's jobs, ordered by printer name key and then queue order;
// each is read through SeeHolder.
DWORD ListJobRecords(int64_t printer, std::vector<JobRecord>& jobs) {
  return db::Read([&](sqlite3* db) -> DWORD {
    Statement query(db, std::string(kJobSelect) + (printer ? "WHERE j.printer_id = ? " : "") +
                            "ORDER BY p.name_key, j.queue_order, j.id");
    if (printer) query.Bind(printer);
    jobs.clear();
    while (query.Next()) {
      jobs.push_back(JobFromRow(query));
      SeeHolder(jobs.back());
    }
    return query.Error();
  });
}

DWORD AppendJobData(DWORD id, std::span<const BYTE> data) {
  // The spool file grows only inside the transaction that records its new
  // size, so the record and the file never disagree: a failed commit cuts
  // the file back.
  std::string spoolFile;
  off_t before = 0;
  DWORD error = db::Write([&](sqlite3* db) -> DWORD {
    JobRecord job;
    if (DWORD error = ReadJobIn(db, id, job)) return error;
    // A job being or already deleted takes no more data; empty data still checks that the job
    // exists and is not cancelled.
    if (job.status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) return ERROR_PRINT_CANCELLED;
    if (data.empty()) return ERROR_SUCCESS;
    int file = open(job.spoolFile.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return ErrorFromErrno(errno);
    // Writes at the recorded size, not the file's end, so bytes past it left by a failed append
    // are overwritten.
    before = static_cast<off_t>(job.size);
    spoolFile = job.spoolFile;
    bool written = WriteAt(file, data, before);
    DWORD failure = written ? ERROR_SUCCESS : ErrorFromErrno(errno);
    close(file);
    if (!written) return failure;
    Statement update(db, "UPDATE jobs SET size = size + ? WHERE id = ?");
    return update.Bind(static_cast<int64_t>(data.size())).Bind(int64_t{id}).Run();
  });
  // `spoolFile` is set only once a write was tried, so the cut back runs only when the file may
  // have grown.
  if (error != ERROR_SUCCESS && !spoolFile.empty()) {
    std::error_code ignored;
    std::filesystem::resize_file(spoolFile, static_cast<uintmax_t>(before), ignored);
  }
  return error;
}

// `change` edits a copy; only document, data type, status text, status, priority, page counts and
// position are stored, while size, spool file and printer stay as read.
DWORD UpdateJobRecord(DWORD id, const std::function<DWORD(JobRecord&)>& change) {
  std::string removedFile;
  bool abandoned = false;
  DWORD error = db::Write([&](sqlite3* db) -> DWORD {
    JobRecord job;
    if (DWORD error = ReadJobIn(db, id, job)) return error;
    JobRecord changed = job;
    if (DWORD error = change(changed)) return error;
    // Nobody is left to finish the deletion of an abandoned job.
    if (changed.abandoned && (changed.status & JOB_STATUS_DELETING)) changed.status |= JOB_STATUS_DELETED;
    if (changed.status & JOB_STATUS_DELETED) {
      // A deleted job leaves the queue with an outcome of Printed when the printed bit is set,
      // Deleted otherwise, and its row is removed instead of updated.
      JobOutcome outcome = (changed.status & JOB_STATUS_PRINTED) ? JobOutcome::Printed : JobOutcome::Deleted;
      if (DWORD error = RecordOutcome(db, id, outcome, changed.statusText)) return error;
      Statement remove(db, "DELETE FROM jobs WHERE id = ?");
      removedFile = job.spoolFile;
      abandoned = job.abandoned;
      return remove.Bind(int64_t{id}).Run();
    }
    Statement update(db,
                     "UPDATE jobs SET document = ?, data_type = ?, status_text = ?, status = ?, priority = ?, "
                     "total_pages = ?, pages_printed = ? WHERE id = ?");
    update.Bind(changed.document)
        .Bind(changed.dataType)
        .Bind(changed.statusText)
        .Bind(int64_t{changed.status})
        .Bind(int64_t{changed.priority})
        .Bind(int64_t{changed.totalPages})
        .Bind(int64_t{changed.pagesPrinted})
        .Bind(int64_t{id});
    if (DWORD error = update.Run()) return error;
    // The queue is renumbered only when the position changed.
    return changed.position != job.position ? MoveJob(db, changed) : ERROR_SUCCESS;
  });
  // The spool file and temporary files are removed only after the commit, so a failed transaction
  // keeps them.
  if (error == ERROR_SUCCESS && !removedFile.empty()) RemoveFiles({removedFile});
  if (error == ERROR_SUCCESS && abandoned) RemoveAbandonedTemporaryFiles();
  return error;
}

namespace {

// Whether the job, read while this caller holds its lock (so any spooling
// or printing it records was left by a holder that died), may be sent for
// the purpose; the reason in its status when not.
bool MayClaim(const JobRecord& job, const PrinterRecord& printer, ClaimPurpose purpose) {
  // Whatever the purpose, an incomplete, deleting, deleted or paused job is refused, as is any job
  // on a paused printer.
  if (job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_DELETING | JOB_STATUS_DELETED | JOB_STATUS_PAUSED))
    return false;
  if (printer.status & PRINTER_STATUS_PAUSED) return false;
  // A retry may take a job that printed, failed or was left printing; any other purpose needs one
  // that was never sent.
  if (purpose == ClaimPurpose::Retry) return true;
  return !(job.status & (JOB_STATUS_PRINTING | JOB_STATUS_ERROR | JOB_STATUS_PRINTED));
}

}  // namespace

// Reads first only to learn the spool file, then takes its lock without waiting (ERROR_BUSY while
// a live sender holds it), so the status re-read inside the transaction can only be changed by
// this caller.
DWORD ClaimJob(DWORD id, ClaimPurpose purpose, JobLock& lock, JobRecord& job) {
  if (DWORD error = ReadJobRecord(id, job)) return error;
  JobLock taken;
  if (DWORD error = TakeJobLock(job.spoolFile, taken)) return error == ERROR_PATH_NOT_FOUND ? ERROR_INVALID_PARAMETER : error;
  DWORD error = db::Write([&](sqlite3* db) -> DWORD {
    if (DWORD error = ReadJobIn(db, id, job, false)) return error;
    PrinterRecord printer;
    if (DWORD error = ReadPrinterIn(db, job.printerId, printer)) return error;
    if (!MayClaim(job, printer, purpose)) return ERROR_INVALID_PRINTER_STATE;
    // The job becomes printing with its error, restart, printed and complete bits and its status
    // text cleared.
    job.status = (job.status | JOB_STATUS_PRINTING) &
                 ~(JOB_STATUS_ERROR | JOB_STATUS_RESTART | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE);
    job.statusText.clear();
    Statement update(db, "UPDATE jobs SET status = ?, status_text = '' WHERE id = ?");
    return update.Bind(int64_t{job.status}).Bind(int64_t{id}).Run();
  });
  // The caller gets the lock only when the claim committed.
  if (error == ERROR_SUCCESS) {
    lock = std::move(taken);
    return error;
  }
  // Releasing before the re-read lets SeeHolder see no holder: a refused job left printing by a
  // dead sender comes back abandoned, in error, with its reason.
  taken.Release();  // the job is read as others see it
  if (error == ERROR_INVALID_PRINTER_STATE) ReadJobRecord(id, job);
  return error;
}

// No row, for a job that never ended or whose outcome was trimmed, gives ERROR_INVALID_PARAMETER.
DWORD ReadJobOutcome(DWORD id, JobOutcomeRecord& outcome) {
  return db::ReadOne([&](sqlite3* db) -> DWORD {
    Statement query(db, "SELECT outcome, text, ended FROM job_outcomes WHERE job_id = ?");
    query.Bind(int64_t{id});
    if (!query.Next()) return query.Error() ? query.Error() : ERROR_INVALID_PARAMETER;
    outcome = {id, static_cast<JobOutcome>(query.Int(0)), query.Text(1), query.Int(2)};
    return ERROR_SUCCESS;
  });
}

}  // namespace platform::spooler
