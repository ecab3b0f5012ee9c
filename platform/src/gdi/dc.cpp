// Printer device contexts: creating one loads the printer's graphics driver
// and enables it; resetting moves the job to a new driver context; deleting
// releases it all. Device capabilities come from the driver's GDIINFO.
#include "dc.h"

#include "objects.h"

#include "platform/gdi.h"

namespace platform::gdi {

// The live contexts: CreateDCW inserts each one and DeleteDC removes it, and every exported call
// looks its handle up here through ContextOf.
HandleTable<DeviceContext> deviceContexts;

DeviceContext* ContextOf(HDC hdc) {
  DeviceContext* dc = deviceContexts.Find(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// The surface is locked from the current instance's HSURF on each call, so after ResetDCW replaces
// the instance, new calls draw on the new surface.
SURFOBJ* DeviceSurface(const DeviceContext& dc) { return EngLockSurface(dc.instance.surface); }

// A surface handle that is not in the surface table counts as not banded, so drawing goes straight
// to the driver.
bool IsBanded(const DeviceContext& dc) {
  Surface* surface = surfaces.Find(dc.instance.surface);
  return surface && surface->banding;
}

namespace {

// Reads a spooler structure of variable size into a buffer of its own.
template <typename Call>
std::vector<BYTE> ReadInfo(Call call) {
  // The first call, with no buffer, only asks for the size. Only ERROR_INSUFFICIENT_BUFFER with a
  // non-zero size goes on; any other outcome, including success on that first call, gives an empty
  // vector, which callers treat as failure.
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!call(buffer.data(), needed, &needed)) return {};
  return buffer;
}

// Teardown runs in the reverse of enabling: surface, PDEV, engine device. Each step is skipped
// when its handle is unset, so a partly enabled instance can be released, and the final reset
// makes a second call do nothing.
void DisableInstance(DeviceContext& dc, DriverInstance& instance) {
  if (instance.surface) DriverFunction<PFN_DrvDisableSurface>(dc, INDEX_DrvDisableSurface)(instance.dhpdev);
  if (instance.dhpdev) DriverFunction<PFN_DrvDisablePDEV>(dc, INDEX_DrvDisablePDEV)(instance.dhpdev);
  if (instance.hdev) DeleteEngineDevice(instance.hdev);
  instance = {};
}

// DrvEnablePDEV for a DEVMODE (the printer's default when null); the
// surface follows separately, as a reset needs the two apart.
bool EnablePdev(DeviceContext& dc, const DEVMODEW* devmode, DriverInstance& instance) {
  std::vector<BYTE> ownDevmode;
  if (devmode) {
    // The whole DEVMODE, including the driver-private bytes after dmSize, is copied into a buffer
    // this function owns, because DrvEnablePDEV takes a non-const pointer.
    ownDevmode.assign(reinterpret_cast<const BYTE*>(devmode),
                      reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + devmode->dmDriverExtra);
  } else {
    std::vector<BYTE> info = ReadInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterW(dc.printer, 2, buffer, size, needed);
    });
    if (info.empty()) return false;
    // pDevMode points into the info buffer, which dies at the end of this block, so it is copied
    // before then; a printer without a stored DEVMODE leaves ownDevmode empty, and null is passed.
    const DEVMODEW* stored = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (stored)
      ownDevmode.assign(reinterpret_cast<const BYTE*>(stored),
                        reinterpret_cast<const BYTE*>(stored) + stored->dmSize + stored->dmDriverExtra);
  }
  auto enablePdev = DriverFunction<PFN_DrvEnablePDEV>(dc, INDEX_DrvEnablePDEV);
  if (!enablePdev) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // The engine device is created only after the entry point is known to exist, so a missing
  // DrvEnablePDEV leaves nothing to release.
  instance.hdev = CreateEngineDevice(dc.driver);
  if (!instance.hdev) return false;
  // The driver fills in hatch surfaces here; they are not kept after this function returns.
  HSURF patterns[HS_DDI_MAX] = {};
  // Local copies because DrvEnablePDEV takes non-const string pointers.
  std::u16string port = dc.portName, name = dc.printerName;
  instance.dhpdev = enablePdev(ownDevmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(ownDevmode.data()),
                               port.data(), HS_DDI_MAX, patterns, sizeof(GDIINFO),
                               reinterpret_cast<ULONG*>(&instance.gdiInfo), sizeof(DEVINFO), &instance.devInfo,
                               instance.hdev, name.data(), dc.printer);
  if (!instance.dhpdev) {
    // The error is saved because DisableInstance calls the driver and the engine, which may
    // overwrite it.
    DWORD error = GetLastError();
    DisableInstance(dc, instance);
    SetLastError(error);
    return false;
  }
  // The engine device learns its PDEV and capabilities before DrvCompletePDEV and DrvEnableSurface
  // run in EnableSurface.
  SetEngineDevicePdev(instance.hdev, instance.dhpdev);
  SetEngineDeviceInfo(instance.hdev, instance.gdiInfo, instance.devInfo);
  return true;
}

bool EnableSurface(DeviceContext& dc, DriverInstance& instance) {
  // DrvCompletePDEV hands the driver its engine device before the surface is enabled; only the
  // surface result decides success.
  DriverFunction<PFN_DrvCompletePDEV>(dc, INDEX_DrvCompletePDEV)(instance.dhpdev, instance.hdev);
  instance.surface = DriverFunction<PFN_DrvEnableSurface>(dc, INDEX_DrvEnableSurface)(instance.dhpdev);
  return instance.surface != nullptr;
}

// The instance is released first, DrvDisableDriver runs while the module is still loaded, and the
// printer handle is closed last. Every step checks its handle, so this also cleans up after an
// Open that failed part way.
void Release(DeviceContext& dc) {
  DisableInstance(dc, dc.instance);
  if (dc.module) {
    if (auto disableDriver = DriverFunction<PFN_DrvDisableDriver>(dc, INDEX_DrvDisableDriver)) disableDriver();
    FreeLibrary(dc.module);
  }
  if (dc.printer) ClosePrinter(dc.printer);
}

// Opens the printer, loads its graphics driver and enables it.
bool Open(DeviceContext& dc, LPCWSTR printerName, const DEVMODEW* devmode) {
  // On any failure after OpenPrinterW, the handles already acquired stay in dc for the caller's
  // Release to free.
  dc.printerName = printerName;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(dc.printerName.data(), &dc.printer, &access)) return false;
  std::vector<BYTE> printer = ReadInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(dc.printer, 2, buffer, size, needed);
  });
  std::vector<BYTE> driver = ReadInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(dc.printer, nullptr, 3, buffer, size, needed);
  });
  if (printer.empty() || driver.empty()) return false;
  if (LPCWSTR port = reinterpret_cast<const PRINTER_INFO_2W*>(printer.data())->pPortName) dc.portName = port;
  // The graphics driver DLL is found through the printer's DRIVER_INFO_3 path; the port comes from
  // PRINTER_INFO_2 and is left empty when the printer reports none.
  dc.module = LoadLibraryW(reinterpret_cast<const DRIVER_INFO_3W*>(driver.data())->pDriverPath);
  if (!dc.module) return false;
  auto enableDriver = reinterpret_cast<PFN_DrvEnableDriver>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(dc.module, "DrvEnableDriver")));
  // DrvEnableDriver fills dc.driver, the function table that DriverFunction searches by index for
  // every later driver call.
  if (!enableDriver || !enableDriver(DDI_DRIVER_VERSION_NT5, sizeof(DRVENABLEDATA), &dc.driver)) {
    FreeLibrary(dc.module);
    dc.module = nullptr;
    // When the entry exists but returns false, the driver's own last error is left as it is.
    if (!enableDriver) SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // The PDEV is enabled before the surface; the two are split because ResetDCW enables them
  // separately.
  return EnablePdev(dc, devmode, dc.instance) && EnableSurface(dc, dc.instance);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// Only printer device contexts exist here: pwszDevice names a printer of
// the spooler; the driver name and port are taken from the printer.
HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  if (!pwszDevice || !*pwszDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Defaults are selected before Open so that the failure path's ReleaseSelections always has its
  // pair.
  auto dc = std::make_unique<DeviceContext>();
  SelectDefaults(*dc);
  if (!Open(*dc, pwszDevice, pdm)) {
    // Saved because the cleanup calls below may change the last error.
    DWORD error = GetLastError();
    ReleaseSelections(*dc);
    Release(*dc);
    SetLastError(error);
    return nullptr;
  }
  // The table takes ownership and returns the handle the application uses from now on.
  return deviceContexts.Insert<HDC>(std::move(dc));
}

// Between pages only: while a page is open the DEVMODE cannot change.
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return nullptr;
  // Memory contexts are also rejected, since they have no printer driver to reset.
  if (dc->pageOpen || dc->memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The new instance is built next to the old one; DrvResetPDEV hands the old PDEV's state to the
  // new one. On any failure, only the new instance is torn down and the context keeps drawing with
  // the old one.
  DriverInstance next;
  if (!EnablePdev(*dc, lpdm, next)) return nullptr;
  if (!DriverFunction<PFN_DrvResetPDEV>(*dc, INDEX_DrvResetPDEV)(dc->instance.dhpdev, next.dhpdev) ||
      !EnableSurface(*dc, next)) {
    DWORD error = GetLastError();
    DisableInstance(*dc, next);
    SetLastError(error);
    return nullptr;
  }
  // The old instance is disabled before the assignment, which would otherwise overwrite its
  // handles.
  DisableInstance(*dc, dc->instance);
  dc->instance = next;
  return hdc;
}

BOOL WINAPI DeleteDC(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // The document is aborted while the handle is still in the table, so AbortDoc can find the
  // context.
  if (dc->inDocument) AbortDoc(hdc);
  // Removing the context moves ownership here; the context is destroyed when this function
  // returns, after its selections and driver are released.
  std::unique_ptr<DeviceContext> owned = deviceContexts.Remove(hdc);
  ReleaseSelections(*owned);
  Release(*owned);
  return TRUE;
}

// Values come from the GDIINFO and DEVINFO captured when the driver was last enabled or reset. An
// invalid handle and an unsupported index both return 0.
int WINAPI GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return 0;
  const GDIINFO& info = dc->instance.gdiInfo;
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(info.ulVersion);
    case TECHNOLOGY: return static_cast<int>(info.ulTechnology);
    case HORZSIZE: return static_cast<int>(info.ulHorzSize);
    case VERTSIZE: return static_cast<int>(info.ulVertSize);
    case HORZRES: return static_cast<int>(info.ulHorzRes);
    case VERTRES: return static_cast<int>(info.ulVertRes);
    case BITSPIXEL: return static_cast<int>(info.cBitsPixel);
    case PLANES: return static_cast<int>(info.cPlanes);
    case NUMCOLORS: return static_cast<int>(info.ulNumColors);
    case NUMFONTS: return static_cast<int>(dc->instance.devInfo.cFonts);
    case RASTERCAPS: return static_cast<int>(info.flRaster);
    case TEXTCAPS: return static_cast<int>(info.flTextCaps);
    case ASPECTX: return static_cast<int>(info.ulAspectX);
    case ASPECTY: return static_cast<int>(info.ulAspectY);
    case ASPECTXY: return static_cast<int>(info.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(info.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(info.ulLogPixelsY);
    case SIZEPALETTE: return static_cast<int>(info.ulNumPalReg);
    case PHYSICALWIDTH: return info.szlPhysSize.cx;
    case PHYSICALHEIGHT: return info.szlPhysSize.cy;
    case PHYSICALOFFSETX: return info.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return info.ptlPhysOffset.y;
    default: return 0;
  }
}

}  // extern "C"
