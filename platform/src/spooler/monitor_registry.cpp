// Registry calls over the store's registry tree: the MONITORREG functions a
// port monitor gets, and RegCreateKeyExW/RegOpenKeyExW/RegQueryValueExW/...
// for HKEY_LOCAL_MACHINE (the top of the tree). Both answer as the Windows
// registry does: ERROR_MORE_DATA with the size needed for a short buffer,
// ERROR_FILE_NOT_FOUND for a missing key or value.
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "monitors.h"
#include "winreg.h"

namespace platform::spooler {
namespace {

// Stamped into every record by NewKeyHandle; KeyOfHandle accepts a handle only when its record is
// in keyHandles and still carries this tag.
constexpr DWORD kKeyHandleTag = 0x59454B52;  // "RKEY"

// The record behind each key handle: the handles given to monitors and to the Reg* functions point
// to these records, which NewKeyHandle allocates and CloseKeyHandle deletes.
struct KeyHandle {
  DWORD tag;
  RegistryKey key;
};

// Guards keyHandles; every lookup, insert and erase takes it, so handles may be used and closed
// from several threads.
std::mutex keyHandlesLock;
// The live handle records; membership here is what makes a handle valid, so a closed or made-up
// pointer is refused without being dereferenced.
std::unordered_set<KeyHandle*> keyHandles;

// The spooler handle monitors pass back with every registry call.
struct SpoolerToken {
  DWORD tag;
} spoolerToken{0x4C505353};  // "SSPL"

// Only the address of spoolerToken is compared, and SpoolerHandleForMonitors hands out that
// address; any other value, null included, gives ERROR_INVALID_HANDLE.
DWORD CheckSpooler(HANDLE hSpooler) {
  return hSpooler == &spoolerToken ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Copies data to a caller's buffer by the registry's size rules.
DWORD CopyOut(std::span<const BYTE> data, LPBYTE buffer, LPDWORD size) {
  // With no size pointer, a null buffer means the caller wants nothing back, so the call succeeds;
  // a buffer without a size cannot be filled.
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The caller's capacity is kept before *size is overwritten with the size needed. For 10 bytes
  // of data and *size 8, *size becomes 10 and ERROR_MORE_DATA is returned; with a null buffer it
  // also becomes 10, but the call succeeds, which is how callers ask for the size.
  DWORD available = *size;
  *size = static_cast<DWORD>(data.size());
  if (!buffer) return ERROR_SUCCESS;
  if (available < data.size()) return ERROR_MORE_DATA;
  std::copy(data.begin(), data.end(), buffer);
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of *length characters; on success *length is
// the name's length without the terminator.
DWORD CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD length) {
  // The length counts characters and must leave room for the terminator. For "COM1", a length of 4
  // gets ERROR_MORE_DATA with *length set to 5; a length of 5 or more copies the name and sets
  // *length to 4.
  if (!buffer || !length) return ERROR_INVALID_PARAMETER;
  if (*length < name.size() + 1) {
    *length = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A null name becomes the empty view, and the store functions receive that in place of a path or
// value name.
std::u16string_view PathOf(LPCWSTR path) { return path ? std::u16string_view(path) : std::u16string_view(); }

// Shared by MonCreateKey and RegCreateKeyExW. The new handle is the caller's to close; on failure
// *result is left untouched.
DWORD CreateKey(HANDLE parent, LPCWSTR subKey, PHANDLE result, LPDWORD disposition) {
  RegistryKey key;
  if (!result) return ERROR_INVALID_PARAMETER;
  // The parent handle is resolved before anything is created, so a bad handle changes nothing in
  // the store.
  if (DWORD error = KeyOfHandle(parent, key)) return error;
  bool created = false;
  RegistryKey child;
  if (DWORD error = CreateRegistryKey(key, PathOf(subKey), child, &created)) return error;
  *result = NewKeyHandle(child);
  // By this point the key exists in the store even though no handle could be made for it.
  if (!*result) return ERROR_NOT_ENOUGH_MEMORY;
  // disposition is optional; created comes from CreateRegistryKey and tells whether the key was
  // new.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Shared by MonOpenKey and RegOpenKeyExW. Unlike CreateKey it clears *result first, so every
// failure after the argument check leaves a null handle.
DWORD OpenKey(HANDLE parent, LPCWSTR subKey, PHANDLE result) {
  RegistryKey key;
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (DWORD error = KeyOfHandle(parent, key)) return error;
  RegistryKey child;
  if (DWORD error = OpenRegistryKey(key, PathOf(subKey), child)) return error;
  *result = NewKeyHandle(child);
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// Serves both MonQueryValue and RegQueryValueExW. The type is written before the data is copied,
// so a caller with a short buffer still learns the type.
DWORD QueryValue(HANDLE handle, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
  RegistryKey key;
  if (DWORD error = KeyOfHandle(handle, key)) return error;
  // A data buffer needs a size that says how large it is; null data with a size set is a size
  // query, which CopyOut handles.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  RegistryValue value;
  if (DWORD error = QueryRegistryValue(key, PathOf(name), value)) return error;
  if (type) *type = value.type;
  return CopyOut(value.data, data, size);
}

DWORD SetValue(HANDLE handle, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  RegistryKey key;
  if (DWORD error = KeyOfHandle(handle, key)) return error;
  // A null pointer is accepted only with a zero size, which stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  return SetRegistryValue(key, PathOf(name), type, {data, size});
}

// ---- MONITORREG ----

LONG WINAPI MonCreateKey(HANDLE hcKey, LPCWSTR pszSubKey, DWORD, REGSAM, PSECURITY_ATTRIBUTES, PHANDLE phckResult,
                         PDWORD pdwDisposition, HANDLE hSpooler) {
  // Every MONITORREG entry checks the spooler handle first, so a wrong one fails before the key
  // handle is looked at.
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  return static_cast<LONG>(CreateKey(hcKey, pszSubKey, phckResult, pdwDisposition));
}

LONG WINAPI MonOpenKey(HANDLE hcKey, LPCWSTR pszSubKey, REGSAM, PHANDLE phkResult, HANDLE hSpooler) {
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  return static_cast<LONG>(OpenKey(hcKey, pszSubKey, phkResult));
}

LONG WINAPI MonCloseKey(HANDLE hcKey, HANDLE hSpooler) {
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  // After this the record is gone from keyHandles, so any later use of the handle gives
  // ERROR_INVALID_HANDLE.
  return static_cast<LONG>(CloseKeyHandle(hcKey));
}

LONG WINAPI MonDeleteKey(HANDLE hcKey, LPCWSTR pszSubKey, HANDLE hSpooler) {
  RegistryKey key;
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  if (DWORD error = KeyOfHandle(hcKey, key)) return static_cast<LONG>(error);
  // An empty or missing subkey is refused, so this call cannot delete the key the handle itself
  // names.
  if (!pszSubKey || !*pszSubKey) return ERROR_INVALID_PARAMETER;
  return static_cast<LONG>(DeleteRegistryKey(key, pszSubKey));
}

LONG WINAPI MonEnumKey(HANDLE hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, PFILETIME pftLastWriteTime,
                       HANDLE hSpooler) {
  RegistryKey key;
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  if (DWORD error = KeyOfHandle(hcKey, key)) return static_cast<LONG>(error);
  std::u16string name;
  if (DWORD error = EnumRegistryKey(key, dwIndex, name)) return static_cast<LONG>(error);
  // The last-write time is reported as zero.
  if (pftLastWriteTime) *pftLastWriteTime = FILETIME{};
  return static_cast<LONG>(CopyName(name, pszName, pcchName));
}

LONG WINAPI MonQueryInfoKey(HANDLE hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                            PDWORD pcbData, PDWORD pcbSecurityDescriptor, PFILETIME pftLastWriteTime,
                            HANDLE hSpooler) {
  RegistryKey key;
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  if (DWORD error = KeyOfHandle(hcKey, key)) return static_cast<LONG>(error);
  RegistryKeyInfo info;
  if (DWORD error = QueryRegistryKeyInfo(key, info)) return static_cast<LONG>(error);
  // The counts and maximum lengths are passed on exactly as QueryRegistryKeyInfo gives them; the
  // security descriptor size and the write time are reported as zero.
  if (pcSubKeys) *pcSubKeys = info.subKeys;
  if (pcbKey) *pcbKey = info.maxSubKeyLength;
  if (pcValues) *pcValues = info.values;
  if (pcbValue) *pcbValue = info.maxValueNameLength;
  if (pcbData) *pcbData = info.maxValueLength;
  if (pcbSecurityDescriptor) *pcbSecurityDescriptor = 0;
  if (pftLastWriteTime) *pftLastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LONG WINAPI MonSetValue(HANDLE hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pData, DWORD cbData,
                        HANDLE hSpooler) {
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  return static_cast<LONG>(SetValue(hcKey, pszValue, dwType, pData, cbData));
}

LONG WINAPI MonDeleteValue(HANDLE hcKey, LPCWSTR pszValue, HANDLE hSpooler) {
  RegistryKey key;
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  if (DWORD error = KeyOfHandle(hcKey, key)) return static_cast<LONG>(error);
  // A null value name reaches the store as the empty name.
  return static_cast<LONG>(DeleteRegistryValue(key, PathOf(pszValue)));
}

LONG WINAPI MonEnumValue(HANDLE hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType, PBYTE pData,
                         PDWORD pcbData, HANDLE hSpooler) {
  RegistryKey key;
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  if (DWORD error = KeyOfHandle(hcKey, key)) return static_cast<LONG>(error);
  RegistryValue value;
  if (DWORD error = EnumRegistryValue(key, dwIndex, value)) return static_cast<LONG>(error);
  // The name is copied first. If its buffer is too short, the call returns ERROR_MORE_DATA before
  // the type and data are written. pcbValue is treated as a character count here, as CopyName
  // takes it.
  if (DWORD error = CopyName(value.name, pszValue, pcbValue)) return static_cast<LONG>(error);
  if (pType) *pType = value.type;
  return static_cast<LONG>(CopyOut(value.data, pData, pcbData));
}

LONG WINAPI MonQueryValue(HANDLE hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData,
                          HANDLE hSpooler) {
  if (DWORD error = CheckSpooler(hSpooler)) return static_cast<LONG>(error);
  return static_cast<LONG>(QueryValue(hcKey, pszValue, pType, pData, pcbData));
}

// HKEY_LOCAL_MACHINE is the top of the tree; other keys are key handles.
HANDLE FromHkey(HKEY key, HANDLE& predefined) {
  // Any other HKEY is passed through as a key handle and is checked later by KeyOfHandle.
  if (key != HKEY_LOCAL_MACHINE) return key;
  // A fresh handle on the root is made for each call. If it cannot be made, the null handle fails
  // KeyOfHandle with ERROR_INVALID_HANDLE.
  predefined = NewKeyHandle(RegistryRoot());
  return predefined;
}

template <typename Work>
LONG WithHkey(HKEY key, Work work) {
  // Runs one call against a handle and then closes the temporary root handle, so
  // HKEY_LOCAL_MACHINE leaves no record behind. Handles that the work itself returns, such as new
  // keys, are separate and stay open.
  HANDLE predefined = nullptr;
  HANDLE handle = FromHkey(key, predefined);
  LONG result = static_cast<LONG>(work(handle));
  if (predefined) CloseKeyHandle(predefined);
  return result;
}

}  // namespace

// Every monitor gets this table through MONITORINIT.pMonitorReg; the entries follow the MONITORREG
// layout, led by its size.
MONITORREG monitorRegistry = {
    sizeof(MONITORREG), MonCreateKey, MonOpenKey,   MonCloseKey, MonDeleteKey, MonEnumKey,
    MonQueryInfoKey,    MonSetValue,  MonDeleteValue, MonEnumValue, MonQueryValue,
};

HANDLE SpoolerHandleForMonitors() { return &spoolerToken; }

HANDLE NewKeyHandle(RegistryKey key) {
  // nothrow allocation turns a failure into a null handle, which callers report as
  // ERROR_NOT_ENOUGH_MEMORY.
  auto* handle = new (std::nothrow) KeyHandle{kKeyHandleTag, key};
  if (!handle) return nullptr;
  std::lock_guard guard(keyHandlesLock);
  keyHandles.insert(handle);
  return handle;
}

DWORD KeyOfHandle(HANDLE handle, RegistryKey& key) {
  // The membership test comes before record->tag is read, so a pointer that is not in the set is
  // never dereferenced.
  auto* record = static_cast<KeyHandle*>(handle);
  std::lock_guard guard(keyHandlesLock);
  if (!keyHandles.count(record) || record->tag != kKeyHandleTag) return ERROR_INVALID_HANDLE;
  // The key is assigned out while the lock is held, so the caller works on its own value rather
  // than on the record.
  key = record->key;
  return ERROR_SUCCESS;
}

DWORD CloseKeyHandle(HANDLE handle) {
  auto* record = static_cast<KeyHandle*>(handle);
  {
    std::lock_guard guard(keyHandlesLock);
    // The erase under the lock decides which of two racing closes wins; only the winner deletes
    // the record, and it does so outside the lock.
    if (!keyHandles.erase(record)) return ERROR_INVALID_HANDLE;
  }
  delete record;
  return ERROR_SUCCESS;
}

}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            HKEY* phkResult, LPDWORD lpdwDisposition) {
  return WithHkey(hKey, [&](HANDLE parent) {
    // HKEY and HANDLE are both pointer handles here, so the new key handle is written straight
    // into phkResult.
    return CreateKey(parent, lpSubKey, reinterpret_cast<PHANDLE>(phkResult), lpdwDisposition);
  });
}

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult) {
  return WithHkey(hKey, [&](HANDLE parent) { return OpenKey(parent, lpSubKey, reinterpret_cast<PHANDLE>(phkResult)); });
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  // HKEY_LOCAL_MACHINE is never a record in keyHandles, so closing it does nothing and succeeds.
  if (hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return static_cast<LONG>(CloseKeyHandle(hKey));
}

// The reserved argument is ignored.
LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  return WithHkey(hKey, [&](HANDLE key) { return QueryValue(key, lpValueName, lpType, lpData, lpcbData); });
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  return WithHkey(hKey, [&](HANDLE key) { return SetValue(key, lpValueName, dwType, lpData, cbData); });
}

}  // extern "C"
