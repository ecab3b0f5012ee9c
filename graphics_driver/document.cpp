// The document and page life cycle (unbanded and banded) and the printer
// escapes.
#include <cstring>

#include "driver.h"

namespace {
constexpr LONG kWindows2000 = 103;
}  // namespace

void BeginPage(PPDEV pdev) {
  if (++pdev->documentPages == 1) pdev->jobStarted = TRUE;
  SendSpecRecord(pdev, kv::SpecCommand::PRS);
  pdev->pageOpen = TRUE;
}

void EndPageRecords(PPDEV pdev) {
  SendEndOfPage(pdev);
  pdev->pageOpen = FALSE;
  pdev->pageEnded = TRUE;
}

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  if (pwszDocName && pwszDocName[0]) lstrcpynW(pdev->documentName, pwszDocName, NAME_CHARS + 1);
  if (dwJobId) {
    pdev->jobId = dwJobId;
    // Windows 2000 hands the driver its own name for the document; the
    // spooled job carries the application's.
    WCHAR spooledName[NAME_CHARS + 1];
    if (kv::OsGenerationCode() == kWindows2000 &&
        kv::JobDocumentName(pdev->printer, dwJobId, spooledName, NAME_CHARS + 1))
      lstrcpynW(pdev->documentName, spooledName, NAME_CHARS + 1);
  }
  FlushOutput(&pdev->output);
  return TRUE;
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  BeginPage(pdev);
  EraseBand(pdev);
  return TRUE;
}

// A page whose bytes did not all reach the spool job fails, so that the
// truncated job is dropped instead of printed.
BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  SendImageBlock(pdev);
  EraseBand(pdev);
  EndPageRecords(pdev);
  return FlushOutput(&pdev->output);
}

// A document without a page sends nothing, not even the end-of-job feed;
// an aborted one sends nothing more. A document any of whose bytes did not
// reach the spool job fails.
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  const bool aborted = (fl & ED_ABORTDOC) != 0;
  if (aborted) pdev->output.filled = 0;
  else if (pdev->jobStarted) SendJobEndFeed(pdev);
  const BOOL sent = FlushOutput(&pdev->output) || aborted;
  pdev->jobStarted = FALSE;
  pdev->documentPages = 0;
  pdev->pageOpen = FALSE;
  pdev->pageEnded = FALSE;
  pdev->output.dataWritten = FALSE;
  pdev->output.writeError = FALSE;
  pdev->output.error = ERROR_SUCCESS;
  return sent;
}

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  if (!pptl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pdev->band = 0;
  *pptl = {pdev->bands[0].left, pdev->bands[0].top};
  EraseBand(pdev);
  return TRUE;
}

// Banded surfaces are never monochrome, so their bands carry no image
// (SendImageBlock sends none for them).
BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return FALSE;
  if (!pptl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->band == 0) BeginPage(pdev);
  SendImageBlock(pdev);
  EraseBand(pdev);
  if (++pdev->band < pdev->bandCount) {
    *pptl = {pdev->bands[pdev->band].left, pdev->bands[pdev->band].top};
    return TRUE;
  }
  EndPageRecords(pdev);
  pdev->band = 0;
  *pptl = {-1, -1};
  return FlushOutput(&pdev->output);
}

// QUERYESCSUPPORT and SETCOPYCOUNT. The copy count an application sets is
// kept and reported back; the printer receives the settings' `copies`.
ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  PPDEV pdev = PdevOfSurface(pso);
  if (!pdev) return 0;
  switch (iEsc) {
    case QUERYESCSUPPORT: {
      if (!pvIn || cjIn < sizeof(ULONG)) return 0;
      ULONG queried;
      std::memcpy(&queried, pvIn, sizeof(queried));
      return queried == QUERYESCSUPPORT || queried == SETCOPYCOUNT;
    }
    case SETCOPYCOUNT:
      if (pvIn && cjIn >= sizeof(LONG)) std::memcpy(&pdev->copyCount, pvIn, sizeof(LONG));
      if (pvOut && cjOut >= sizeof(LONG)) std::memcpy(pvOut, &pdev->copyCount, sizeof(LONG));
      return 1;
    default: return 0;
  }
}
