// Whose identity a spooler thread works under. Threads start on the printer
// client's identity; RevertToPrinterSelf moves a thread to the spooler's own
// (which may change any job and printer), ImpersonatePrinterClient back.
#pragma once

namespace platform {

bool ThreadActsAsSpooler();

}  // namespace platform
