// BSTR strings and VARIANT values.
#include "oleauto.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The byte length precedes the characters.
constexpr size_t kPrefix = sizeof(DWORD);

// The DWORD byte count sits just before the first character.
DWORD* PrefixOf(BSTR text) { return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(text) - kPrefix); }

}  // namespace

extern "C" {

// The block holds the byte length, then the characters, then a terminator that is not counted;
// with two-byte characters, ui = 3 gives 6 bytes and a 12-byte block.
BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // The byte length must fit the 32-bit prefix.
  if (ui > (std::numeric_limits<DWORD>::max() - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  size_t bytes = size_t{ui} * sizeof(OLECHAR);
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  DWORD length = static_cast<DWORD>(bytes);
  std::memcpy(block, &length, kPrefix);
  auto text = reinterpret_cast<BSTR>(block + kPrefix);
  // A null source gives a zero-filled string of the requested length.
  if (strIn) {
    std::memcpy(text, strIn, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  text[ui] = 0;
  return text;
}

// The length excludes the terminator; a null input gives a null BSTR.
BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  size_t length = std::char_traits<OLECHAR>::length(psz);
  if (length > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

void WINAPI SysFreeString(BSTR bstrString) {
  // Frees from the start of the block, which begins at the prefix; null is ignored.
  if (bstrString) std::free(PrefixOf(bstrString));
}

// A null BSTR has length 0, which callers use to treat null as empty.
UINT WINAPI SysStringLen(BSTR pbstr) { return pbstr ? *PrefixOf(pbstr) / sizeof(OLECHAR) : 0; }

void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (pvarg) std::memset(pvarg, 0, sizeof *pvarg);
}

// Frees an owned string or releases an interface, then resets the value to VT_EMPTY; other types
// own nothing here.
HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  switch (pvarg->vt) {
    case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (pvarg->punkVal) pvarg->punkVal->Release();
      break;
    default: break;
  }
  VariantInit(pvarg);
  return S_OK;
}

}  // extern "C"
