// The records of the printer stream a device context sends, and the
// decisions about which of them are sent.
#include "driver.h"

namespace {

// Issue modes of a label.
constexpr LONG kIssueContinuous = 0;
constexpr LONG kIssueExternalRewinder = 2;
constexpr LONG kIssueCutting = 3;

// Output formats whose jobs end each page and the job without the
// end-of-page and end-of-job records.
bool OutputFormatOmitsEndRecords(const kv::SettingsImage& image) {
  return image.devmode.outputFormat == 2 || image.devmode.outputFormat == 5;
}

BOOL WriteToJob(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  return EngWritePrinter(static_cast<PPDEV>(context)->printer, const_cast<BYTE*>(data), count, written);
}

void SendRecord(PPDEV pdev, const BYTE* record, DWORD size) {
  BYTE framed[kv::kMaxSpecRecordSize + 2];
  DWORD framedSize = kv::FrameRecord(record, size, framed, sizeof(framed));
  if (framedSize) WriteOutput(&pdev->output, framed, framedSize);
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

BOOL OpenOutput(PPDEV pdev) {
  pdev->output = {pdev->workMemory, 0, WriteToJob, pdev, FALSE, FALSE, ERROR_SUCCESS};
  return TRUE;
}

void SendSpecRecord(PPDEV pdev, kv::SpecCommand command) {
  if (pdev->suppressed) return;
  BYTE record[kv::kMaxSpecRecordSize];
  DWORD size = kv::BuildSpecRecord(*pdev->image, pdev->image->devmode.labelId, command, record, sizeof(record));
  if (size) SendRecord(pdev, record, size);
}

// Only the monochrome surface has an image the printer can take; pages of
// the grey and colour surfaces travel as their spec and end-of-page records
// alone, so the label is still fed.
void SendImageBlock(PPDEV pdev) {
  if (pdev->suppressed || pdev->depth != DEPTH_MONOCHROME) return;
  const SURFOBJ* page = pdev->page;
  PAGE_IMAGE image = {static_cast<const BYTE*>(page->pvScan0), page->lDelta,
                      static_cast<ULONG>(pdev->geometry.printableDots.cx),
                      static_cast<ULONG>(pdev->geometry.printableDots.cy), pdev->rotation};
  WriteImageBlock(&pdev->output, &pdev->imageLayout, &image, pdev->scratch);
}

// The copy count sent is the settings' `copies`, not SETCOPYCOUNT's.
void SendEndOfPage(PPDEV pdev) {
  if (pdev->suppressed || OutputFormatOmitsEndRecords(*pdev->image)) return;
  BYTE record[END_OF_PAGE_SIZE];
  kv::WriteRecordHeader(*pdev->image, "EOP", record);
  kv::WriteDecimalField(record + kv::kRecordHeaderSize, END_OF_PAGE_SIZE - kv::kRecordHeaderSize,
                        pdev->image->devmode.copies);
  SendRecord(pdev, record, sizeof(record));
}

// Issue mode 3 (automatic cutting) on the KV-730Ne, which has no cutter:
// its records carry neither the external-rewinder nor the peeling flag, so
// the printer issues as in continuous mode, and the job ends with the
// continuous mode's "FES" feed on the same conditions. Only the KV-8800T
// ends a cutting job with "CTS".
void SendJobEndFeed(PPDEV pdev) {
  const kv::SettingsImage& image = *pdev->image;
  if (pdev->suppressed || OutputFormatOmitsEndRecords(image)) return;
  LONG issueMode = kv::LabelIssueMode(image, image.devmode.labelId);
  if (!JobEndFeedWanted(image, issueMode)) return;
  if (issueMode == kIssueCutting && &kv::ModelOf(image) == &kv::kModels[kv::kModelKV8800T]) {
    BYTE record[kv::kRecordHeaderSize];
    kv::WriteRecordHeader(image, "CTS", record);
    SendRecord(pdev, record, sizeof(record));
  } else {
    SendSpecRecord(pdev, kv::SpecCommand::FES);
  }
}

// A job the print processor was meant to arrange (n-up, page order,
// copies) but cannot is not sent at all. FALSE when memory ran out while
// the capabilities were read: the test cannot be made.
BOOL TestPrintProcessorSuppression(PPDEV pdev) {
  const kv::SettingsImage& image = *pdev->image;
  const kv::DriverDevmode& devmode = image.devmode;
  kv::PrintProcessorCaps caps = {};
  pdev->suppressed = FALSE;
  SetLastError(ERROR_SUCCESS);
  if (!kv::PrintProcessorCapsUsable(pdev->printer, nullptr, kv::kPrintProcCapsValue) ||
      !kv::ReadPrintProcessorCaps(pdev->printer, nullptr, kv::kPrintProcCapsValue, caps))
    return GetLastError() != ERROR_NOT_ENOUGH_MEMORY;
  bool nupUnsupported = kv::NupHandlingCode(image) == kv::kFeatureByPrintProcessor && devmode.pagesPerSheet != 0 &&
                        devmode.dm.dmNup != DMNUP_ONEUP && !kv::SupportsNup(caps, devmode.pagesPerSheet);
  bool bookletPossible = (devmode.dm.dmFields & DM_DUPLEX) && devmode.dm.dmDuplex != DMDUP_SIMPLEX &&
                         caps.bookletSupported;
  bool pageOrderUnsupported =
      kv::PageOrderHandlingCode(image) == kv::kFeatureByPrintProcessor &&
      ((devmode.booklet == 0 && devmode.reverseOrder == 1 && !(caps.pageOrderFlags & REVERSE_PRINT)) ||
       (devmode.booklet == 1 && !bookletPossible));
  bool copiesUnsupported = kv::CopiesHandlingCode(image) == kv::kFeatureByPrintProcessor && devmode.copies != 0 &&
                           LONGLONG{caps.maxCopies} < devmode.copies;
  pdev->suppressed = nupUnsupported || pageOrderUnsupported || copiesUnsupported;
  return TRUE;
}
