// What the platform's COM classes share: reference counting and the class
// constructors that CoCreateInstance knows.
#pragma once
#include <atomic>
#include <initializer_list>

#include "objbase.h"

namespace platform::com {

// An object's reference count; the object goes with its last reference.
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // QueryInterface for an object that offers IUnknown and the interfaces
  // listed, all reached through its most derived interface.
  HRESULT Answer(REFIID riid, void** object, std::initializer_list<const IID*> offered) {
    if (!object) return E_POINTER;
    *object = nullptr;
    bool found = IsEqualIID(riid, IID_IUnknown);
    for (const IID* iid : offered) found = found || IsEqualIID(riid, *iid);
    if (!found) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// The XML DOM document class; one reference for the caller, or null when
// memory runs out.
IUnknown* CreateDomDocument();

}  // namespace platform::com
