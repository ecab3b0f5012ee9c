// The records of the printer stream a device context sends: those of a
// suppressed job are not sent (page_stream.cpp builds them).
#include "driver.h"

namespace {

BOOL WriteToJob(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  return EngWritePrinter(static_cast<PPDEV>(context)->printer, const_cast<BYTE*>(data), count, written);
}

}  // namespace

BOOL OpenOutput(PPDEV pdev) {
  pdev->output = {pdev->workMemory, 0, WriteToJob, pdev, FALSE, FALSE, ERROR_SUCCESS};
  return TRUE;
}

void SendSpecRecord(PPDEV pdev, kv::SpecCommand command) {
  if (!pdev->suppressed) WriteSpecRecord(&pdev->output, *pdev->image, command);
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
  if (!pdev->suppressed) WriteEndOfPage(&pdev->output, *pdev->image);
}

void SendJobEndFeed(PPDEV pdev) {
  if (!pdev->suppressed) WriteJobEnd(&pdev->output, *pdev->image);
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
