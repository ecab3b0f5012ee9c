// The label job: settings from the job's options, and its pages encoded.
#include "app_job.h"

#include <algorithm>
#include <cstring>

#include "labels/label_rules.h"

namespace kv::app {
namespace {

// The server gives sizes in hundredths of a millimetre, the settings keep
// tenths.
LONG Tenths(int hundredths) { return static_cast<LONG>((hundredths + 5) / 10); }

// Speeds are given in hundredths of a millimetre per second; peeling slows
// the fastest.
LONG SpeedOf(int model, const pappl_pr_options_t& options, LONG issueMode, LONG fallback) {
  // The speed range depends on the issue mode already chosen, so IssueModeOf must run first.
  // print-speed is in hundredths of mm/s, so 15000 gives 150 before clamping. Zero or less takes
  // the fallback, which is clamped too.
  const ui::ValueRange range = ui::FieldRange(ui::kLabelFieldTables[model], model, ui::kSpeed, issueMode);
  return range.Clamp(options.print_speed > 0 ? options.print_speed / 100 : fallback);
}

// The issue mode the job asks for: the vendor attribute, else cut for
// finishings "trim", else continuous. False with a message for a mode the
// model lacks or a request that names two.
bool IssueModeOf(int model, const pappl_pr_options_t& options, LONG& mode, std::string& error) {
  // True when the job asked for trim, whether or not the vendor attribute is also given.
  const bool trim = options.finishings & PAPPL_FINISHINGS_TRIM;
  const char* name = cupsGetOption(kIssueModeAttribute, options.num_vendor, options.vendor);
  // Without the vendor attribute, trim asks for the cut mode's name and anything else asks for the
  // first name, continuous.
  if (!name) name = trim ? kIssueModes[ui::kIssueCut] : kIssueModes[0];
  // Only the first IssueModeCount(model) names are searched. A name past them, or an unknown one,
  // leaves mode equal to that count.
  for (mode = 0; mode < ui::IssueModeCount(model); ++mode)
    if (std::strcmp(name, kIssueModes[mode]) == 0) break;
  // An unknown name is reported first. After that, trim conflicts only with a named mode other
  // than cut.
  if (mode == ui::IssueModeCount(model))
    error = "Unsupported " + std::string(kIssueModeAttribute) + " \"" + name + "\" for this model.";
  else if (trim && mode != ui::kIssueCut)
    error = "Finishings \"trim\" cut the labels; " + std::string(kIssueModeAttribute) + " \"" + name +
            "\" does not.";
  else
    return true;
  return false;
}

// The printer's configured darkness is the label density in percent; a
// job's print-darkness moves it by as many points.
LONG DensityOf(int model, const pappl_pr_options_t& options, LONG fallback) {
  // With no configured darkness and no job adjustment, the fallback is returned unclamped.
  if (options.darkness_configured <= 0 && options.print_darkness == 0) return fallback;
  const ui::FieldLimits& limits = ui::kLabelFieldTables[model][ui::kDensity];
  LONG base = options.darkness_configured > 0 ? options.darkness_configured : fallback;
  // For example, configured 60 and print-darkness -10 give 50, then clamped to the density field's
  // limits.
  return std::clamp<LONG>(base + options.print_darkness, limits.minimum, limits.maximum);
}

// Media tracking and top offset name the label's sensing: gap (the top
// offset is the gap), black mark, or continuous paper with the sensor off.
// A job that gives no tracking keeps the label's.
void SetSensing(const pappl_media_col_t& media, LabelRecord& label) {
  // Any other tracking value leaves all three sensing fields as the label had them.
  switch (media.tracking) {
    case PAPPL_MEDIA_TRACKING_GAP:
    case PAPPL_MEDIA_TRACKING_MARK:
      // Mark sets sensor type 1 and gap sets 0. Both turn detection on.
      label.sensorType = media.tracking == PAPPL_MEDIA_TRACKING_MARK ? 1 : 0;
      label.sensorDetect = 1;
      // Tenths rounds half up: a top offset of 305 hundredths becomes 31 tenths.
      label.gap = Tenths(media.top_offset);
      break;
    case PAPPL_MEDIA_TRACKING_CONTINUOUS:
      // Continuous turns detection off but keeps the label's sensor type.
      label.sensorDetect = 0;
      label.gap = Tenths(media.top_offset);
      break;
    default: break;
  }
}

// Only the three fields SetSensing writes are compared.
bool SameSensing(const LabelRecord& a, const LabelRecord& b) {
  return a.sensorType == b.sensorType && a.sensorDetect == b.sensorDetect && a.gap == b.gap;
}

}  // namespace

bool JobSettings(int model, const pappl_pr_options_t& options, SettingsImage& image, std::string& error,
                 const UserLabelChoice* userLabel) {
  // The model indexes kModels and the field tables below, so it is checked before any lookup.
  if (model < 0 || model >= kModelCount) {
    error = "Unknown printer model.";
    return false;
  }
  // Starts each job from the model's defaults, so nothing carries over from an earlier job in the
  // same image.
  BuildModelDefaultSettings(image, model, u"");
  // A copies value of 0 or less becomes 1.
  image.devmode.copies = std::clamp<LONG>(options.copies, 1, MaxCopies());
  // A user label takes no size, speed, sensing or issue mode from the job. Only print-darkness is
  // applied, as a clamped offset to its stored density.
  if (userLabel) {
    LabelRecord& label = image.device.userLabels[userLabel->slot];
    label = userLabel->label;
    // User label ids follow the custom id and the catalogue's labels, one per slot.
    label.labelId = kCustomLabelId + CatalogueCount(image) + userLabel->slot;
    const ui::FieldLimits& limits = ui::kLabelFieldTables[model][ui::kDensity];
    label.density = std::clamp<LONG>(label.density + options.print_darkness, limits.minimum, limits.maximum);
    image.devmode.labelId = label.labelId;
    image.devmode.mediaType = label.labelType;
    return true;
  }
  const ModelInfo& info = kModels[model];
  const LabelRecord builtIn = BuiltInLabelAttributes(info);
  // Starting from the default custom label keeps any fields this function does not set.
  LabelRecord wanted = image.devmode.customLabel;
  wanted.width = Tenths(options.media.size_width);
  wanted.length = Tenths(options.media.size_length);
  if (!IssueModeOf(model, options, wanted.issueMode, error)) return false;
  wanted.speed = SpeedOf(model, options, wanted.issueMode, builtIn.speed);
  wanted.density = DensityOf(model, options, builtIn.density);
  // Any media type other than the thermal-transfer name counts as direct thermal (0).
  wanted.labelType = std::strcmp(options.media.type, kThermalTransfer) == 0 ? 1 : 0;
  SetSensing(options.media, wanted);

  LONG labelId = kCustomLabelId;
  // A catalogue label is chosen only when its size matches and every job attribute equals the
  // built-in attributes. Without a break, the last matching entry wins.
  for (int i = 0; i < kCustomCatalogueIndex; ++i) {
    const CatalogueEntry& entry = info.labels[i];
    if (entry.width == wanted.width && entry.length == wanted.length && wanted.speed == builtIn.speed &&
        wanted.density == builtIn.density && wanted.labelType == builtIn.labelType && SameSensing(wanted, builtIn) &&
        wanted.issueMode == builtIn.issueMode)
      labelId = entry.labelId;
  }
  // Only a custom label is checked against the size limits; a catalogue size already fits the
  // model.
  if (labelId == kCustomLabelId) {
    const SizeLimits limits = CustomSizeLimits(image);
    if (wanted.width < limits.minWidth || wanted.width > limits.maxWidth || wanted.length < limits.minLength ||
        wanted.length > limits.maxLength) {
      error = "Unsupported media \"" + std::string(options.media.size_name) + "\": no label of this size.";
      return false;
    }
    // After a catalogue match the custom label stays at its default.
    image.devmode.customLabel = wanted;  // the custom label with the job's attributes
  }
  image.devmode.labelId = labelId;
  image.devmode.mediaType = wanted.labelType;
  return true;
}

int ModelOf(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  // The extension pointer carries the model number itself, not an address.
  return static_cast<int>(reinterpret_cast<intptr_t>(data.extension));
}

bool StartLabelJob(LabelJob& job, int model, const pappl_pr_options_t& options, OUTPUT_SINK sink, PVOID sinkContext,
                   std::string& error, const UserLabelChoice* userLabel) {
  // On failure the job's buffers are left untouched.
  if (!JobSettings(model, options, job.image, error, userLabel)) return false;
  job.geometry = PageGeometryOf(job.image, PAGE_PORTRAIT);
  ImageBlockLayoutOf(job.image, &job.layout);
  const LabelSize size = LabelSizeAt(job.image, LabelIndexOf(job.image, job.image.devmode.labelId));
  // Tenths of a mm to dots at the model's dpi, truncated. For example, 1000 tenths at 203 dpi
  // gives 203000 / 254 = 799 dots.
  const auto serverDots = [dpi = kModels[model].dpi](LONG tenthsOfMm) { return tenthsOfMm * dpi / 254; };
  job.pageLimit = {std::max(job.geometry.pageDots.cx, serverDots(size.width)),
                   std::max(job.geometry.pageDots.cy, serverDots(size.length))};
  // Rows are padded to whole 32-bit words. For example, 800 dots gives (800 + 31) / 32 = 25 words,
  // so 100 bytes.
  job.stride = (static_cast<ULONG>(job.geometry.printableDots.cx) + 31) / 32 * 4;
  // 0xFF is white, so untouched parts of the page print blank.
  job.page.assign(static_cast<size_t>(job.stride) * static_cast<ULONG>(job.geometry.printableDots.cy), 0xFF);
  job.outputMemory.assign(OUTPUT_BUFFER_SIZE, 0);
  job.scratch.assign(RASTER_SCRATCH_SIZE, 0);
  // The output buffer points into outputMemory, so that vector must not be reassigned while the
  // job runs.
  job.output = {job.outputMemory.data(), 0, sink, sinkContext, FALSE, FALSE, ERROR_SUCCESS};
  job.pages = 0;
  job.pageLines = job.linesSeen = 0;
  job.copiesRepeated = false;
  job.stopsUnasked = false;
  return true;
}

namespace {

std::string PageTooLarge(const LabelJob& job, unsigned width, unsigned height) {
  return "The page (" + std::to_string(width) + "x" + std::to_string(height) + " dots) is larger than the label (" +
         std::to_string(job.geometry.pageDots.cx) + "x" + std::to_string(job.geometry.pageDots.cy) + " dots).";
}

}  // namespace

bool StartLabelPage(LabelJob& job, const pappl_pr_options_t& options, std::string& error) {
  const auto& header = options.header;
  if (header.cupsBitsPerPixel != 1 || header.cupsBitsPerColor != 1) {
    error = "Only 1-bit black raster pages can be printed.";
    return false;
  }
  // The check is against pageLimit, which allows the few extra dots of an inch-sized page. The
  // message still shows the label's own dots.
  if (header.cupsWidth > static_cast<unsigned>(job.pageLimit.cx) ||
      header.cupsHeight > static_cast<unsigned>(job.pageLimit.cy)) {
    error = PageTooLarge(job, header.cupsWidth, header.cupsHeight);
    return false;
  }
  job.rasterWidth = header.cupsWidth;
  job.pageLines = header.cupsHeight;
  job.linesSeen = 0;
  // Each page starts white, because WriteLabelLine only clears bits for black dots.
  std::fill(job.page.begin(), job.page.end(), BYTE{0xFF});
  return true;
}

// The line covers the full label; the page holds the printable area, which
// starts at the margins' offset.
void WriteLabelLine(LabelJob& job, unsigned y, const unsigned char* line) {
  // The highest line number plus one, so a skipped line is not noticed if a later one arrives.
  job.linesSeen = std::max(job.linesSeen, y + 1);
  // Lines above the top offset, or past the printable height, are counted but not stored.
  const LONG row = static_cast<LONG>(y) - job.geometry.offsetDots.y;
  if (row < 0 || row >= job.geometry.printableDots.cy) return;
  BYTE* out = job.page.data() + static_cast<size_t>(row) * job.stride;
  const ULONG left = static_cast<ULONG>(job.geometry.offsetDots.x);
  const ULONG width = static_cast<ULONG>(job.geometry.printableDots.cx);
  // The copy is limited to what the raster line holds. For example, left 12, width 800 and raster
  // 808 give min(800, 796) = 796 dots.
  const ULONG dots = left < job.rasterWidth ? std::min(width, job.rasterWidth - left) : 0;
  // Whole bytes of the page row from two source bytes each (the printable
  // area need not start on a byte of the line); the last few dots one by one.
  const unsigned char* source = line + left / 8;
  const unsigned shift = left % 8;
  const ULONG wholeBytes = dots / 8;
  if (shift == 0) {
    // Inverted because the source uses 1 for black and the page uses 1 for white.
    for (ULONG i = 0; i < wholeBytes; ++i) out[i] = static_cast<BYTE>(~source[i]);
  } else {
    // Each page byte takes the low 8 − shift bits of one source byte and the high shift bits of
    // the next.
    for (ULONG i = 0; i < wholeBytes; ++i)
      out[i] = static_cast<BYTE>(~((source[i] << shift) | (source[i + 1] >> (8 - shift))));
  }
  // The remaining dots after the last whole byte. For 796 dots these are 792 to 795; black ones
  // clear their bit in the white row.
  for (ULONG x = wholeBytes * 8; x < dots; ++x) {
    const ULONG at = left + x;
    if (line[at / 8] & (0x80 >> (at % 8))) out[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
  }
}

bool LabelPageComplete(const LabelJob& job, std::string& error) {
  if (job.linesSeen >= job.pageLines) return true;
  // pages counts finished pages, so the current one is pages + 1.
  error = "The document ends within page " + std::to_string(job.pages + 1) + " (" + std::to_string(job.linesSeen) +
          " of " + std::to_string(job.pageLines) + " lines).";
  return false;
}

bool EndLabelPage(LabelJob& job) {
  // Pages after the first are dropped but still count as success.
  if (job.copiesRepeated && job.pages > 0) return true;
  // Counted before sending, so a page the device refused still counts and the job-end feed is
  // written.
  ++job.pages;
  return ResendLabelPage(job);
}

bool ResendLabelPage(LabelJob& job) {
  // The order is spec record, image block, end of page. The result comes only from the flush.
  WriteSpecRecord(&job.output, job.image, SpecCommand::PRS);
  PAGE_IMAGE page = {job.page.data(), static_cast<LONG>(job.stride), static_cast<ULONG>(job.geometry.printableDots.cx),
                     static_cast<ULONG>(job.geometry.printableDots.cy), PAGE_PORTRAIT};
  WriteImageBlock(&job.output, &job.layout, &page, job.scratch.data());
  WriteEndOfPage(&job.output, job.image);
  return FlushOutput(&job.output);
}

bool EndLabelJob(LabelJob& job) {
  // A job with no page sends no end-of-job feed but still flushes what is buffered.
  if (job.pages > 0) WriteJobEnd(&job.output, job.image);
  return FlushOutput(&job.output);
}

}  // namespace kv::app
