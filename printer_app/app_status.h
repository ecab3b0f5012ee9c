// The printer's state as IPP printer-state-reasons: the printer is asked
// whether it stopped ("ERS", the same question the language monitor asks
// between labels) and its message number is mapped to the reasons clients
// know.
#pragma once
#include <pappl/pappl.h>
#include <windows.h>

#include <span>
#include <vector>

namespace kv::app {

// The "ERS" reply record: header, message number, flags, counters.
inline constexpr DWORD kStopRecordSize = 26;

// The framed "ERS" request of a model.
std::vector<BYTE> StopRequest(int model);
// Bytes of the framed reply: STX, four length digits, the record, ETX.
DWORD StopReplySize();
// The printer's message number from a framed reply (0 when it runs), or
// -1 for a reply that is not one.
int StopMessage(std::span<const BYTE> reply);
// The reasons of a model's message number; "other" for a stop of no
// standard reason.
pappl_preason_t StopReasons(int model, int message);
// Every reason StopReasons gives, to clear when the printer runs again.
inline constexpr pappl_preason_t kStopReasons = static_cast<pappl_preason_t>(
    PAPPL_PREASON_OTHER | PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MARKER_SUPPLY_EMPTY | PAPPL_PREASON_MEDIA_EMPTY |
    PAPPL_PREASON_MEDIA_JAM | PAPPL_PREASON_MEDIA_NEEDED | PAPPL_PREASON_OFFLINE);
// The printer's stop reasons set to these, the other stop reasons cleared.
void ShowStopReasons(pappl_printer_t* printer, pappl_preason_t reasons);

}  // namespace kv::app
