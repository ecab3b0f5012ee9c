// COM initialisation per thread and in-process object creation from the
// platform's class table.
#include "com_object.h"
#include "msxml2.h"
#include "objbase.h"

namespace {

// Per-thread count of successful initialisations and the model chosen by the first of them.
struct ThreadCom {
  DWORD initialisations = 0;
  DWORD model = 0;  // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED
};
thread_local ThreadCom threadCom;

struct ComClass {
  const CLSID* clsid;
  IUnknown* (*create)();
};
const ComClass kClasses[] = {
    {&CLSID_DOMDocument30, &platform::com::CreateDomDocument},
};

}  // namespace

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  // All other flag bits are dropped, so only the apartment-threaded bit decides the model.
  DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  // A later call with the other model fails and is not counted.
  if (threadCom.initialisations > 0 && threadCom.model != model) return RPC_E_CHANGED_MODE;
  threadCom.model = model;
  // Only the first call gives S_OK; later calls give S_FALSE but still count, and each needs its
  // own CoUninitialize.
  return ++threadCom.initialisations == 1 ? S_OK : S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
  // Extra calls are ignored, so the count never goes below zero.
  if (threadCom.initialisations > 0) --threadCom.initialisations;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (threadCom.initialisations == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  for (const ComClass& entry : kClasses) {
    if (!IsEqualCLSID(rclsid, *entry.clsid)) continue;
    // The new object carries one reference; the Release below drops it after QueryInterface has
    // taken the caller's, so a failed query deletes the object.
    IUnknown* object = entry.create();
    if (!object) return E_OUTOFMEMORY;
    HRESULT result = object->QueryInterface(riid, ppv);
    object->Release();
    return result;
  }
  // Also reached when the class table holds no matching CLSID.
  return REGDB_E_CLASSNOTREG;
}

}  // extern "C"
