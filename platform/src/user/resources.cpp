// Resources compiled into modules: the table each module registers, the
// resource calls, string tables and icons.
#include <algorithm>
#include <cstring>
#include <list>
#include <map>

#include "../module.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "window.h"

namespace {

// One table handed in by a module, with the link map of the module whose addresses hold it, so
// Lookup searches only the tables of the module it is asked about. The table is not copied: it
// must stay valid until KvUnregisterResources removes it.
struct Registered {
  const KvResource* table;
  uint32_t count;
  void* linkMap;  // the module that carries the table
};

std::mutex registryLock;
// Made on first use and never destroyed, so modules that register or unregister during their own
// static setup or teardown still find it.
std::vector<Registered>& Registry() {
  static auto* registry = new std::vector<Registered>;
  return *registry;
}

// An integer `wanted` matches only numbered entries with the same id. A string matches a named
// entry case-insensitively, or a numbered entry through the "#n" form. A lone "#" reads as 0.
bool Matches(uint16_t id, const char16_t* text, LPCWSTR wanted) {
  if (IS_INTRESOURCE(wanted)) return !text && id == static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(wanted));
  if (!text) {
    // "#104" names the number 104, as Windows reads it.
    if (wanted[0] != u'#') return false;
    unsigned value = 0;
    for (const WCHAR* c = wanted + 1; *c; ++c) {
      if (*c < u'0' || *c > u'9') return false;
      value = value * 10 + static_cast<unsigned>(*c - u'0');
    }
    return value == id;
  }
  return platform::WideEqualsIgnoreCase(text, wanted);
}

// A negative language means any language, and the first entry with a matching type and name wins.
// Otherwise an entry in that exact language wins; failing that, the first match in another
// language is returned. The result points into the registered table itself.
const KvResource* Lookup(HMODULE module, LPCWSTR type, LPCWSTR name, int language) {
  void* linkMap = platform::ModuleLinkMap(module);
  if (!linkMap) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard guard(registryLock);
  bool typeFound = false;
  const KvResource* fallback = nullptr;
  for (const auto& registered : Registry()) {
    // Tables of other modules are skipped, so equal ids in two modules never mix.
    if (registered.linkMap != linkMap) continue;
    for (uint32_t i = 0; i < registered.count; ++i) {
      const KvResource& resource = registered.table[i];
      if (!Matches(resource.typeId, resource.typeName, type)) continue;
      typeFound = true;
      if (!Matches(resource.nameId, resource.nameText, name)) continue;
      // With language 1041, entries [1033, 1041] of the same name return the second; [1033, 2052]
      // return 1033 as the fallback.
      if (language < 0 || resource.language == language) return &resource;
      if (!fallback) fallback = &resource;
    }
  }
  // The error tells whether no entry of the type existed at all or only the name was missing.
  if (!fallback) SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return fallback;
}

// Icons: an image of an RT_GROUP_ICON, or one of the system's own.
struct IconObject {
  // Null for the system's icons and for cursors.
  const unsigned char* image;
  size_t size;
  // 0 for icons read from resources; otherwise the number they were asked by.
  int systemId;
};
std::mutex iconsLock;
// A std::list keeps each element's address fixed as more are added, and handles are those
// addresses.
std::list<IconObject>& Icons() {
  static auto* icons = new std::list<IconObject>;
  return *icons;
}

// Asking again for the same image and system id returns the earlier handle, so repeated loads do
// not grow the list.
HICON NewIcon(const unsigned char* image, size_t size, int systemId) {
  std::lock_guard guard(iconsLock);
  for (auto& icon : Icons())
    if (icon.image == image && icon.systemId == systemId) return reinterpret_cast<HICON>(&icon);
  Icons().push_back({image, size, systemId});
  return reinterpret_cast<HICON>(&Icons().back());
}

// Picks the largest image of a group icon with the most colours.
HICON LoadGroupIcon(HMODULE module, LPCWSTR name) {
  platform::user::ResourceData group;
  if (!platform::user::FindModuleResource(module, RT_GROUP_ICON, name, group) || group.size < 6) return nullptr;
  // Group data is little-endian: a 6-byte header with the entry count at offset 4, then 14-byte
  // entries.
  auto word = [&](size_t at) { return static_cast<unsigned>(group.data[at] | (group.data[at + 1] << 8)); };
  unsigned count = word(4), best = 0;
  int bestScore = -1;
  // Stops early when an entry would run past the data, so a count larger than the data holds is
  // harmless.
  for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= group.size; ++i) {
    size_t entry = 6 + 14 * i;
    // A width byte of 0 stands for 256.
    int width = group.data[entry] ? group.data[entry] : 256;
    // Width counts 64 per pixel and the bit count at offset 6 is added. 48 pixels at 8 bits scores
    // 3080 and beats 32 pixels at 32 bits (2080). Strict > keeps the first of equal scores.
    int score = width * 64 + static_cast<int>(word(entry + 6));
    // The RT_ICON id of the entry sits at offset 12.
    if (score > bestScore) bestScore = score, best = word(entry + 12);
  }
  platform::user::ResourceData image;
  // A negative best score means the group listed no complete entry.
  if (bestScore < 0 || !platform::user::FindModuleResource(module, RT_ICON, MAKEINTRESOURCEW(best), image)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return NewIcon(image.data, image.size, 0);
}

}  // namespace

