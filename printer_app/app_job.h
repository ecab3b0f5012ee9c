// A label job of the printer application: the job's options turned into the
// settings of a KV model, and the raster pages the server hands over turned
// into the printer stream through the page encoding the graphics driver
// uses, so that both send the same bytes for the same label.
#pragma once
#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "page_stream.h"
#include "settings/settings.h"

namespace kv::app {

// Media types a client names.
inline constexpr const char* kDirectThermal = "labels";
inline constexpr const char* kThermalTransfer = "labels-thermal-transfer";

// The vendor attribute of the issue mode and its values, in issue mode
// order; "cut" only for the models with a cutter, which also offer it as
// the finishing "trim".
inline constexpr const char* kIssueModeAttribute = "kv-issue-mode";
inline constexpr const char* kIssueModes[] = {"continuous", "peel", "rewinder", "cut"};

// Settings of the model for a job: the catalogue label whose size the
// media names (its own label when the job keeps its attributes, the custom
// label otherwise), a custom size within the model's limits, darkness,
// speed (within the issue mode's range), media type, sensing (tracking and
// top offset), issue mode and copies. False with a message for media of no
// label, sizes outside the model's limits and issue modes it lacks.
//
// A job on a user label prints that label as it is stored (size, sensing,
// speed, density, media type, issue mode); print-darkness still moves its
// density by points.
struct UserLabelChoice {
  int slot;
  LabelRecord label;
};
bool JobSettings(int model, const pappl_pr_options_t& options, SettingsImage& image, std::string& error,
                 const UserLabelChoice* userLabel = nullptr);

struct LabelJob {
  SettingsImage image;
  PAGE_GEOMETRY geometry;
  IMAGE_BLOCK_LAYOUT layout;
  std::vector<BYTE> page;  // the printable area, 1 bit per dot, 1 = white
  ULONG stride;
  ULONG rasterWidth;  // dots of each line the server hands over
  // The largest page taken: the server sizes pages in inches, so at a
  // model's dpi the label may come a few dots larger than its dots per mm
  // give; those dots are cropped.
  SIZE pageLimit;
  std::vector<BYTE> outputMemory;
  std::vector<BYTE> scratch;
  OUTPUT_BUFFER output;
  unsigned pages;
  // Lines of the current page the server hands over, and how many came:
  // the server gives every line of a whole page, so fewer means the
  // document ended within it.
  unsigned pageLines;
  unsigned linesSeen;
  // The server prints a document it rasterizes itself (an image) once per
  // copy, while the printer repeats each label by the end-of-page copy
  // count: of such a job only the first page is sent.
  bool copiesRepeated;
  // The printer did not answer whether it stopped (a device with no way
  // back): it is not asked again in this job.
  bool stopsUnasked;
};

// The KV model of a printer of the server: its driver data's extension.
int ModelOf(pappl_printer_t* printer);

bool StartLabelJob(LabelJob& job, int model, const pappl_pr_options_t& options, OUTPUT_SINK sink, PVOID sinkContext,
                   std::string& error, const UserLabelChoice* userLabel = nullptr);
// False with a message for a page that is not 1-bit black or larger than
// the label.
bool StartLabelPage(LabelJob& job, const pappl_pr_options_t& options, std::string& error);
// One raster line of the full page, 1 = black; the part on the printable
// area goes into the page.
void WriteLabelLine(LabelJob& job, unsigned y, const unsigned char* line);
// False with a message when the page lacks lines (a truncated document).
bool LabelPageComplete(const LabelJob& job, std::string& error);
// The page's spec record, image block and end of page; false when the
// device did not take them.
bool EndLabelPage(LabelJob& job);
// The last page's spec record, image block and end of page once more, for
// a printer that held it back while it was stopped.
bool ResendLabelPage(LabelJob& job);
// The end-of-job feed after at least one page; false when the device did
// not take it.
bool EndLabelJob(LabelJob& job);

}  // namespace kv::app
