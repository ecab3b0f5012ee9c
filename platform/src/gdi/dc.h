// Device contexts of printers: the application side of GDI, which drives a
// printer's graphics driver through its function table.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine.h"
#include "winspool.h"

namespace platform::gdi {

// One enabled driver context (DrvEnablePDEV … DrvEnableSurface) and what
// it reported.
struct DriverInstance {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  GDIINFO gdiInfo = {};
  DEVINFO devInfo = {};
};

// A drawing call, replayed once per band with the band's origin.
using DrawingCall = std::function<BOOL(const POINTL& bandOrigin)>;

struct DeviceContext {
  HANDLE printer = nullptr;
  HMODULE module = nullptr;
  DRVENABLEDATA driver = {};
  std::u16string printerName;
  std::u16string portName;
  DriverInstance instance;
  HGDIOBJ brush = nullptr;
  bool inDocument = false;
  bool pageOpen = false;
  std::vector<DrawingCall> pageJournal;  // drawing of the open page of a banded surface
};

extern HandleTable<DeviceContext> deviceContexts;

// The context of a handle, or null with ERROR_INVALID_HANDLE.
DeviceContext* ContextOf(HDC hdc);

// The driver's function of that index in its own type, or null.
template <typename Function>
Function DriverFunction(const DeviceContext& dc, ULONG index) {
  for (ULONG i = 0; i < dc.driver.c; ++i)
    if (dc.driver.pdrvfn[i].iFunc == index)
      return reinterpret_cast<Function>(reinterpret_cast<ULONG_PTR>(dc.driver.pdrvfn[i].pfn));
  return nullptr;
}

// The device surface GDI draws on, locked for a driver call.
SURFOBJ* DeviceSurface(const DeviceContext& dc);
// Whether the driver asked for its pages in bands.
bool IsBanded(const DeviceContext& dc);

// Ends the document's open page: DrvSendPage, or every band of a banded page.
BOOL FinishPage(DeviceContext& dc);

// The palette index (or colour value) of a brush on the device; false for a
// null brush.
bool BrushColor(const DeviceContext& dc, HGDIOBJ brush, ULONG& color);

}  // namespace platform::gdi
