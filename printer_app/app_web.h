// The printer application's own pages of a printer, beside the library's:
// "Labels" (the user labels, added, edited and deleted by a person and
// offered to clients as media) and "Maintenance" (a job waiting at a stop of
// the printer, resumed or cancelled; the maintenance requests).
//
// Lock: one mutex guards the user labels of every printer and the media
// names handed to the server; it is never held while calling the server's
// library.
#pragma once
#include <pappl/pappl.h>

#include <string>

#include "app_job.h"

namespace kv::app {

// The folder of the printers' label files.
void SetLabelsFolder(const std::string& folder);
// The server's printer-created callback: the printer's labels are loaded,
// its pages added and its media offered.
void PrinterCreated(pappl_printer_t* printer, void* data);
// The server's event callback: a deleted printer's labels go with it.
void PrinterEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
                  void* data);
// The user label a job's media names, if any.
bool UserLabelOfMedia(pappl_printer_t* printer, const char* mediaName, UserLabelChoice& choice);

}  // namespace kv::app
