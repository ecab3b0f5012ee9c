// The label job's records that follow from the settings alone.
#include "page_stream.h"

#include <algorithm>

#include "settings/settings.h"

namespace {

// Issue modes of a label.
constexpr LONG kIssueContinuous = 0;
constexpr LONG kIssueExternalRewinder = 2;
constexpr LONG kIssueCutting = 3;

// Label values come from settings other programs may have written: work
// in 64 bits and keep the results inside a LONG.
LONG ClampLong(LONGLONG value) {
  return static_cast<LONG>(std::clamp<LONGLONG>(value, -0x7FFFFFFF, 0x7FFFFFFF));
}

// Output formats whose jobs end each page and the job without the
// end-of-page and end-of-job records.
bool OutputFormatOmitsEndRecords(const kv::SettingsImage& image) {
  return image.devmode.outputFormat == 2 || image.devmode.outputFormat == 5;
}

void WriteRecord(POUTPUT_BUFFER output, const BYTE* record, DWORD size) {
  BYTE framed[kv::kMaxSpecRecordSize + 2];
  DWORD framedSize = kv::FrameRecord(record, size, framed, sizeof(framed));
  if (framedSize) WriteOutput(output, framed, framedSize);
}

bool IsLayoutB(const kv::SettingsImage& image) { return kv::ModelOf(image).layout == kv::SpecLayout::B; }

// Whether the label's issue mode asks for one more feed (or cut) at the end
// of the job.
bool JobEndFeedWanted(const kv::SettingsImage& image, LONG issueMode) {
  LONG labelId = image.devmode.labelId;
  const kv::PrinterSpecB& specB = image.device.specB;
  LONG autoFeed = IsLayoutB(image) ? specB.autoFeedAfterIssue : image.device.specAD.autoFeedAfterIssue;
  bool feedAtEnd = kv::LabelFeedAtJobEnd(image, labelId) == 1 && autoFeed == 0;
  switch (issueMode) {
    case kIssueContinuous:
    case kIssueCutting: return feedAtEnd;
    case kIssueExternalRewinder:
      // A bottom-mounted rewinder of the KV-5200T models takes the feed only
      // when issuing is forced.
      return feedAtEnd && (!IsLayoutB(image) || specB.extRewinderType == 0 ||
                           (specB.extRewinderType == 1 && specB.forcedIssueExtRewinder == 1));
    default: return false;  // automatic peeling, and modes no label defines
  }
}

}  // namespace

PAGE_GEOMETRY PageGeometryOf(const kv::SettingsImage& image, PAGE_ROTATION rotation) {
  kv::LabelSize label = kv::LabelSizeAt(image, kv::LabelIndexOf(image, image.devmode.labelId));
  kv::Margins margins = kv::CurrentMargins(image);
  // Margins wider than the label leave no printable area; the page bitmap
  // still keeps one dot each way.
  LONGLONG printableWidth = std::max<LONGLONG>(0, LONGLONG{label.width} - margins.left - margins.right);
  LONGLONG printableLength = std::max<LONGLONG>(0, LONGLONG{label.length} - margins.top - margins.bottom);

  PAGE_GEOMETRY g = {};
  switch (rotation) {
    case PAGE_PORTRAIT:
      g.pageSize = {label.width, label.length};
      g.printableSize = {ClampLong(printableWidth), ClampLong(printableLength)};
      g.printableOffset = {margins.left, margins.top};
      break;
    case PAGE_ROTATE_90:
      g.pageSize = {label.length, label.width};
      g.printableSize = {ClampLong(printableLength), ClampLong(printableWidth)};
      g.printableOffset = {margins.bottom, margins.left};
      break;
    case PAGE_ROTATE_270:
      g.pageSize = {label.length, label.width};
      g.printableSize = {ClampLong(printableLength), ClampLong(printableWidth)};
      g.printableOffset = {margins.top, margins.right};
      break;
  }
  g.pageDots = {kv::LabelDots(image, g.pageSize.cx), kv::LabelDots(image, g.pageSize.cy)};
  g.printableDots = {std::max<LONG>(1, kv::LabelDots(image, g.printableSize.cx)),
                     std::max<LONG>(1, kv::LabelDots(image, g.printableSize.cy))};
  g.offsetDots = {kv::LabelDots(image, g.printableOffset.x), kv::LabelDots(image, g.printableOffset.y)};
  return g;
}

void ImageBlockLayoutOf(const kv::SettingsImage& image, IMAGE_BLOCK_LAYOUT* layout) {
  kv::WriteRecordHeader(image, "DTI", layout->recordHeader);
  layout->line.headBytes = static_cast<ULONG>(kv::HeadWidthDots(image)) / 8;
  layout->line.leftDots =
      static_cast<ULONG>(std::max<LONG>(0, kv::LabelDots(image, kv::CurrentMargins(image).left)));
  kv::PageLines lines = kv::PageLineCount(image, image.devmode.labelId);
  layout->paddingLines = static_cast<ULONG>(std::max<LONG>(0, lines.padding));
  layout->topMarginLines = static_cast<ULONG>(std::max<LONG>(0, lines.topMargin));
}

void WriteSpecRecord(POUTPUT_BUFFER output, const kv::SettingsImage& image, kv::SpecCommand command) {
  BYTE record[kv::kMaxSpecRecordSize];
  DWORD size = kv::BuildSpecRecord(image, image.devmode.labelId, command, record, sizeof(record));
  if (size) WriteRecord(output, record, size);
}

void WriteEndOfPage(POUTPUT_BUFFER output, const kv::SettingsImage& image) {
  if (OutputFormatOmitsEndRecords(image)) return;
  BYTE record[END_OF_PAGE_SIZE];
  kv::WriteRecordHeader(image, "EOP", record);
  kv::WriteDecimalField(record + kv::kRecordHeaderSize, END_OF_PAGE_SIZE - kv::kRecordHeaderSize,
                        image.devmode.copies);
  WriteRecord(output, record, sizeof(record));
}

// Issue mode 3 (automatic cutting) on the KV-730Ne, which has no cutter:
// its records carry neither the external-rewinder nor the peeling flag, so
// the printer issues as in continuous mode, and the job ends with the
// continuous mode's "FES" feed on the same conditions. Only the KV-8800T
// ends a cutting job with "CTS".
void WriteJobEnd(POUTPUT_BUFFER output, const kv::SettingsImage& image) {
  if (OutputFormatOmitsEndRecords(image)) return;
  LONG issueMode = kv::LabelIssueMode(image, image.devmode.labelId);
  if (!JobEndFeedWanted(image, issueMode)) return;
  if (issueMode == kIssueCutting && &kv::ModelOf(image) == &kv::kModels[kv::kModelKV8800T]) {
    BYTE record[kv::kRecordHeaderSize];
    kv::WriteRecordHeader(image, "CTS", record);
    WriteRecord(output, record, sizeof(record));
  } else {
    WriteSpecRecord(output, image, kv::SpecCommand::FES);
  }
}
