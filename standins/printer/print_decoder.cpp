/*
 * Interprets frames that have already been split into records. A PRS opens a page and decodes its
 * spec fields, a DTI turns the raster block into an upright label picture, and an EOP closes the
 * page with its copy count. An FES counts a feed, and a CTS counts a cut. JobState carries the
 * open page from one call to the next. The printer counters in PrinterState move only for pages
 * that are actually printed, and finish_job reports a page left open when the stream ends.
 */
#include "print_decoder.h"

#include <algorithm>

#include "decimal.h"
#include "line_decoder.h"
#include "spec_layouts.h"

namespace kvprinter {
namespace {

// Bytes at the start of a DTI record that come before its first raster line.
constexpr std::size_t kRasterHeader = 12;
// The largest nine-digit value; the head and body distance counters stop there instead of growing
// further.
constexpr long long kLargestDistance = 999999999;

// The error names the command it got and what the job needed at that point.
StreamError order_error(const Frame& frame, std::string expected) {
  return {frame.offset, frame.command() + " record", std::move(expected), frame.command()};
}

// Label length and gap pass under the head for every label fed.
void count_feed(PrinterState& state, const ModelInfo& model, const SpecRecord& spec, long long labels) {
  // Label length and gap are in dots, and dividing by dots per mm gives millimetres. On the
  // KV-5200T (12 dots/mm), three labels of 600 plus 36 dots give 3 * 636 / 12 = 159 mm.
  // Multiplying before dividing stops fractions of a millimetre being lost for each label.
  const long long mm = labels * (spec.value("labelLength") + spec.value("gap")) / model.dotsPerMm;
  state.headDistanceMm = std::min(state.headDistanceMm + mm, kLargestDistance);
  state.bodyDistanceMm = std::min(state.bodyDistanceMm + mm, kLargestDistance);
}

JsonObject field_object(const SpecRecord& spec) {
  JsonObject fields;
  for (const auto& [name, value] : spec.fields) fields.number(name, value);
  return fields;
}

std::optional<StreamError> decode_raster(const Frame& frame, const ModelInfo& model, JobState& job, Output& output,
                                         JsonObject& line) {
  const std::size_t lineSize = model.rasterLineSize();
  const std::size_t bytes = model.headWidthBytes();
  // Each line is two bytes plus the head's bytes: 82 on the KV-730Ne. A 12 + 82 * 100 = 8212 byte
  // record gives 100 lines, and a trailing partial line is dropped by the division.
  const std::size_t lines = (frame.record.size() - kRasterHeader) / lineSize;

  // The first line sent is the label's bottom (it leaves the printer first);
  // the picture shows the label upright, so the last line is its top row.
  const int labelWidth = job.page.value("labelWidth");
  DotImage image;
  // A labelWidth from 1 to the head width crops the picture, and anything else uses the full head.
  // The stride stays the full head's bytes in either case.
  image.width = labelWidth > 0 && labelWidth <= model.headWidthDots ? labelWidth : model.headWidthDots;
  image.height = static_cast<int>(lines);
  image.stride = bytes;
  image.bits.resize(lines * bytes);
  for (std::size_t i = 0; i < lines; ++i) {
    // The two bytes in front of each line's dot data are skipped.
    const std::uint8_t* transmitted = frame.record.data() + kRasterHeader + i * lineSize + 2;
    // Transmitted line i goes to row lines - 1 - i, so with 100 lines the first line sent becomes
    // row 99.
    decode_line({transmitted, bytes}, {image.bits.data() + (lines - 1 - i) * bytes, bytes});
  }
  // Counts printed dots to the right of the label width; when the width is the full head, this
  // loop does nothing.
  long long outside = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = image.width; x < model.headWidthDots; ++x) outside += image.dot(x, y);

  std::string error;
  // A held page or an empty block writes no file, and job.png stays the empty name it was given
  // when the PRS reset the job.
  if (lines > 0 && !job.pageHeld) {
    job.png = output.save_label(image, error);
    if (job.png.empty()) return StreamError{frame.offset, "DTI record", "a picture written", error};
  }
  // Set even when the page is held, so a second DTI in the same page is still refused.
  job.pageImaged = true;
  line.number("lines", static_cast<long long>(lines))
      .number("width", image.width)
      .number("height", image.height)
      .number("dotsOutsideLabel", outside)
      .text("png", job.png);

  // The line count is checked only after the picture is saved and logged, so a mismatched page
  // still leaves its PNG behind.
  const int announced = job.page.value("totalLines");
  if (static_cast<long long>(lines) != announced)
    return StreamError{frame.offset, "DTI record",
                       std::to_string(announced) + " raster lines, the totalLines of the page's PRS",
                       std::to_string(lines) + " lines"};
  return std::nullopt;
}

}  // namespace

// A linear search through the fields in layout order; a missing name gives 0, which callers treat
// as absent.
int SpecRecord::value(std::string_view name) const {
  for (const auto& [field, value] : fields)
    if (field == name) return value;
  return 0;
}

