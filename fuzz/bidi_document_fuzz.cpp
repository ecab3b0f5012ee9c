// Arbitrary text as a bidi document for the reader: either the bytes
// widened to characters, or read as UTF-16 units. Every entry that comes
// back must keep its strings inside their fields.
#include <objbase.h>

#include <string>

#include "bidi_entry.h"

namespace {

bool Terminated(const WCHAR* field, size_t chars) { return std::char_traits<WCHAR>::find(field, chars, 0) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  BYTE control = data[0];
  ++data;
  --size;
  std::u16string text;
  if (control & 0x80) {
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  DWORD maxEntries = (control & 0x0F) + 1;
  BidiEntry* entries = nullptr;
  DWORD count = ParseBidiDocument(text.c_str(), maxEntries, &entries);
  if (count > maxEntries || (count > 0 && !entries)) __builtin_trap();
  for (DWORD i = 0; i < count; ++i) {
    const BidiEntry& entry = entries[i];
    bool sound = Terminated(entry.schemaPath, kBidiPathChars) && Terminated(entry.oid, kBidiShortChars) &&
                 entry.refreshInterval >= 0 && entry.valueType >= BIDI_NULL && entry.valueType <= BIDI_BLOB;
    for (const auto& lookup : entry.lookups) sound = sound && Terminated(lookup, kBidiShortChars);
    if ((entry.valueType == BIDI_STRING || entry.valueType == BIDI_TEXT) &&
        !Terminated(entry.value.text, kBidiValueChars))
      sound = false;
    if (!sound) __builtin_trap();
  }
  if (entries) HeapFree(GetProcessHeap(), 0, entries);
  return 0;
}
