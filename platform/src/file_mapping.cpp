// File mappings backed by shared memory (paging-file mappings only): the data
// follows the header page of the object's shared segment. A view maps that
// data again with the protection asked for and keeps the object alive until
// it is unmapped, as on Windows.
#include <sys/mman.h>

#include <map>
#include <mutex>

#include "kernel_objects.h"
#include "shared_object.h"
#include "windows.h"

namespace {

// Views must start at a multiple of this: an offset of 65536 or 131072 is accepted, while 4096
// fails with ERROR_MAPPED_ALIGNMENT.
constexpr uint64_t kAllocationGranularity = 65536;

// The code converts between KernelObject* and MappingObject* with reinterpret_cast, in
// DestroyMapping and MapViewOfFile, so header has to stay the first member.
struct MappingObject {
  platform::KernelObject header;
  // Copied into every View made through this handle, so the segment stays alive while any of its
  // views is mapped, even after the handle is gone.
  std::shared_ptr<platform::SharedSegment> segment;
  DWORD access;  // the FILE_MAP_* rights the handle grants
};

// Registered as the header's destroy function; deleting through the MappingObject type also drops
// this handle's reference to the segment.
void DestroyMapping(platform::KernelObject* object) { delete reinterpret_cast<MappingObject*>(object); }

// One mapped view: its own segment reference, which keeps the object alive until unmapping, and
// the length that munmap needs.
struct View {
  std::shared_ptr<platform::SharedSegment> segment;
  size_t bytes;
};

std::mutex viewsLock;
// Keyed by the address mmap returned; the map is allocated and never deleted, so it is never
// destroyed during static destruction.
std::map<void*, View>& views = *new std::map<void*, View>;

// Each call makes a new handle object, even for a segment that is already open, so two handles on
// one name can carry different rights.
HANDLE NewHandle(std::shared_ptr<platform::SharedSegment> segment, DWORD access) {
  auto* object = new MappingObject{{platform::ObjectKind::FileMapping, DestroyMapping}, std::move(segment), access};
  return platform::RegisterObject(&object->header);
}

// FILE_MAP_WRITE gives read and write views, FILE_MAP_READ read-only ones;
// FILE_MAP_ALL_ACCESS holds both bits.
constexpr DWORD kRead = 1, kWrite = 2;
// The result is a kRead/kWrite mask: FILE_MAP_READ gives 1, FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS
// gives 3, and access holding neither bit gives 0.
DWORD ViewRights(DWORD access) {
  return (access & (FILE_MAP_READ | FILE_MAP_WRITE) ? kRead : 0) | (access & FILE_MAP_WRITE ? kWrite : 0);
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (hFile != INVALID_HANDLE_VALUE) {  // mappings of files are not offered
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!platform::CheckSecurityAttributes(lpFileMappingAttributes)) return nullptr;
  DWORD access;
  // Only these two protections are accepted; a PAGE_READWRITE handle gets FILE_MAP_ALL_ACCESS, so
  // its views may be read-only or writable.
  switch (flProtect) {
    case PAGE_READONLY: access = FILE_MAP_READ; break;
    case PAGE_READWRITE: access = FILE_MAP_ALL_ACCESS; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  // The 64-bit size from its two halves: high 1 and low 0 give 4 GiB.
  uint64_t bytes = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (bytes == 0) {  // a paging-file mapping needs its size
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty name is treated like no name at all.
  if (lpName && !*lpName) lpName = nullptr;
  if (lpName && !platform::CheckObjectName(lpName)) return nullptr;
  bool existed = false;
  // Opening with create set to true; existed reports that a named segment was already there, and a
  // handle is returned in that case too.
  auto segment = platform::OpenSegment(platform::SharedKind::Mapping, lpName, true, bytes, nullptr, existed);
  if (!segment) return nullptr;
  HANDLE handle = NewHandle(std::move(segment), access);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  // Opening needs a non-empty name, because an unnamed segment cannot be looked up.
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!platform::CheckObjectName(lpName)) return nullptr;
  bool existed = false;
  auto segment = platform::OpenSegment(platform::SharedKind::Mapping, lpName, false, 0, nullptr, existed);
  // The handle keeps the rights asked for, unchecked here; MapViewOfFile checks each view against
  // them.
  return segment ? NewHandle(std::move(segment), dwDesiredAccess) : nullptr;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto* object =
      reinterpret_cast<MappingObject*>(platform::ObjectOf(hFileMappingObject, platform::ObjectKind::FileMapping));
  if (!object) return nullptr;
  DWORD wanted = ViewRights(dwDesiredAccess);
  // Refused when no read or write right is asked for, or when more is asked than the handle holds:
  // a FILE_MAP_READ handle asking FILE_MAP_WRITE gives 3 & ~1 = 2, so it fails.
  if (!wanted || (wanted & ~ViewRights(object->access))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % kAllocationGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  platform::SharedSegment& segment = *object->segment;
  // The offset test comes first so the subtraction cannot wrap: with 131072 data bytes, offset
  // 65536 allows at most 65536 bytes.
  if (offset >= segment.dataBytes || dwNumberOfBytesToMap > segment.dataBytes - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A length of 0 maps everything from the offset to the end of the data.
  size_t bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : segment.dataBytes - offset;
  int protection = wanted & kWrite ? PROT_READ | PROT_WRITE : PROT_READ;
  // The file offset skips the header page, since the data lies behind it in the segment's file.
  void* view = mmap(nullptr, bytes, protection, MAP_SHARED, segment.fd, platform::kSharedHeaderBytes + offset);
  if (view == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard guard(viewsLock);
  // The copied shared_ptr keeps the segment alive until UnmapViewOfFile runs, even after the
  // handle closes.
  views[view] = View{object->segment, bytes};
  return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  // Moved out of the map, so the segment reference is released when this goes out of scope, after
  // the lock is released.
  View view;
  {
    std::lock_guard guard(viewsLock);
    // Only an exact base address from MapViewOfFile is found; an address inside a view fails with
    // ERROR_INVALID_ADDRESS.
    auto found = views.find(const_cast<void*>(lpBaseAddress));
    if (found == views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(found->second);
    views.erase(found);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.bytes);
  return TRUE;  // the segment is let go of here, outside the views' lock
}

}  // extern "C"
