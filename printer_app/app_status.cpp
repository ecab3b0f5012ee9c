#include "app_status.h"

#include <array>
#include <cstring>
#include <string>

#include "app_device.h"
#include "settings/catalogue.h"
#include "settings/spec_record.h"

namespace kv::app {
namespace {

constexpr DWORD kMessageOffset = 8;

// The printer's message numbers by model (0: the model has no such stop)
// and the reasons each stands for.
struct StopReason {
  std::array<int, kModelCount> message;
  pappl_preason_t reasons;
};
constexpr StopReason kStopReasonTable[] = {
    {{1, 1, 1, 1}, PAPPL_PREASON_COVER_OPEN},  // the head is up
    {{2, 2, 2, 2}, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {{3, 3, 3, 3}, PAPPL_PREASON_MEDIA_JAM},  // no gap or mark where one should be
    {{4, 4, 4, 4}, PAPPL_PREASON_MEDIA_EMPTY},
    {{67, 49, 49, 49}, PAPPL_PREASON_MEDIA_NEEDED},  // the label is not the job's size
    {{0, 29, 29, 29}, PAPPL_PREASON_MEDIA_JAM},      // cutter
    {{0, 46, 46, 46}, PAPPL_PREASON_COVER_OPEN},
    {{0, 0, 0, 263}, PAPPL_PREASON_COVER_OPEN},  // cutter unit
    {{0, 0, 0, 264}, PAPPL_PREASON_MEDIA_JAM},   // no label reached the cutter
    {{999, 999, 999, 999}, PAPPL_PREASON_OFFLINE},  // stopped at the printer's panel
    {{901, 901, 901, 0}, PAPPL_PREASON_NONE},       // busy: not a stop
};

}  // namespace

std::vector<BYTE> StopRequest(int model) {
  return FramedRequest(std::string(kModels[model].recordPrefix) + "ERS");
}

DWORD StopReplySize() { return static_cast<DWORD>(FramedSize(kStopRecordSize)); }

int StopMessage(std::span<const BYTE> reply) {
  const std::span<const BYTE> record = ReplyRecord(reply, kStopRecordSize);
  if (record.empty() || std::memcmp(record.data() + 5, "ERS", 3) != 0) return -1;
  int message = 0;
  for (DWORD i = kMessageOffset; i < kMessageOffset + 3; ++i) {
    if (record[i] < '0' || record[i] > '9') return -1;
    message = message * 10 + (record[i] - '0');
  }
  return message;
}

void ShowStopReasons(pappl_printer_t* printer, pappl_preason_t reasons) {
  papplPrinterSetReasons(printer, reasons, static_cast<pappl_preason_t>(kStopReasons & ~reasons));
}

pappl_preason_t StopReasons(int model, int message) {
  if (message == 0) return PAPPL_PREASON_NONE;
  for (const StopReason& stop : kStopReasonTable)
    if (stop.message[model] == message) return stop.reasons;
  return PAPPL_PREASON_OTHER;
}

}  // namespace kv::app
