// The meaning of the print records: spec records field by field, the image
// block as a label picture, the end-of-page copies, feed and cut; and the
// order the records of a job must come in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame_parser.h"
#include "json.h"
#include "models.h"
#include "output.h"
#include "printer_state.h"

namespace kvprinter {

struct SpecRecord {
  std::vector<std::pair<std::string_view, int>> fields;  // named fields, constants left out
  int value(std::string_view name) const;                // 0 when the model has no such field
};

// Every field of a "PRS" or "FES" record (header included) decoded; an
// error names the first field that is not what its table says.
std::optional<StreamError> decode_spec_record(std::span<const std::uint8_t> record, const ModelInfo& model,
                                              std::size_t frameOffset, SpecRecord& spec);

// The job so far, as one stream (connection, LPR data file or saved job)
// brings it.
struct JobState {
  bool pageOpen = false;        // "PRS" received, "EOP" not yet
  bool pageImaged = false;      // the open page has had its "DTI"
  std::size_t pageOffset = 0;   // stream offset of the open page's "PRS"
  SpecRecord page;              // the open page's spec record
  std::string png;              // the open page's picture
  int labels = 0;               // pages printed, ended by "EOP"
  bool pageHeld = false;        // the open page is not printed: the printer is stopped
};

// Decodes one print frame in the order of the job, writes its picture, and
// adds what it found to `line` (the frame's log line). The printer's
// counters move with what it printed, fed and cut.
std::optional<StreamError> decode_print_frame(const Frame& frame, const ModelInfo& model, JobState& job,
                                              PrinterState& state, Output& output, JsonObject& line);

// The stream has ended at `offset`: a page still open is an error.
std::optional<StreamError> finish_job(const JobState& job, std::size_t offset);

}  // namespace kvprinter
