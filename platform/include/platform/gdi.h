// The graphics engine's record of an enabled driver instance (the HDEV GDI
// hands a driver in DrvEnablePDEV). Device contexts create one per driver
// context; a test that plays GDI towards a driver does the same.
#pragma once
#include <functional>

#include "../winddi.h"

namespace platform::gdi {

// Copies the driver's function table (DrvEnableDriver's answer). Null with
// ERROR_INVALID_PARAMETER when the table is missing or names an index past
// INDEX_LAST.
HDEV CreateEngineDevice(const DRVENABLEDATA& driver);
// The driver context the device stands for, as DrvEnablePDEV returned it;
// surfaces associated with the device later carry it as SURFOBJ.dhpdev.
BOOL SetEngineDevicePdev(HDEV hdev, DHPDEV dhpdev);
// What the driver reported in DrvEnablePDEV: the engine halftones and
// dithers for the device with it.
BOOL SetEngineDeviceInfo(HDEV hdev, const GDIINFO& gdiInfo, const DEVINFO& devInfo);
// The driver's function of that index, or null when it has none.
PFN EngineDeviceFunction(HDEV hdev, ULONG index);
BOOL DeleteEngineDevice(HDEV hdev);

// Called when a page (or a band of a banded page) of a printer context has
// been drawn, before the driver sends it: each bitmap the driver associated
// with the context's engine device (its page bitmap) and the band's origin.
// A program that shows pages sets it; null removes it.
using PageObserver = std::function<void(const SURFOBJ& page, POINTL bandOrigin)>;
void SetPageObserver(PageObserver observer);

// Surfaces and palettes alive: a test compares the count before and after a
// driver call to find objects the driver left behind.
size_t LiveEngineObjects();

// A clip object of the engine made of these rectangles (any order, may
// overlap): DC_TRIVIAL for none, DC_RECT for one, DC_COMPLEX otherwise.
// Released with EngDeleteClip.
CLIPOBJ* CreateRegionClip(const RECTL* rects, ULONG count);
// A colour translation from a source palette to a destination palette
// (either may be null: the default of the bitmap format given), released
// with DeleteXlate.
XLATEOBJ* CreateXlate(HPALETTE source, ULONG sourceFormat, HPALETTE destination, ULONG destinationFormat);
void DeleteXlate(XLATEOBJ* pxlo);

}  // namespace platform::gdi
