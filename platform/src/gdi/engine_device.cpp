// The engine's record of an enabled driver (HDEV), and the spool output a
// printer driver writes through the engine.
#include "engine_raster.h"
#include "platform/gdi.h"
#include "winspool.h"

namespace platform::gdi {

HandleTable<Device> devices;

HDEV CreateEngineDevice(const DRVENABLEDATA& driver) {
  if (!driver.pdrvfn && driver.c != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto device = std::make_unique<Device>();
  for (ULONG i = 0; i < driver.c; ++i) {
    if (driver.pdrvfn[i].iFunc > static_cast<ULONG>(INDEX_LAST)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    device->functions[driver.pdrvfn[i].iFunc] = driver.pdrvfn[i].pfn;
  }
  return devices.Insert<HDEV>(std::move(device));
}

BOOL SetEngineDevicePdev(HDEV hdev, DHPDEV dhpdev) {
  Device* device = devices.Find(hdev);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  device->dhpdev = dhpdev;
  return TRUE;
}

BOOL SetEngineDeviceInfo(HDEV hdev, const GDIINFO& gdiInfo, const DEVINFO& devInfo) {
  Device* device = devices.Find(hdev);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  device->gdiInfo = gdiInfo;
  device->devInfo = devInfo;
  device->hasInfo = true;
  return TRUE;
}

PFN EngineDeviceFunction(HDEV hdev, ULONG index) {
  Device* device = devices.Find(hdev);
  return device && index <= static_cast<ULONG>(INDEX_LAST) ? device->functions[index] : nullptr;
}

const Device* DeviceOf(const SURFOBJ& so) { return so.hdev ? devices.Find(so.hdev) : nullptr; }

BOOL DeleteEngineDevice(HDEV hdev) {
  if (!devices.Remove(hdev)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform::gdi

extern "C" {

// A user-mode printer driver receives the spooler's printer handle in
// DrvEnablePDEV; its output goes to the job open on that handle.
BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

}  // extern "C"