std::optional<StreamError> decode_spec_record(std::span<const std::uint8_t> record, const ModelInfo& model,
                                              std::size_t frameOffset, SpecRecord& spec) {
  // Cleared first, so fields from an earlier record never mix into this one.
  spec.fields.clear();
  // The command sits at record bytes 5 to 7, right after the five-character prefix.
  const std::string command(record.begin() + 5, record.begin() + 8);
  if (record.size() != model.specRecordSize)
    return StreamError{frameOffset, command + " record", std::to_string(model.specRecordSize) + " bytes",
                       std::to_string(record.size()) + " bytes"};
  // Offsets in errors count from the frame's STX, as the stream does.
  const std::size_t base = frameOffset + 1;
  for (const SpecField& field : spec_layout(model.model)) {
    const auto text = record.subspan(field.offset, field.width);
    const std::string in = command + " field " + std::string(field.name);
    const std::string found = "\"" + printable(text) + "\"";
    if (field.kind == FieldKind::Constant) {
      // Constants are compared as text after zero-padding to the field width, so a constant of 1
      // in a four-wide field must read "0001".
      const std::string expected = format_decimal(field.constant, field.width);
      if (printable(text) != expected)
        return StreamError{base + field.offset, command + " constant at record offset " + std::to_string(field.offset),
                           "\"" + expected + "\"", found};
      continue;
    }
    const bool isSigned = field.kind == FieldKind::Signed;
    const std::optional<int> value = parse_decimal(text, isSigned);
    if (!value)
      return StreamError{base + field.offset, in,
                         std::to_string(field.width) + " zero-padded decimal digits" +
                             (isSigned ? " (a 16-bit value, '-' first when negative)" : " (an unsigned 16-bit value)"),
                         found};
    // The spec record must describe this model's own head, not just any valid number.
    if (field.name == "headWidth" && *value != model.headWidthDots)
      return StreamError{base + field.offset, in,
                         "the head width of the " + std::string(model.name) + ", " +
                             format_decimal(model.headWidthDots, field.width),
                         found};
    // Only non-constant fields are kept, in table order, which is also the order they are logged
    // in.
    spec.fields.emplace_back(field.name, *value);
  }
  return std::nullopt;
}

std::optional<StreamError> decode_print_frame(const Frame& frame, const ModelInfo& model, JobState& job,
                                              PrinterState& state, Output& output, JsonObject& line) {
  const std::string command = frame.command();
  if (command == "PRS" || command == "FES") {
    // A second spec record inside an open page is out of order.
    if (job.pageOpen) return order_error(frame, "EOP to end the page begun at offset " + std::to_string(job.pageOffset));
    SpecRecord spec;
    if (auto error = decode_spec_record(frame.record, model, frame.offset, spec)) return error;
    line.object("fields", field_object(spec));
    // FES feeds one label and opens no page.
    if (command == "FES") {
      count_feed(state, model, spec, 1);
    } else {
      // A stopped printer, or one whose peeled label is still there, holds
      // the page back; so does an empty roll, which stops it.
      if (state.labelsLeft == 0 && state.condition.empty()) state.condition = "labelsOut";
      const bool held = !state.condition.empty() || state.labelWaiting;
      // The whole job is replaced: the page is open and not yet imaged, its offset and spec are
      // stored, and its picture name is empty. Only the labels count carries over, and held is
      // fixed here for the entire page.
      job = JobState{true, false, frame.offset, std::move(spec), {}, job.labels, held};
    }
    return std::nullopt;
  }
  if (command == "DTI") {
    if (!job.pageOpen) return order_error(frame, "PRS to begin a page before its image block");
    if (job.pageImaged) return order_error(frame, "EOP after the page's image block");
    return decode_raster(frame, model, job, output, line);
  }
  if (command == "EOP") {
    if (!job.pageOpen) return order_error(frame, "PRS to begin a page before EOP");
    // Copies are the four digits at record bytes 8 to 11. The error offset adds 9 because the
    // record starts one byte after the STX.
    const std::optional<int> copies = parse_decimal(std::span(frame.record).subspan(8, 4), false);
    if (!copies)
      return StreamError{frame.offset + 9, "EOP field copies", "4 zero-padded decimal digits",
                         "\"" + printable(std::span(frame.record).subspan(8, 4)) + "\""};
    line.number("copies", *copies).text("png", job.png).flag("printed", !job.pageHeld);
    job.pageOpen = false;
    // Recorded before the held return, so a held page also updates lastPageHeld.
    state.lastPageHeld = job.pageHeld;
    if (job.pageHeld) return std::nullopt;
    // Copies multiply the distance fed, but job.labels and pagesPrinted count the page once.
    count_feed(state, model, job.page, *copies);
    ++job.labels;
    ++state.pagesPrinted;
    // A negative labelsLeft means endless and is left alone. With 5 left and 8 copies it drops to
    // 0, and the next PRS then stops the printer with labelsOut.
    if (state.labelsLeft > 0) state.labelsLeft = std::max(0LL, state.labelsLeft - *copies);
    // A non-zero peel field leaves the label waiting, which holds the following pages until "take"
    // or "labelWaiting=false" clears it.
    state.labelWaiting = job.page.value("peel") != 0;
    return std::nullopt;
  }
  // "CTS", the only other command the parser lets through.
  if (job.pageOpen) return order_error(frame, "EOP to end the page begun at offset " + std::to_string(job.pageOffset));
  // The cut counter stops at eight nines.
  state.cutCount = std::min(state.cutCount + 1, 99999999LL);
  return std::nullopt;
}

std::optional<StreamError> finish_job(const JobState& job, std::size_t offset) {
  // A job that ends between pages is complete, even when it printed nothing.
  if (!job.pageOpen) return std::nullopt;
  return StreamError{offset, "end of the job", "EOP to end the page begun at offset " + std::to_string(job.pageOffset),
                     "the end of the stream"};
}

}  // namespace kvprinter
