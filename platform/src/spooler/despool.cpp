// Despooling: a completed job whose printer's port belongs to a port monitor
// is read from its spool file in chunks and handed to the monitor
// (StartDocPort, WritePort, EndDocPort) on a thread of the spooler service.
// Jobs of other ports ("FILE:" and the like) stay in the store, and so do
// the jobs of a paused printer until it is resumed.
//
// The sender holds the job (ClaimJob) from the check of its state to its
// outcome, so two senders never send one job, and a job whose sender died
// is seen as such. A job counts as printed only when all of its recorded
// bytes went to the port and the port ended the document cleanly.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "monitors.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace platform::spooler {
namespace {

// The spooler hands the port what it reads from the spool file, a chunk at a
// time; the job's state is looked at every so many chunks.
constexpr size_t kChunkBytes = 16 * 1024;
constexpr int kChunksPerStateCheck = 64;

// Time-outs given to the port before every document, as the language
// monitor above a port gives them: reads wait up to 10 s, a write call
// (whatever its size) may take up to 60 s.
constexpr COMMTIMEOUTS kPortTimeouts = {0, 0, 10000, 0, 60000};

enum class Outcome { Delivered, Failed, Stopped };

struct Pass {
  Outcome outcome = Outcome::Delivered;
  DWORD error = ERROR_SUCCESS;  // why it failed
  uint64_t sent = 0;            // bytes the port took
};

bool JobStopped(DWORD jobId) {
  JobRecord job;
  return ReadJobRecord(jobId, job) != ERROR_SUCCESS || (job.status & (JOB_STATUS_DELETING | JOB_STATUS_RESTART));
}

// Reads up to size bytes; fewer only at the end of the file.
ssize_t ReadFull(int file, BYTE* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t part = read(file, data + got, size - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return -1;
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  return static_cast<ssize_t>(got);
}

// Hands exactly the job's recorded bytes to WritePort, taking partial
// writes as a spooler does; Failed when the port refuses a write or the
// spool file holds fewer bytes than recorded.
void WriteJob(const MONITOR2& table, HANDLE port, const JobRecord& job, Pass& pass) {
  int file = open(job.spoolFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) {
    pass = {Outcome::Failed, ERROR_READ_FAULT, 0};
    return;
  }
  std::vector<BYTE> chunk(kChunkBytes);
  for (int round = 1; pass.outcome == Outcome::Delivered && pass.sent < job.size; ++round) {
    ssize_t got = ReadFull(file, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), job.size - pass.sent)));
    if (got <= 0) {
      pass.outcome = Outcome::Failed;
      pass.error = got < 0 ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
      break;
    }
    for (size_t done = 0; done < static_cast<size_t>(got) && pass.outcome == Outcome::Delivered;) {
      DWORD written = 0;
      if (!table.pfnWritePort(port, chunk.data() + done, static_cast<DWORD>(got - done), &written) || written == 0) {
        pass.outcome = Outcome::Failed;
        pass.error = GetLastError();
      }
      done += written;
      pass.sent += written;
    }
    if (pass.outcome == Outcome::Delivered && round % kChunksPerStateCheck == 0 && JobStopped(job.id))
      pass.outcome = Outcome::Stopped;
  }
  close(file);
}

Pass SendToPort(LoadedMonitor& monitor, HANDLE port, const JobRecord& job) {
  const MONITOR2& table = *monitor.table;
  COMMTIMEOUTS timeouts = kPortTimeouts;
  if (table.pfnSetPortTimeOuts) table.pfnSetPortTimeOuts(port, &timeouts, 0);
  std::u16string printerName = job.printerName, document = job.document, dataType = job.dataType;
  DOC_INFO_1W doc = {document.data(), nullptr, dataType.data()};
  if (!table.pfnStartDocPort(port, printerName.data(), job.id, 1, reinterpret_cast<LPBYTE>(&doc)))
    return {Outcome::Failed, GetLastError(), 0};
  Pass pass;
  WriteJob(table, port, job, pass);
  // What is known if this process dies while the port ends the document.
  if (pass.outcome == Outcome::Delivered)
    UpdateJobRecord(job.id, [](JobRecord& record) {
      record.status |= JOB_STATUS_COMPLETE;
      return DWORD{ERROR_SUCCESS};
    });
  if (!table.pfnEndDocPort(port) && pass.outcome == Outcome::Delivered) pass = {Outcome::Failed, GetLastError(), pass.sent};
  return pass;
}

std::u16string FailureText(const Pass& pass, uint64_t size) {
  return Utf8ToUtf16("not delivered (error " + std::to_string(pass.error) + ", " + std::to_string(pass.sent) +
                     " of " + std::to_string(size) + " bytes sent)");
}

