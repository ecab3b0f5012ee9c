// The Component Object Model as far as the system uses it: GUIDs, IUnknown,
// per-thread COM initialisation and in-process object creation by class
// identifier. The classes the platform offers are listed in
// platform/src/com/com.cpp.
#pragma once
#include <cstring>

#include "windef.h"
#include "winerror.h"

#define WINOLEAPI extern "C" __attribute__((visibility("default")))

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// Every interface begins with IUnknown. An object starts with one reference
// for the caller that created or obtained it; Release of the last one
// destroys it.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Concurrency models of CoInitializeEx.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// Class contexts of CoCreateInstance; only in-process servers exist here.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// S_OK for the first initialisation of the thread, S_FALSE for each nested
// one, RPC_E_CHANGED_MODE when the thread already runs another model (that
// call needs no CoUninitialize).
WINOLEAPI HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINOLEAPI HRESULT WINAPI CoInitialize(LPVOID pvReserved);
WINOLEAPI void WINAPI CoUninitialize(void);
// CO_E_NOTINITIALIZED on a thread without COM, REGDB_E_CLASSNOTREG for a
// class not offered in the context asked, CLASS_E_NOAGGREGATION with an
// outer object, E_NOINTERFACE when the object lacks the interface.
WINOLEAPI HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                          LPVOID* ppv);
