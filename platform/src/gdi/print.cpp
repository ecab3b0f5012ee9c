// Printing on a device context: documents go to a spool job of the printer,
// pages to the driver, and banded pages are drawn band by band.
#include "dc.h"
#include "platform/gdi.h"

namespace platform::gdi {

namespace {

PageObserver& Observer() {
  static auto* observer = new PageObserver;
  return *observer;
}

void ShowPage(const DeviceContext& dc, POINTL band) {
  if (!Observer()) return;
  std::vector<const SURFOBJ*> pages;
  surfaces.ForEach([&](Surface& surface) {
    if (surface.so.hdev == dc.instance.hdev && surface.so.iType == STYPE_BITMAP) pages.push_back(&surface.so);
  });
  for (const SURFOBJ* page : pages) Observer()(*page, band);
}

// Replays the page's drawing into each band the driver asks for, handing
// every finished band back with DrvNextBand.
BOOL DrawBands(DeviceContext& dc, SURFOBJ* pso) {
  auto startBanding = DriverFunction<PFN_DrvStartBanding>(dc, INDEX_DrvStartBanding);
  auto nextBand = DriverFunction<PFN_DrvNextBand>(dc, INDEX_DrvNextBand);
  POINTL origin = {};
  if (!startBanding || !nextBand || !startBanding(pso, &origin)) return FALSE;
  while (origin.x != -1 || origin.y != -1) {
    for (const DrawingCall& call : dc.pageJournal) call(origin);
    ShowPage(dc, origin);
    if (!nextBand(pso, &origin)) return FALSE;
  }
  return TRUE;
}

// The document ends without being printed: the driver drops what it holds
// and the spool job goes.
BOOL DropDocument(DeviceContext& dc) {
  dc.pageJournal.clear();
  dc.pageOpen = false;
  dc.inDocument = false;
  DriverFunction<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc)(DeviceSurface(dc), ED_ABORTDOC);
  return AbortPrinter(dc.printer);
}

// A document that failed is dropped; the caller learns the failure's reason.
int FailDocument(DeviceContext& dc) {
  const DWORD error = GetLastError();
  DropDocument(dc);
  SetLastError(error);
  return SP_ERROR;
}

}  // namespace

void SetPageObserver(PageObserver observer) { Observer() = std::move(observer); }

BOOL FinishPage(DeviceContext& dc) {
  SURFOBJ* pso = DeviceSurface(dc);
  if (!IsBanded(dc)) ShowPage(dc, {0, 0});
  BOOL done = IsBanded(dc) ? DrawBands(dc, pso) : DriverFunction<PFN_DrvSendPage>(dc, INDEX_DrvSendPage)(pso);
  const DWORD error = GetLastError();
  dc.pageJournal.clear();
  dc.pageOpen = false;
  EndPagePrinter(dc.printer);
  SetLastError(error);
  return done;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// The job is rendered here, as the document is drawn, so the spool job
// receives the driver's printer-ready bytes ("RAW").
int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (!lpdi || dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  std::u16string output = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
  std::u16string dataType = lpdi->lpszDatatype ? lpdi->lpszDatatype : u"RAW";
  DOC_INFO_1W document = {name.data(), output.empty() ? nullptr : output.data(), dataType.data()};
  DWORD jobId = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&document));
  if (!jobId) return SP_ERROR;
  if (!DriverFunction<PFN_DrvStartDoc>(*dc, INDEX_DrvStartDoc)(DeviceSurface(*dc), name.data(), jobId)) {
    DWORD error = GetLastError();
    AbortPrinter(dc->printer);
    SetLastError(error);
    return SP_ERROR;
  }
  dc->inDocument = true;
  return static_cast<int>(jobId);
}

int WINAPI StartPage(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument || dc->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  StartPagePrinter(dc->printer);
  // A banded page is drawn when it ends, band by band.
  if (!IsBanded(*dc) && !DriverFunction<PFN_DrvStartPage>(*dc, INDEX_DrvStartPage)(DeviceSurface(*dc)))
    return SP_ERROR;
  dc->pageOpen = true;
  return 1;
}

int WINAPI EndPage(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A page the driver could not hand whole to the spool job fails the
  // document: what was spooled of it is never printed.
  return FinishPage(*dc) ? 1 : FailDocument(*dc);
}

int WINAPI EndDoc(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The spool job is completed only when every byte of the document
  // reached it; otherwise it is dropped.
  if ((dc->pageOpen && !FinishPage(*dc)) ||
      !DriverFunction<PFN_DrvEndDoc>(*dc, INDEX_DrvEndDoc)(DeviceSurface(*dc), 0))
    return FailDocument(*dc);
  dc->inDocument = false;
  return EndDocPrinter(dc->printer) ? 1 : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  return DropDocument(*dc) ? 1 : SP_ERROR;
}

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return SP_ERROR;
  if (cjInput < 0 || cjOutput < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  auto escape = DriverFunction<PFN_DrvEscape>(*dc, INDEX_DrvEscape);
  if (!escape) return 0;
  return static_cast<int>(escape(DeviceSurface(*dc), static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                 const_cast<LPSTR>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

// The older call carries no output size: the printer escapes that answer
// through it (QUERYESCSUPPORT, SETCOPYCOUNT) answer with one integer.
int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  return ExtEscape(hdc, iEscape, cjIn, pvIn, pvOut ? static_cast<int>(sizeof(INT)) : 0, static_cast<LPSTR>(pvOut));
}

}  // extern "C"
