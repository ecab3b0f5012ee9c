// The stop of a printer while it prints a job, and the person's answer.
#include "app_stop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "app_device.h"
#include "app_status.h"

namespace kv::app {
namespace {

struct Stop {
  int jobId = 0;
  std::string reason;
  bool resume = false;
};

std::mutex gLock;  // guards gStops
std::condition_variable gAnswered;
std::map<int, Stop> gStops;  // by printer id, while a job waits

// How often a waiting job looks at its printer again (a label left on the
// peel plate ends the wait by itself) and whether it was cancelled.
constexpr auto kLookAgain = std::chrono::seconds(1);

std::string ReasonText(pappl_preason_t reasons, int message) {
  const struct {
    pappl_preason_t reason;
    const char* text;
  } kTexts[] = {{PAPPL_PREASON_MEDIA_EMPTY, "out of labels"},
                {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "out of ribbon"},
                {PAPPL_PREASON_COVER_OPEN, "the head, cover or cutter unit is open"},
                {PAPPL_PREASON_MEDIA_JAM, "a label jam or no gap or mark found"},
                {PAPPL_PREASON_MEDIA_NEEDED, "the labels are not the job's size"},
                {PAPPL_PREASON_OFFLINE, "stopped at the printer's panel"}};
  for (const auto& text : kTexts)
    if (reasons & text.reason) return std::string(text.text) + " (message " + std::to_string(message) + ")";
  return message ? "message " + std::to_string(message) : "the label waits on the peel plate";
}

// Waits for the person's answer or the next look; true when they resumed.
bool WaitForAnswer(int printerId) {
  std::unique_lock lock(gLock);
  Stop& stop = gStops[printerId];
  gAnswered.wait_for(lock, kLookAgain, [&] { return stop.resume; });
  return std::exchange(stop.resume, false);
}

// Set when the program is told to end (SIGTERM, SIGINT). The server's
// library then waits for the active jobs (at most a minute) before it frees
// them, and tells no one: its own handler is chained behind ours.
std::atomic<bool> gEnding = false;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT};
void (*gLibraryHandlers[std::size(kEndingSignals)])(int) = {};

void OnTermination(int signal) {
  gEnding = true;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == signal && gLibraryHandlers[i]) gLibraryHandlers[i](signal);
}

// Runs once from the server's main loop, whose start installs the
// library's handlers.
bool ChainTermination(pappl_system_t*, void*) {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction current = {};
    sigaction(kEndingSignals[i], nullptr, &current);
    if (current.sa_handler == OnTermination || current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
      continue;
    gLibraryHandlers[i] = current.sa_handler;
    std::signal(kEndingSignals[i], OnTermination);
  }
  return false;
}

// A job no one waits for any more: cancelled, or the program is ending.
bool Abandoned(pappl_job_t* job) { return papplJobIsCanceled(job) || gEnding; }

void ShowStop(int printerId, pappl_job_t* job, const std::string& reason) {
  {
    std::lock_guard lock(gLock);
    Stop& stop = gStops[printerId];
    stop.jobId = papplJobGetID(job);
    stop.reason = reason;
  }
  papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "The printer stopped: %s. Resume or cancel the job on the printer's Maintenance page.",
                     reason.c_str());
}

void EndStop(int printerId, pappl_job_t* job) {
  {
    std::lock_guard lock(gLock);
    gStops.erase(printerId);
  }
  papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
  papplJobSetMessage(job, "Resumed after the printer's stop.");
}

}  // namespace

// Offsets in the "ERS" reply record.
constexpr size_t kLabelWaiting = 11, kLastHeld = 12;

PrinterStop AskPrinter(pappl_device_t* device, int model) {
  const std::vector<BYTE> request = StopRequest(model);
  std::vector<BYTE> reply(StopReplySize());
  reply.resize(Converse(device, request, reply));
  PrinterStop stop;
  stop.message = StopMessage(reply);
  stop.told = stop.message >= 0;
  const std::span<const BYTE> record = ReplyRecord(reply, kStopRecordSize);
  stop.labelWaiting = stop.told && record[kLabelWaiting] == '1';
  stop.lastHeld = stop.told && record[kLastHeld] == '1';
  return stop;
}

bool AwaitPrinter(pappl_job_t* job, pappl_device_t* device, int model, LabelJob& labelJob) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const int printerId = papplPrinterGetID(printer);
  if (labelJob.stopsUnasked) return true;
  PrinterStop now = AskPrinter(device, model);
  if (!now.told) {
    // Taken as printing, as the language monitor takes it; asked no more, as
    // every question would wait out the device's read limit.
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer does not tell whether it stopped; it is not asked again.");
    labelJob.stopsUnasked = true;
    return true;
  }
  bool stopped = false;
  for (;;) {
    // A printer that does not tell is taken as printing.
    const pappl_preason_t reasons = now.told ? StopReasons(model, now.message) : pappl_preason_t{PAPPL_PREASON_NONE};
    ShowStopReasons(printer, reasons);
    if (reasons == PAPPL_PREASON_NONE && !now.lastHeld) {
      if (stopped) EndStop(printerId, job);
      return true;
    }
    if (!stopped) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer stopped (message %d).", now.message);
    stopped = true;
    ShowStop(printerId, job, ReasonText(reasons, now.message));
    const bool held = now.lastHeld;
    if (reasons == PAPPL_PREASON_NONE) {
      // Running, but the label was held back for a peeled one not yet
      // taken: it goes again once that is taken.
      WaitForAnswer(printerId);
      if (Abandoned(job)) break;
      now = AskPrinter(device, model);
      if (!now.told || now.labelWaiting) continue;
    } else {
      bool resumed = false;
      while (!resumed && !Abandoned(job)) resumed = WaitForAnswer(printerId);
      if (!resumed) break;
      now = AskPrinter(device, model);
    }
    if (now.told && now.message == 0 && held) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The held label is sent again.");
      if (!ResendLabelPage(labelJob)) break;
      now = AskPrinter(device, model);
    }
  }
  std::lock_guard lock(gLock);
  gStops.erase(printerId);
  return false;
}

void WatchForTermination(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, 0, ChainTermination, nullptr);
}

StoppedJob StoppedJobOf(int printerId) {
  std::lock_guard lock(gLock);
  const auto found = gStops.find(printerId);
  if (found == gStops.end()) return {};
  return {found->second.jobId, found->second.reason};
}

bool ResumeStoppedJob(int printerId, int jobId) {
  std::lock_guard lock(gLock);
  const auto found = gStops.find(printerId);
  if (found == gStops.end() || found->second.jobId != jobId) return false;
  found->second.resume = true;
  gAnswered.notify_all();
  return true;
}

bool CancelStoppedJob(pappl_printer_t* printer, int jobId) {
  if (StoppedJobOf(papplPrinterGetID(printer)).jobId != jobId) return false;
  pappl_job_t* job = papplPrinterFindJob(printer, jobId);
  if (!job) return false;
  papplJobCancel(job);
  std::lock_guard lock(gLock);
  gAnswered.notify_all();
  return true;
}

}  // namespace kv::app
