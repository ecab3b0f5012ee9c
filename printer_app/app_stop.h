// A job stopped by its printer: after each label the printer is asked
// whether it stopped ("ERS", as the language monitor asks between labels).
// A stop shows among the printer's state reasons and the job's, and the job
// waits, its last label held back by the printer, until a person resumes it
// on the printer's page (the label is sent again) or cancels it.
//
// Lock: one mutex guards the stop of every printer; it is never held while
// calling the server's library or the device.
#pragma once
#include <pappl/pappl.h>

#include <string>

#include "app_job.h"

namespace kv::app {

// Makes waiting jobs give up when the program is told to end, so that the
// server does not free them under the wait.
void WatchForTermination(pappl_system_t* system);
// The printer's answer to "ERS".
struct PrinterStop {
  bool told = false;  // false: the printer gave no reply
  int message = 0;    // 0 running
  bool labelWaiting = false;  // a peeled label not yet taken
  bool lastHeld = false;      // the last label was not printed
};
PrinterStop AskPrinter(pappl_device_t* device, int model);

// Asks the printer after a label and waits out a stop; false when the job
// was cancelled meanwhile or the label could not be sent again.
bool AwaitPrinter(pappl_job_t* job, pappl_device_t* device, int model, LabelJob& labelJob);

// The job of a printer that waits at a stop, or 0; with the reason shown.
struct StoppedJob {
  int jobId = 0;
  std::string reason;
};
StoppedJob StoppedJobOf(int printerId);
// The person's answers: go on with the job, or cancel it (the printer gets
// nothing more of it); false when that job does not wait.
bool ResumeStoppedJob(int printerId, int jobId);
bool CancelStoppedJob(pappl_printer_t* printer, int jobId);

}  // namespace kv::app
