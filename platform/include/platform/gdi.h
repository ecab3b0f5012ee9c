// The graphics engine's record of an enabled driver instance (the HDEV GDI
// hands a driver in DrvEnablePDEV). Device contexts create one per driver
// context; a test that plays GDI towards a driver does the same.
#pragma once
#include "../winddi.h"

namespace platform::gdi {

// Copies the driver's function table (DrvEnableDriver's answer). Null with
// ERROR_INVALID_PARAMETER when the table is missing or names an index past
// INDEX_LAST.
HDEV CreateEngineDevice(const DRVENABLEDATA& driver);
// The driver context the device stands for, as DrvEnablePDEV returned it;
// surfaces associated with the device later carry it as SURFOBJ.dhpdev.
BOOL SetEngineDevicePdev(HDEV hdev, DHPDEV dhpdev);
// The driver's function of that index, or null when it has none.
PFN EngineDeviceFunction(HDEV hdev, ULONG index);
BOOL DeleteEngineDevice(HDEV hdev);

}  // namespace platform::gdi
