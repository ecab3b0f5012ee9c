// kvspool's job commands: list jobs, show one, save a job's bytes, delete a
// job, send it again to its port, and print a file as a job.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "commands.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace kvspool {
namespace {

using namespace platform::spooler;

// Read and write size of 64 KiB, used by both the copy in CopyStream and the read-and-write loop
// in PrintFile.
constexpr size_t kChunk = 64 * 1024;

// Pairs one job status bit with the word shown for it.
struct StatusName {
  DWORD bit;
  const char* name;
};

// StatusText walks this table in order, so the order here is the order the words appear in a
// combined status.
constexpr StatusName kStatusNames[] = {
    {JOB_STATUS_PAUSED, "paused"},       {JOB_STATUS_ERROR, "error"},
    {JOB_STATUS_DELETING, "deleting"},   {JOB_STATUS_SPOOLING, "spooling"},
    {JOB_STATUS_PRINTING, "printing"},   {JOB_STATUS_OFFLINE, "offline"},
    {JOB_STATUS_PAPEROUT, "paper-out"},  {JOB_STATUS_PRINTED, "printed"},
    {JOB_STATUS_DELETED, "deleted"},     {JOB_STATUS_BLOCKED_DEVQ, "blocked"},
    {JOB_STATUS_USER_INTERVENTION, "user-intervention"}, {JOB_STATUS_RESTART, "restart"},
    {JOB_STATUS_COMPLETE, "complete"},
};

// Joins the words of every bit that is set, with commas, in table order; for example paused and
// error set gives "paused,error". A status with none of the listed bits, including zero, reads
// "queued".
std::string StatusText(DWORD status) {
  std::string text;
  for (const auto& known : kStatusNames)
    if (status & known.bit) text += (text.empty() ? "" : ",") + std::string(known.name);
  return text.empty() ? "queued" : text;
}

// Drops the milliseconds by integer division, so 1500 shows the same second as 1000. The local
// time zone is used, and the 32-byte buffer fits the 19 characters of the format.
std::string LocalTime(int64_t milliseconds) {
  time_t seconds = static_cast<time_t>(milliseconds / 1000);
  tm parts{};
  localtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Text from a job's record for the terminal: control characters shown as
// \xNN, so a document name cannot move the cursor or change the terminal.
std::string Printable(std::u16string_view text) {
  // Escaping works on the narrowed bytes, so a byte of 0x80 or above passes through unchanged;
  // only bytes below 0x20 and 0x7f are escaped.
  std::string out;
  for (char c : Narrow(text)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // "\x" plus two hex digits plus the terminator needs 5 bytes, so 8 is enough; a tab comes
      // out as \x09.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// How long a command that submitted or sent a job waits while the spooler
// sends it (--wait SECONDS, 120 by default); false after a bad value.
bool WaitLimit(const Arguments& arguments, DWORD& milliseconds) {
  // Default when --wait is absent; ParseNumber is given 86400 as the upper bound.
  uint64_t seconds = 120;
  if (arguments.Has("--wait") && !ParseNumber(arguments.Get("--wait"), 24 * 3600, seconds)) {
    Fail("--wait takes seconds from 0 to 86400");
    return false;
  }
  // At most 86400 seconds, that is 86,400,000 ms, which fits a DWORD; --wait 30 gives 30000.
  milliseconds = static_cast<DWORD>(seconds * 1000);
  return true;
}

// Exit status of a command that submitted or sent a job: 0 printed, 3
// still waiting in its queue, 1 anything else; says what became of it
// once the spooler has sent it or the wait ended.
int ReportFate(const char* command, DWORD jobId, unsigned long long bytes, DWORD waitMs) {
  std::string detail;
  // AwaitJobFate waits up to waitMs and fills detail with the reason shown in every message below.
  JobFate fate = AwaitJobFate(jobId, waitMs, detail);
  std::string job = "job " + std::to_string(jobId);
  switch (fate) {
    case JobFate::Printed: std::printf("%s: %llu bytes printed\n", job.c_str(), bytes); return kOk;
    case JobFate::Waiting:
      std::printf("%s: %llu bytes spooled, not printed yet: %s\n", job.c_str(), bytes, detail.c_str());
      return kWaiting;
    case JobFate::Failed:
      return Fail(std::string(command) + ": " + job + " was not printed: " + detail +
                  "; it stays in the queue (kvspool retry-job " + std::to_string(jobId) + ")");
    case JobFate::Deleted: return Fail(std::string(command) + ": " + job + " was not printed: " + detail);
    case JobFate::Unknown: return Fail(std::string(command) + ": " + job + " may not have been printed: " + detail);
  }
  // Reached only if the fate is none of the listed cases.
  return kFailed;
}

// Zero is rejected along with anything ParseNumber refuses under the 0xFFFFFFFF limit, and the
// message is printed here, so callers only return kFailed.
bool ParseJobId(const std::string& text, DWORD& id) {
  uint64_t number = 0;
  if (!ParseNumber(text, 0xFFFFFFFFu, number) || number == 0) {
    Fail("\"" + text + "\" is not a job number");
    return false;
  }
  id = static_cast<DWORD>(number);
  return true;
}

// Parses and looks up in one step; each failure is reported here and the result is true only when
// ReadJobRecord succeeded.
bool FindJob(const std::string& text, JobRecord& job) {
  DWORD id = 0;
  if (!ParseJobId(text, id)) return false;
  DWORD error = ReadJobRecord(id, job);
  // ERROR_INVALID_PARAMETER from the lookup is reported as a missing job; any other error is shown
  // with its code.
  if (error == ERROR_INVALID_PARAMETER) Fail("no job " + text);
  else if (error) FailWith("job " + text, error);
  return error == ERROR_SUCCESS;
}

// Copies everything from one file descriptor to another in chunks.
bool CopyStream(int from, int to) {
  std::vector<char> buffer(kChunk);
  while (true) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried, not taken as the end.
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means end of input and success; a negative result means a read error and failure.
    if (got <= 0) return got == 0;
    // write may take fewer bytes than offered, so this loops until the whole chunk is out; a write
    // of zero bytes counts as failure so the loop cannot spin.
    for (ssize_t at = 0; at < got;) {
      ssize_t put = write(to, buffer.data() + at, static_cast<size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += put;
    }
  }
}

int ListJobs(const Arguments& arguments) {
  PrinterRecord printer;
  // With no printer argument, the default-constructed record's id is passed to ListJobRecords.
  if (!arguments.positional.empty() && !FindPrinter(arguments.positional[0], printer)) return kFailed;
  std::vector<JobRecord> jobs;
  if (DWORD error = ListJobRecords(printer.id, jobs)) return FailWith("list-jobs", error);
  if (jobs.empty()) {
    std::printf("no jobs\n");
    return kOk;
  }
  // The header widths match the row format below; names go through Printable so control characters
  // cannot break the columns.
  std::printf("%-6s %-24s %-30s %-8s %-16s %5s %10s %-12s %s\n", "ID", "PRINTER", "DOCUMENT", "TYPE", "STATUS",
              "PAGES", "BYTES", "USER", "SUBMITTED");
  for (const auto& job : jobs)
    std::printf("%-6u %-24s %-30s %-8s %-16s %5u %10llu %-12s %s\n", job.id, Printable(job.printerName).c_str(),
                Printable(job.document).c_str(), Printable(job.dataType).c_str(), StatusText(job.status).c_str(),
                job.totalPages, static_cast<unsigned long long>(job.size), Printable(job.userName).c_str(),
                LocalTime(job.submitted).c_str());
  return kOk;
}

int SaveJob(const Arguments& arguments) {
  JobRecord job;
  if (!FindJob(arguments.positional[0], job)) return kFailed;
  const std::string& target = arguments.positional[1];
  // The job's bytes are read straight from its spool file on disk, not through the spooler.
  int from = open(job.spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Fail("save-job: cannot read the spool file " + job.spoolFile + ": " + std::strerror(errno));
  // "-" sends the bytes to standard output; that descriptor is never closed here.
  bool toStdout = target == "-";
  // O_TRUNC replaces an existing file; new files get mode 0644 before the umask.
  int to = toStdout ? STDOUT_FILENO : open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (to < 0) {
    close(from);
    return Fail("save-job: cannot write " + target + ": " + std::strerror(errno));
  }
  bool copied = CopyStream(from, to);
  close(from);
  // A failed close of the target counts as a failed copy, since a write error can first show up at
  // close.
  if (!toStdout && close(to) != 0) copied = false;
  if (!copied) return Fail("save-job: copying job " + arguments.positional[0] + " to " + target + " failed");
  // No confirmation goes to standard output when the bytes went there. The size printed is the one
  // in the job record, not a count of the bytes copied.
  if (!toStdout) std::printf("saved job %u (%llu bytes) to %s\n", job.id, static_cast<unsigned long long>(job.size),
                             target.c_str());
  return kOk;
}

int DeleteJob(const Arguments& arguments) {
  JobRecord job;
  if (!FindJob(arguments.positional[0], job)) return kFailed;
  // Users delete their own jobs; an administrator any job.
  ACCESS_MASK access = platform::CurrentUserIsAdministrator() ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE;
  OpenedPrinter printer(Narrow(job.printerName), access);
  if (printer.error) return FailWith("delete-job: printer \"" + Narrow(job.printerName) + "\"", printer.error);
  // SetJobW with level 0 and no data only applies the delete control.
  if (!SetJobW(printer.handle, job.id, 0, nullptr, JOB_CONTROL_DELETE))
    return FailWith("delete-job " + arguments.positional[0], GetLastError());
  // A job that a live process spools or sends is only marked; it goes when
  // that process stops it.
  JobRecord after;
  // If the record can still be read after the delete, the job was only marked. The exit code is
  // kWaiting rather than kOk, and the status bit chooses the word "spooled" or "sent".
  if (ReadJobRecord(job.id, after) == ERROR_SUCCESS) {
    std::printf("job %u is being %s by another process: marked for deletion, it leaves the queue when that process "
                "stops it\n",
                job.id, after.status & JOB_STATUS_SPOOLING ? "spooled" : "sent");
    return kWaiting;
  }
  std::printf("deleted job %u\n", job.id);
  return kOk;
}

int ShowJob(const Arguments& arguments) {
  JobRecord job;
  if (!FindJob(arguments.positional[0], job)) return kFailed;
  std::string status = StatusText(job.status);
  // The spooler's own status text, if any, is added after the status bits in parentheses.
  if (!job.statusText.empty()) status += " (" + Printable(job.statusText) + ")";
  std::printf("job %u\n"
              "  printer:   %s (position %u)\n"
              "  document:  %s\n"
              "  data type: %s\n"
              "  status:    %s\n"
              "  user:      %s on %s\n"
              "  submitted: %s\n"
              "  size:      %llu bytes, %u pages (%u printed)\n"
              "  priority:  %u\n"
              "  spooled:   %s\n",
              job.id, Printable(job.printerName).c_str(), job.position, Printable(job.document).c_str(),
              Printable(job.dataType).c_str(), status.c_str(), Printable(job.userName).c_str(),
              Printable(job.machineName).c_str(), LocalTime(job.submitted).c_str(),
              static_cast<unsigned long long>(job.size), job.totalPages, job.pagesPrinted, job.priority,
              job.spoolFile.c_str());
  return kOk;
}

// Sends a job again to its printer's port, as the spooler does after an
// error or a restart; also one whose sender died.
int RetryJob(const Arguments& arguments) {
  JobRecord job;
  DWORD waitMs = 0;
  // --wait is checked before the job is looked up, so a bad value fails without any spooler call.
  if (!WaitLimit(arguments, waitMs) || !FindJob(arguments.positional[0], job)) return kFailed;
  const std::string what = "retry-job: job " + arguments.positional[0];
  DWORD error = platform::spooler::RetryJob(job.id);
  // Reloads the record after the attempt so the messages below show the job's current status; a
  // failed reload leaves the old values in place.
  ReadJobRecord(job.id, job);
  switch (error) {
    case ERROR_BUSY: return Fail(what + " is being spooled or sent by another process");
    // The job is reported at once with a zero wait, not waited for.
    case ERROR_UNKNOWN_PORT: return ReportFate("retry-job", job.id, job.size, 0);
    case ERROR_INVALID_PRINTER_STATE: {
      PrinterRecord printer;
      // A paused printer is named as the cause first; otherwise the job's own status explains why
      // it cannot be sent.
      if (ReadPrinterRecord(job.printerId, printer) == ERROR_SUCCESS && (printer.status & PRINTER_STATUS_PAUSED))
        return Fail(what + ": printer \"" + Printable(printer.name) + "\" is paused (kvspool resume-printer)");
      std::string reason = StatusText(job.status);
      if (!job.statusText.empty()) reason += " (" + Printable(job.statusText) + ")";
      return Fail(what + " cannot be sent: it is " + reason);
    }
    case ERROR_INVALID_PARAMETER: {
      std::string detail;
      // A job that has gone is looked up through FateOfJob; an empty detail is read as printed.
      FateOfJob(job.id, detail);
      return Fail(what + " left the queue meanwhile: " + (detail.empty() ? "it was printed" : detail));
    }
    case ERROR_SUCCESS: return ReportFate("retry-job", job.id, job.size, waitMs);
    default: return FailWith(what, error);
  }
}

// Spools the file through StartDocPrinterW and WritePrinter, in chunks, as
// an application's raw job would.
int PrintFile(const Arguments& arguments) {
  // The document name defaults to this path, so standard input gives the job the name "-".
  const std::string& path = arguments.positional[1];
  DWORD waitMs = 0;
  // The wait limit is checked before the input file or printer is opened, so a bad value leaves
  // nothing to clean up.
  if (!WaitLimit(arguments, waitMs)) return kFailed;
  // "-" reads standard input, which is never closed below.
  int from = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Fail("print-file: cannot read " + path + ": " + std::strerror(errno));
  OpenedPrinter printer(arguments.positional[0], PRINTER_ACCESS_USE);
  if (printer.error) {
    if (from != STDIN_FILENO) close(from);
    return FailWith("print-file: \"" + arguments.positional[0] + "\"", printer.error);
  }
  std::u16string document = Wide(arguments.Get("--document", path));
  std::u16string dataType = Wide(arguments.Get("--datatype", "RAW"));
  // doc points into document and dataType, which must stay alive until StartDocPrinterW returns.
  DOC_INFO_1W doc{document.data(), nullptr, dataType.data()};
  // StartDocPrinterW returns the new job's id, or 0 on failure, with the reason from GetLastError.
  DWORD jobId = StartDocPrinterW(printer.handle, 1, reinterpret_cast<LPBYTE>(&doc));
  DWORD error = jobId ? ERROR_SUCCESS : GetLastError();
  std::vector<BYTE> buffer(kChunk);
  unsigned long long total = 0;
  // Runs until end of input or the first error; a failed StartDocPrinterW skips the loop entirely.
  while (error == ERROR_SUCCESS) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // A read error becomes ERROR_READ_FAULT so it goes through the same abort path as a spooler
    // error.
    if (got < 0) error = ERROR_READ_FAULT;
    if (got <= 0) break;
    DWORD written = 0;
    if (!WritePrinter(printer.handle, buffer.data(), static_cast<DWORD>(got), &written)) error = GetLastError();
    // total counts only what WritePrinter reports as written, and that count is what ReportFate
    // prints.
    total += written;
  }
  if (from != STDIN_FILENO) close(from);
  // EndDocPrinter is called only when every write succeeded; after an error, AbortPrinter removes
  // the partly written job.
  if (error == ERROR_SUCCESS && !EndDocPrinter(printer.handle)) error = GetLastError();
  if (error != ERROR_SUCCESS) {
    if (jobId) AbortPrinter(printer.handle);
    return FailWith("print-file: \"" + arguments.positional[0] + "\"", error);
  }
  return ReportFate("print-file", jobId, total, waitMs);
}

// Fields in order: name, usage, summary, a space-separated option list where a trailing '=' means
// the option takes a value, the minimum and maximum positional counts, and the handler.
constexpr Command kCommands[] = {
    {"list-jobs", "[PRINTER]", "list the jobs of one printer or of all", "", 0, 1, ListJobs},
    {"save-job", "ID FILE", "save a job's bytes to a file (\"-\" for standard output)", "", 2, 2, SaveJob},
    {"show-job", "ID", "show a job's details and status", "", 1, 1, ShowJob},
    {"delete-job", "ID", "delete a job", "", 1, 1, DeleteJob},
    {"retry-job", "ID [--wait SECONDS]",
     "send a job again to its printer's port (after an error); exit 0 printed, 3 waiting", "--wait=", 1, 1,
     RetryJob},
    {"print-file", "PRINTER FILE [--document NAME] [--datatype RAW] [--wait SECONDS]",
     "spool a file as a job (\"-\" reads standard input); exit 0 printed, 3 waiting in the queue",
     "--document= --datatype= --wait=", 2, 2, PrintFile},
};

}  // namespace

// The table is a constexpr array with static lifetime, so the span stays valid for the whole run.
std::span<const Command> JobCommands() { return kCommands; }

}  // namespace kvspool