// What the job becomes after one pass: printed (removed, or kept when its
// printer keeps printed jobs) when delivered, removed when deleted
// meanwhile, in error when not delivered; sent again on a restart, still
// held. Returns the settling's error, and sets again for a restart.
DWORD SettleJob(const JobRecord& sent, const Pass& pass, bool keepPrinted, bool& again) {
  again = false;
  return UpdateJobRecord(sent.id, [&](JobRecord& job) {
    job.status &= ~(JOB_STATUS_COMPLETE | JOB_STATUS_ERROR);
    job.statusText.clear();
    if (job.status & JOB_STATUS_RESTART) {
      job.status &= ~JOB_STATUS_RESTART;
      again = true;
      return DWORD{ERROR_SUCCESS};
    }
    job.status &= ~JOB_STATUS_PRINTING;
    if (pass.outcome == Outcome::Delivered) {
      job.status |= JOB_STATUS_PRINTED;
      if (!keepPrinted || (job.status & JOB_STATUS_DELETING)) job.status |= JOB_STATUS_DELETED;
    } else if (job.status & JOB_STATUS_DELETING) {
      job.status |= JOB_STATUS_DELETED;
      job.statusText = Utf8ToUtf16("deleted while it was being sent (" + std::to_string(pass.sent) + " of " +
                                   std::to_string(sent.size) + " bytes sent)");
    } else {
      job.status |= JOB_STATUS_ERROR;
      job.statusText = FailureText(pass, sent.size);
    }
    return DWORD{ERROR_SUCCESS};
  });
}

}  // namespace

DWORD ClaimForSending(DWORD jobId, ClaimPurpose purpose, ClaimedJob& claimed) {
  PrinterRecord printer;
  if (DWORD error = ReadJobRecord(jobId, claimed.job)) return error;
  if (DWORD error = ReadPrinterRecord(claimed.job.printerId, printer)) return error;
  // Jobs go through the language monitor the printer's driver names, if any.
  DriverRecord driver;
  std::u16string languageMonitor;
  if (FindDriverRecord(printer.driverName, driver) == ERROR_SUCCESS) languageMonitor = driver.monitorName;
  if (OpenMonitorPort(printer.portName, languageMonitor, printer.name, claimed.monitor, claimed.port) !=
      ERROR_SUCCESS)
    return ERROR_UNKNOWN_PORT;
  claimed.keepPrinted = (printer.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
  return ClaimJob(jobId, purpose, claimed.lock, claimed.job);
}

DWORD SendClaimedJob(ClaimedJob& claimed) {
  Pass pass;
  for (bool again = true; again;) {
    pass = SendToPort(*claimed.monitor, claimed.port, claimed.job);
    if (DWORD error = SettleJob(claimed.job, pass, claimed.keepPrinted, again)) return error;
  }
  claimed.lock.Release();
  if (pass.outcome == Outcome::Delivered) return ERROR_SUCCESS;
  JobRecord job;
  return ReadJobRecord(claimed.job.id, job) == ERROR_SUCCESS ? ERROR_NOT_READY : ERROR_PRINT_CANCELLED;
}

JobFate FateOfJob(DWORD jobId, std::string& detail) {
  detail.clear();
  JobRecord job;
  DWORD error = ReadJobRecord(jobId, job);
  if (error == ERROR_INVALID_PARAMETER) {
    JobOutcomeRecord outcome;
    if (ReadJobOutcome(jobId, outcome) != ERROR_SUCCESS) {
      detail = "it left its queue and what became of it is no longer known";
      return JobFate::Unknown;
    }
    detail = Utf16ToUtf8(outcome.text);
    if (outcome.outcome == JobOutcome::Printed) return JobFate::Printed;
    if (detail.empty())
      detail = outcome.outcome == JobOutcome::PrinterDeleted ? "its printer was deleted" : "it was deleted";
    return JobFate::Deleted;
  }
  if (error != ERROR_SUCCESS) {
    detail = "its state cannot be read (error " + std::to_string(error) + ")";
    return JobFate::Unknown;
  }
  if (job.status & JOB_STATUS_PRINTED) return JobFate::Printed;  // kept after printing
  if (job.status & JOB_STATUS_ERROR) {
    detail = Utf16ToUtf8(job.statusText);
    return JobFate::Failed;
  }
  PrinterRecord printer;
  ReadPrinterRecord(job.printerId, printer);
  std::string queue = "the queue of \"" + Utf16ToUtf8(printer.name) + "\"";
  if (job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING))
    detail = job.status & JOB_STATUS_SPOOLING ? "its program is still spooling it" : "the spooler is sending it";
  else if (job.status & JOB_STATUS_PAUSED)
    detail = "it is paused in " + queue;
  else if (printer.status & PRINTER_STATUS_PAUSED)
    detail = "it is held in " + queue + ", which is paused";
  else
    detail = "it waits in " + queue + ": no port monitor sends the jobs of port \"" + Utf16ToUtf8(printer.portName) +
             "\"";
  return JobFate::Waiting;
}

DWORD SetPrinterPaused(int64_t printerId, bool paused) {
  DWORD error = UpdatePrinterRecord(printerId, [&](PrinterRecord& printer) {
    printer.status = paused ? printer.status | PRINTER_STATUS_PAUSED : printer.status & ~PRINTER_STATUS_PAUSED;
    return DWORD{ERROR_SUCCESS};
  });
  // The jobs held meanwhile go now, in queue order, on the service's threads.
  if (error == ERROR_SUCCESS && !paused) NotifySpoolerService();
  return error;
}

}  // namespace platform::spooler
