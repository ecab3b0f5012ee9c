// The label spec record that sets the printer up ("PRS" at every page start,
// "FES" to feed or cut once) and the pieces every record of the printer
// command stream shares: framing, header and decimal fields.
//
// Every record is sent as STX, the record, ETX. A record begins with the
// 8-byte header: the model's prefix ("73200", "52200", "5F200", "8T200")
// and a three-letter command. Parameters are fixed-width ASCII decimals.
#pragma once
#include <windows.h>

#include "settings/settings_image.h"

namespace kv {

inline constexpr BYTE kRecordStart = 0x02;  // STX
inline constexpr BYTE kRecordEnd = 0x03;    // ETX
inline constexpr DWORD kRecordHeaderSize = 8;
inline constexpr DWORD kMaxSpecRecordSize = 262;  // without STX and ETX

enum class SpecCommand { PRS, FES };

// Writes the 8-byte header: the image's model prefix and command (three
// letters, e.g. "EOP").
void WriteRecordHeader(const SettingsImage& image, const char* command, BYTE* out);

// Writes value as a decimal field of width characters (at most 16): the
// value as a signed, or unsigned, 16-bit number formatted zero-padded to at
// least width characters, of which the first width are kept. So 7 in 3
// gives "007", -4 in 3 "-04", 9999 in 3 "999".
void WriteDecimalField(BYTE* out, DWORD width, LONG value, bool isUnsigned = false);

// Label geometry (0.1 mm) in dots of the image's model: (dpmm * v + 5) / 10.
LONG LabelDots(const SettingsImage& image, LONG tenthsOfMm);

// The raster lines of a page of a label: the top margin, the rest of the
// label, the blank lines that pad the total to the model's multiple, and
// the total sent in the spec record.
struct PageLines {
  LONG topMargin;
  LONG body;
  LONG padding;
  LONG total;
};
PageLines PageLineCount(const SettingsImage& image, LONG labelId);

// Size of the image's model's spec record: 180, 260, 262 or 208 bytes.
DWORD SpecRecordSize(const SettingsImage& image);

// Builds the spec record of the image's model for a label (normally
// `labelId` of the image) into out, without STX and ETX. Returns its size,
// or 0 with ERROR_INSUFFICIENT_BUFFER when out cannot hold it.
DWORD BuildSpecRecord(const SettingsImage& image, LONG labelId, SpecCommand command, BYTE* out, DWORD outSize);

// Frames a record: STX, the record, ETX. Returns size + 2, or 0 with
// ERROR_INSUFFICIENT_BUFFER when out cannot hold it.
DWORD FrameRecord(const BYTE* record, DWORD size, BYTE* out, DWORD outSize);

}  // namespace kv
