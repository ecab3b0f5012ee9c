// Despooling: a completed job whose printer's port belongs to a port monitor
// is read from its spool file in chunks and handed to the monitor
// (StartDocPort, WritePort, EndDocPort) on the thread that completed it.
// Jobs of other ports ("FILE:" and the like) stay in the store.
#include <cstdio>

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

bool JobStopped(DWORD jobId) {
  JobRecord job;
  return ReadJobRecord(jobId, job) != ERROR_SUCCESS || (job.status & (JOB_STATUS_DELETING | JOB_STATUS_RESTART));
}

// Hands the whole spool file to WritePort, taking partial writes as a spooler
// does; Failed when the port refuses a write.
Outcome WriteJob(const MONITOR2& table, HANDLE port, const JobRecord& job) {
  FILE* file = std::fopen(job.spoolFile.c_str(), "rb");
  if (!file) return Outcome::Failed;
  std::vector<BYTE> chunk(kChunkBytes);
  Outcome outcome = Outcome::Delivered;
  for (int round = 1; outcome == Outcome::Delivered; ++round) {
    size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    for (size_t done = 0; done < got && outcome == Outcome::Delivered;) {
      DWORD written = 0;
      if (!table.pfnWritePort(port, chunk.data() + done, static_cast<DWORD>(got - done), &written) || written == 0)
        outcome = Outcome::Failed;
      done += written;
    }
    if (outcome == Outcome::Delivered && round % kChunksPerStateCheck == 0 && JobStopped(job.id))
      outcome = Outcome::Stopped;
  }
  std::fclose(file);
  return outcome;
}

Outcome SendToPort(LoadedMonitor& monitor, HANDLE port, const JobRecord& job) {
  const MONITOR2& table = *monitor.table;
  COMMTIMEOUTS timeouts = kPortTimeouts;
  if (table.pfnSetPortTimeOuts) table.pfnSetPortTimeOuts(port, &timeouts, 0);
  std::u16string printerName = job.printerName, document = job.document, dataType = job.dataType;
  DOC_INFO_1W doc = {document.data(), nullptr, dataType.data()};
  if (!table.pfnStartDocPort(port, printerName.data(), job.id, 1, reinterpret_cast<LPBYTE>(&doc)))
    return Outcome::Failed;
  Outcome outcome = WriteJob(table, port, job);
  // The port says at the end whether the printer took the whole job.
  if (!table.pfnEndDocPort(port) && outcome == Outcome::Delivered) outcome = Outcome::Failed;
  return outcome;
}

// What the job becomes after one pass: removed when delivered (or kept as
// printed when its printer keeps printed jobs), in error when not delivered,
// removed when deleted meanwhile. Returns true when it is to be sent again.
bool SettleJob(DWORD jobId, Outcome outcome, bool keepPrinted, DWORD error) {
  bool again = false;
  UpdateJobRecord(jobId, [&](JobRecord& job) {
    job.status &= ~(JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE);
    job.statusText.clear();
    if (job.status & JOB_STATUS_DELETING) {
      job.status |= JOB_STATUS_DELETED;
    } else if (job.status & JOB_STATUS_RESTART) {
      job.status &= ~(JOB_STATUS_RESTART | JOB_STATUS_ERROR);
      again = true;
    } else if (outcome == Outcome::Delivered) {
      job.status &= ~JOB_STATUS_ERROR;
      job.status |= keepPrinted ? JOB_STATUS_PRINTED : JOB_STATUS_DELETED;
    } else {
      job.status |= JOB_STATUS_ERROR;
      job.statusText = Utf8ToUtf16("not delivered (error " + std::to_string(error) + ")");
    }
    return ERROR_SUCCESS;
  });
  return again;
}

}  // namespace

void DespoolJob(DWORD jobId) {
  for (bool again = true; again;) {
    JobRecord job;
    PrinterRecord printer;
    if (ReadJobRecord(jobId, job) != ERROR_SUCCESS || ReadPrinterRecord(job.printerId, printer) != ERROR_SUCCESS ||
        (job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_DELETING | JOB_STATUS_PAUSED)))
      return;
    // Jobs go through the language monitor the printer's driver names, if any.
    DriverRecord driver;
    std::u16string languageMonitor;
    if (FindDriverRecord(printer.driverName, driver) == ERROR_SUCCESS) languageMonitor = driver.monitorName;
    LoadedMonitor* monitor = nullptr;
    HANDLE port = nullptr;
    if (OpenMonitorPort(printer.portName, languageMonitor, printer.name, monitor, port) != ERROR_SUCCESS)
      return;  // kept in the store
    UpdateJobRecord(jobId, [](JobRecord& record) {
      record.status = (record.status | JOB_STATUS_PRINTING) & ~(JOB_STATUS_ERROR | JOB_STATUS_PRINTED);
      return ERROR_SUCCESS;
    });
    Outcome outcome = SendToPort(*monitor, port, job);
    DWORD error = outcome == Outcome::Failed ? GetLastError() : ERROR_SUCCESS;
    again = SettleJob(jobId, outcome, (printer.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0, error);
  }
}

DWORD RetryJob(DWORD jobId) {
  JobRecord job;
  if (DWORD error = ReadJobRecord(jobId, job)) return error;
  if (job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) return ERROR_INVALID_PRINTER_STATE;
  UpdateJobRecord(jobId, [](JobRecord& record) {
    record.status &= ~(JOB_STATUS_ERROR | JOB_STATUS_RESTART | JOB_STATUS_PRINTED);
    return ERROR_SUCCESS;
  });
  DespoolJob(jobId);
  return ReadJobRecord(jobId, job) == ERROR_SUCCESS && (job.status & JOB_STATUS_ERROR) ? ERROR_NOT_READY
                                                                                       : ERROR_SUCCESS;
}

}  // namespace platform::spooler
