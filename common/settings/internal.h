// Helpers shared by the settings sources; not part of the library's interface.
#pragma once
#include <cstring>
#include <string_view>

#include <windows.h>

#include "settings/settings_image.h"

namespace kv::internal {

// Length of a wide string kept in a field of at most max characters; a
// field without a terminator ends at max.
inline size_t BoundedLength(const WCHAR* text, size_t max) {
  size_t length = 0;
  if (text) {
    while (length < max && text[length]) ++length;
  }
  return length;
}

// Copies at most chars - 1 characters of text (read up to max characters)
// and terminates; nothing is written when chars is 0.
inline void CopyWide(LPWSTR buffer, size_t chars, const WCHAR* text, size_t max = SIZE_MAX) {
  if (!buffer || chars == 0) return;
  size_t length = BoundedLength(text, max);
  if (length > chars - 1) length = chars - 1;
  if (length) std::memcpy(buffer, text, length * sizeof(WCHAR));
  buffer[length] = 0;
}

inline std::u16string_view WideView(const WCHAR* text, size_t max = SIZE_MAX) {
  return {text ? text : u"", BoundedLength(text, max)};
}

// Notes, for this thread, that memory ran out. Settings routines never
// fail on bad input and fall back to defaults when a query fails; a query
// that failed for want of memory must not be taken for missing data, so the
// routines that can fail look at this mark.
void NoteMemoryShortage();

// Watches for memory running out on this thread while it lives.
class MemoryShortageWatch {
 public:
  MemoryShortageWatch();
  ~MemoryShortageWatch();
  MemoryShortageWatch(const MemoryShortageWatch&) = delete;
  MemoryShortageWatch& operator=(const MemoryShortageWatch&) = delete;
  bool Happened() const;

 private:
  bool outer_;  // the mark of an enclosing watch, kept for it
};

// A zero-initialised block of the global heap, freed when it goes.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(SIZE_T size) : data_(GlobalAlloc(GPTR, size)), size_(data_ ? size : 0) {
    if (!data_) NoteMemoryShortage();
  }
  GlobalBlock(GlobalBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  GlobalBlock& operator=(GlobalBlock&&) = delete;
  GlobalBlock(const GlobalBlock&) = delete;
  ~GlobalBlock() {
    if (data_) GlobalFree(data_);
  }
  explicit operator bool() const { return data_ != nullptr; }
  LPBYTE bytes() const { return static_cast<LPBYTE>(data_); }
  SIZE_T size() const { return size_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  HGLOBAL data_ = nullptr;
  SIZE_T size_ = 0;
};

// Puts every enumerated field of a loaded image back into its range, so
// that users of the image can index tables with it.
void RepairSettings(SettingsImage& image, HANDLE printer);

}  // namespace kv::internal
