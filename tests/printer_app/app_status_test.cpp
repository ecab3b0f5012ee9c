// The printer's stop replies read and mapped to state reasons; replies that
// are not one are refused, never read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_status.h"
#include "settings/catalogue.h"

namespace {

// Copies the characters one by one into bytes.
std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Puts the record between byte 0x02 and byte 0x03, after the length "0026". That length is 26
// because each whole record in the table has 8+3+1+1+8+1+4 characters.
std::string StopReply(const std::string& record) { return "\x02" "0026" + record + "\x03"; }

TEST(PrinterStatus, AsksEachModelWithItsPrefix) {
  // The request carries the model's two-character prefix ("73" or "8T") before "200ERS". Its
  // length "0008" counts those eight characters.
  EXPECT_EQ(kv::app::StopRequest(kv::kModelKV730Ne), Bytes("\x02" "000873200ERS\x03"));
  EXPECT_EQ(kv::app::StopRequest(kv::kModelKV8800T), Bytes("\x02" "00088T200ERS\x03"));
}

// The message is the three digits after the eight-character header: "004" gives 4 and "263" gives
// 263. The reply is refused with -1 for non-digits, for "STS" instead of "ERS", and for a record
// one character short of its stated 0026. It is also refused for a wrong first byte, for a stated
// length of 0027 and for an empty reply.
TEST(PrinterStatus, ReadsTheMessageOnlyFromAWholeStopReply) {
  const struct {
    std::string reply;
    int message;
  } kCases[] = {
      {StopReply("52200ERS" "004" "0" "1" "00000002" "0" "0000"), 4},
      {StopReply("8T200ERS" "263" "0" "0" "00000000" "1" "9999"), 263},
      {StopReply("73200ERS" "000" "0" "0" "00000000" "0" "0000"), 0},
      {StopReply("73200ERS" "0x4" "0" "0" "00000000" "0" "0000"), -1},       // not digits
      {StopReply("73200STS" "004" "0" "0" "00000000" "0" "0000"), -1},       // another reply
      {StopReply("73200ERS" "004" "0" "0" "00000000" "0" "000"), -1},        // cut short
      {"\x01" "0026" "73200ERS" "004" "0" "0" "00000000" "0" "0000" "\x03", -1},
      {"\x02" "0027" "73200ERS" "004" "0" "0" "00000000" "0" "0000" "\x03", -1},
      {"", -1},
  };
  for (const auto& c : kCases) EXPECT_EQ(kv::app::StopMessage(Bytes(c.reply)), c.message) << c.reply;
}

// The same message number means different things on different models. 67 asks for media on the
// KV-730Ne but is "other" on the KV-5200T. 901 is busy, with no reason, and 999 is offline.
TEST(PrinterStatus, MapsEachModelsMessagesToReasons) {
  const struct {
    int model;
    int message;
    pappl_preason_t reasons;
  } kCases[] = {
      {kv::kModelKV730Ne, 0, PAPPL_PREASON_NONE},
      {kv::kModelKV730Ne, 4, PAPPL_PREASON_MEDIA_EMPTY},
      {kv::kModelKV730Ne, 2, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
      {kv::kModelKV730Ne, 67, PAPPL_PREASON_MEDIA_NEEDED},
      {kv::kModelKV5200T, 67, PAPPL_PREASON_OTHER},  // the 730Ne's number, not this model's
      {kv::kModelKV5200T, 49, PAPPL_PREASON_MEDIA_NEEDED},
      {kv::kModelKV5200T24, 46, PAPPL_PREASON_COVER_OPEN},
      {kv::kModelKV8800T, 263, PAPPL_PREASON_COVER_OPEN},
      {kv::kModelKV8800T, 264, PAPPL_PREASON_MEDIA_JAM},
      {kv::kModelKV5200T, 901, PAPPL_PREASON_NONE},  // busy, not stopped
      {kv::kModelKV8800T, 999, PAPPL_PREASON_OFFLINE},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(kv::app::StopReasons(c.model, c.message), c.reasons) << c.model << " " << c.message;
    // Each mapped reason must lie within the kStopReasons bits; a bit outside them would, as the
    // message says, never be cleared.
    EXPECT_EQ(c.reasons & ~kv::app::kStopReasons, 0) << "a reason never cleared";
  }
}

}  // namespace