namespace platform::user {

bool FindModuleResource(HMODULE module, LPCWSTR type, LPCWSTR name, ResourceData& out) {
  // A null name fails with ERROR_RESOURCE_NAME_NOT_FOUND; any language is accepted.
  const KvResource* resource = name ? Lookup(module, type, name, -1) : nullptr;
  if (!resource) {
    if (!name) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  out = {resource->data, resource->size};
  return true;
}

// Gives integer names the "#n" form that Matches reads back, so MAKEINTRESOURCEW(104) becomes
// "#104".
std::u16string NameOf(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) {
    std::string number = "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return std::u16string(number.begin(), number.end());
  }
  return name;
}

// The image bytes of an icon handle (a BMP or PNG icon image), or nothing
// for the system's icons, which the renderer draws itself.
bool IconImage(HICON icon, const unsigned char*& data, size_t& size, int& systemId) {
  // A handle that NewIcon did not make is not in the list and gives false.
  std::lock_guard guard(iconsLock);
  for (auto& object : Icons()) {
    if (reinterpret_cast<HICON>(&object) != icon) continue;
    data = object.image, size = object.size, systemId = object.systemId;
    return true;
  }
  return false;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

void KvRegisterResources(const KvResource* table, uint32_t count) {
  std::lock_guard guard(registryLock);
  Registry().push_back({table, count, platform::LinkMapOfAddress(table)});
}

void KvUnregisterResources(const KvResource* table) {
  std::lock_guard guard(registryLock);
  // Removes every registration of this table pointer.
  std::erase_if(Registry(), [&](const Registered& registered) { return registered.table == table; });
}

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The HRSRC is the address of the table entry, which LoadResource and SizeofResource read back.
  return reinterpret_cast<HRSRC>(const_cast<KvResource*>(Lookup(hModule, lpType, lpName, -1)));
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Language 0 is taken as any language.
  return reinterpret_cast<HRSRC>(const_cast<KvResource*>(Lookup(hModule, lpType, lpName, wLanguage ? wLanguage : -1)));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Data is never copied, so LockResource returns the same pointer unchanged and FreeResource has
  // nothing to release.
  return const_cast<unsigned char*>(reinterpret_cast<const KvResource*>(hResInfo)->data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const KvResource*>(hResInfo)->size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

// Strings live in blocks of 16, each a length and that many characters.
// A buffer size of 0 asks for a pointer to the text in the resource.
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ResourceData block;
  // Block n + 1 holds ids 16n to 16n + 15: id 35 is entry 3 of block 3.
  if (!FindModuleResource(hInstance, RT_STRING, MAKEINTRESOURCEW((uID >> 4) + 1), block)) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  size_t at = 0;
  // Each earlier entry is skipped by its length word plus that many UTF-16 units.
  for (UINT index = 0; index <= (uID & 15); ++index) {
    // A block cut short before the wanted entry gives 0.
    if (at + 2 > block.size) return 0;
    size_t length = static_cast<size_t>(block.data[at] | (block.data[at + 1] << 8));
    if (index == (uID & 15)) {
      const auto* text = reinterpret_cast<const WCHAR*>(block.data + at + 2);
      // An empty entry counts as a missing string.
      if (length == 0 || at + 2 + 2 * length > block.size) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
      }
      if (cchBufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
        return static_cast<int>(length);
      }
      // One unit is kept for the terminator: a 10-character string in a buffer of 5 copies 4.
      size_t copied = std::min(length, static_cast<size_t>(cchBufferMax - 1));
      std::memcpy(lpBuffer, text, copied * sizeof(WCHAR));
      lpBuffer[copied] = 0;
      return static_cast<int>(copied);
    }
    at += 2 + 2 * length;
  }
  return 0;
}

// The text in the ANSI code page, cut to the buffer in bytes.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  // Size 0 returns a pointer into the resource, so the text is read without a copy of its own
  // before it is narrowed.
  int length = LoadStringW(hInstance, uID, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0) {
    lpBuffer[0] = 0;
    return 0;
  }
  std::string narrow = Narrow(std::u16string(text, static_cast<size_t>(length)));
  size_t copied = std::min(narrow.size(), static_cast<size_t>(cchBufferMax - 1));
  std::memcpy(lpBuffer, narrow.data(), copied);
  lpBuffer[copied] = 0;
  return static_cast<int>(copied);
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (!lpIconName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!hInstance) {
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpIconName);
    // Without a module, only the six ids 32512 to 32517 give system icons, which carry the id as
    // their system id.
    if (IS_INTRESOURCE(lpIconName) && id >= 32512 && id <= 32517) return NewIcon(nullptr, 0, static_cast<int>(id));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return LoadGroupIcon(hInstance, lpIconName);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  // Null and integer names pass through unchanged; only string names are widened.
  if (!lpIconName || IS_INTRESOURCE(lpIconName)) return LoadIconW(hInstance, reinterpret_cast<LPCWSTR>(lpIconName));
  return LoadIconW(hInstance, Wide(lpIconName).c_str());
}

// Cursors are never drawn; the standard ones are answered so that classes
// can name them.
HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  // Cursors share the icon list. Any integer name without a module gets a handle; cursors in
  // modules are not loaded.
  if (!hInstance && IS_INTRESOURCE(lpCursorName)) return NewIcon(nullptr, 0, static_cast<int>(reinterpret_cast<ULONG_PTR>(lpCursorName)));
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return LoadCursorW(hInstance, reinterpret_cast<LPCWSTR>(lpCursorName));
}

// Only icons and cursors are loaded; the size and flags are ignored.
HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int, int, UINT) {
  if (type == IMAGE_ICON) return LoadIconW(hInst, name);
  if (type == IMAGE_CURSOR) return LoadCursorW(hInst, name);
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

// Icons come from resources and live as long as their module's table.
BOOL WINAPI DestroyIcon(HICON hIcon) { return hIcon ? TRUE : FALSE; }

}  // extern "C"
