// Device contexts of printers: the application side of GDI, which drives a
// printer's graphics driver through its function table.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine.h"
#include "region.h"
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

// A figure of the path being recorded (BeginPath ... EndPath), in device
// coordinates: points in 28.4 fixed point, runs of lines or Béziers.
struct PathFigure {
  POINTFIX start = {};
  std::vector<std::pair<bool, std::vector<POINTFIX>>> runs;  // (Béziers, points)
  bool closed = false;
};

struct DeviceContext {
  HANDLE printer = nullptr;
  HMODULE module = nullptr;
  DRVENABLEDATA driver = {};
  std::u16string printerName;
  std::u16string portName;
  DriverInstance instance;
  bool memory = false;  // a memory context draws on its selected bitmap
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
  COLORREF textColor = RGB(0, 0, 0), bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT position = {}, brushOrigin = {};
  bool clipped = false;
  Region clip;  // device coordinates, when clipped
  COLORADJUSTMENT colorAdjustment = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  enum class PathState { None, Recording, Ready } pathState = PathState::None;
  std::vector<PathFigure> path;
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


}  // namespace platform::gdi
