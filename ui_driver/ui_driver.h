// What the user-interface driver's sources share.
#pragma once
#include <winddiui.h>
#include <windows.h>
#include <winspool.h>

#include <memory>

#include "settings/settings.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module of every resource and string this driver loads.
extern HINSTANCE driverInstance;

// Caller codes of ResolveSettings; only the graphics driver's code 1 takes
// dmCopies without DM_COPIES.
inline constexpr LONG kCallerDocument = 2;  // conversion, document properties, job attributes
inline constexpr LONG kCallerDeviceCaps = 3;
inline constexpr LONG kCallerSpoolerCaps = 4;

// Bytes a caller's DEVMODE declares (0 for none).
inline DWORD DevmodeBytes(const DEVMODEW* devmode) {
  return devmode ? DWORD{devmode->dmSize} + devmode->dmDriverExtra : 0;
}

// A settings image of the global heap, freed when it goes.
struct GlobalFreer {
  void operator()(void* block) const { GlobalFree(block); }
};
using ImagePtr = std::unique_ptr<kv::SettingsImage, GlobalFreer>;
// Zero-filled; null with ERROR_NOT_ENOUGH_MEMORY.
ImagePtr AllocateImage();

// Tells every top-level window that a printer's stored settings changed
// (WM_DEVMODECHANGE with the printer name).
void AnnounceDevmodeChange(LPCWSTR printerName);
// ResolveSettings for a caller of this driver: a store it asks for is
// announced.
LONG ResolveForCaller(const kv::ResolveRequest& request);

// DrvDocumentProperties without its sheet: sets the header's output size
// and fills its output DEVMODE when the mode asks for a copy or an update.
// 508 (the size) when there is nothing to fill, else 1, or 0 when the
// settings cannot be resolved.
LONG DocumentPropertiesWithoutSheet(DOCUMENTPROPERTYHEADER& header);
