// A label job as a user describes it (pages of texts, images, bars and
// boxes, and the job options) and its printing through the application
// side of GDI onto a printer of the spooler store.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvprint {

// Positions and sizes in millimetres from the label's top left corner.
struct Item {
  enum class Kind { Text, Image, Bar, Box };
  Kind kind = Kind::Text;
  double x = 0, y = 0, width = 0, height = 0;
  std::u16string text;  // Text
  std::u16string font;  // Text: face name
  double size = 0;      // Text: character height, mm
  std::string file;     // Image: PNG file; a width or height of 0 keeps the aspect ratio
  int grey = -1;        // Box: fill, percent black (0-100); -1 the outline alone
};

struct Page {
  std::vector<Item> items;
};

// Every option left unset keeps what the printer's settings hold.
struct JobOptions {
  std::string label;                        // name or identifier of a label of the printer
  double labelWidth = 0, labelLength = 0;   // custom label size, mm (both or neither)
  std::optional<bool> landscape;
  std::optional<int> rotation;              // landscape pages turned by 90 or 270 degrees
  std::optional<int> copies;                // 1-9999
  std::optional<int> dither;                // pattern 0 none, 1 coarse, 2 fine, 3 line art
  bool halftone = false;                    // GDI halftoning instead of a dither pattern
  std::optional<int> shiftDown, shiftRight; // print-position adjustment, dots
};

struct LabelJob {
  std::u16string printer;
  JobOptions options;
  std::vector<Page> pages;
  std::u16string document = u"kvprint";
  int waitSeconds = 120;  // for the spooler to send the job, before kvprint says it goes on in the queue
};

// The job's DEVMODE: the printer's own, with the options set in the fields
// that hold them and merged by the printer's user-interface driver as an
// application's DEVMODE is. Empty with `error` set when an option does not
// fit the printer (unknown label, label too large or too small, copies out
// of range) or the driver cannot be asked.
std::vector<BYTE> JobDevmode(HANDLE printer, const std::u16string& printerName, const JobOptions& options,
                             std::string& error);

struct JobOutcome {
  bool printed = false;   // all of it reached the printer
  DWORD jobId = 0;
  std::string message;    // what went wrong, or where the job went
};

// Called before each page is drawn: page number from 1, and the page count.
using Progress = std::function<void(int page, int pages)>;

// Prints the job and waits (up to waitSeconds) while the spooler sends it;
// then tells its fate: printed, or why not (in error and kept in the queue,
// still going on in the queue, deleted).
JobOutcome PrintLabelJob(const LabelJob& job, const Progress& progress);

}  // namespace kvprint
