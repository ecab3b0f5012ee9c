// One value read from a bidi notification or schema document. The array of
// entries belongs to the caller of ParseBidiDocument and is freed with the
// process heap.
#pragma once
#include <windows.h>
#include <winspool.h>

#include <cstddef>

inline constexpr int kBidiPathChars = 260;  // 259 characters and the terminator
inline constexpr int kBidiShortChars = 64;  // oid and lookup values: 63 and the terminator
inline constexpr int kBidiLookupCount = 8;
inline constexpr int kBidiValueChars = 260;
inline constexpr LONG kBidiMinRefreshInterval = 20;

struct BidiEntry {
  WCHAR schemaPath[kBidiPathChars];  // e.g. "\Printer.Configuration.Paper:Tray1"
  WCHAR oid[kBidiShortChars];
  LONG drvPrinterEvent;  // the attribute is "true"
  LONG deviceIndex;      // the attribute is "true", or an "installed" element
  LONG indexed;          // inside an "indexedproperty"
  LONG constant;         // a "const" element
  LONG constantValue;    // a "const" element
  LONG reserved1;
  LONG refreshInterval;  // at least kBidiMinRefreshInterval
  LONG valueType;        // BIDI_TYPE
  BYTE reserved2[8];
  WCHAR lookups[kBidiLookupCount][kBidiShortChars];
  BYTE reserved3[8];
  union {
    LONG number;                  // BIDI_INT, BIDI_BOOL
    WCHAR text[kBidiValueChars];  // BIDI_STRING, BIDI_TEXT
  } value;
};
static_assert(sizeof(BidiEntry) == 2240);
static_assert(offsetof(BidiEntry, oid) == 520 && offsetof(BidiEntry, drvPrinterEvent) == 648);
static_assert(offsetof(BidiEntry, deviceIndex) == 652 && offsetof(BidiEntry, indexed) == 656);
static_assert(offsetof(BidiEntry, constant) == 660 && offsetof(BidiEntry, constantValue) == 664);
static_assert(offsetof(BidiEntry, reserved1) == 668 && offsetof(BidiEntry, refreshInterval) == 672);
static_assert(offsetof(BidiEntry, valueType) == 676 && offsetof(BidiEntry, reserved2) == 680);
static_assert(offsetof(BidiEntry, lookups) == 688 && offsetof(BidiEntry, reserved3) == 1712);
static_assert(offsetof(BidiEntry, value) == 1720);

// Reads a bidi document (root "bidi:Notification" or "bidi:Schema") into at
// most maxEntries zero-filled entries allocated from the process heap and
// returns how many it filled. The array comes back through entries even
// when it holds none; a document that cannot be read (no XML class, not
// XML, another root, no memory) gives 0 and no array. The calling thread
// must have COM initialised.
DWORD ParseBidiDocument(LPCWSTR document, DWORD maxEntries, BidiEntry** entries);
