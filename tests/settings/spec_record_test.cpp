// Spec records of every model, checked against records worked out by hand
// from the record tables; decimal fields and line counts.
#include <cstring>
#include <functional>
#include <string>

#include "settings/spec_record.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using kv::SettingsImage;

// The buffer starts as width '?' characters, so any position WriteDecimalField leaves unwritten
// shows up in the comparison.
std::string Field(LONG value, DWORD width, bool isUnsigned = false) {
  std::string text(width, '?');
  kv::WriteDecimalField(reinterpret_cast<BYTE*>(text.data()), width, value, isUnsigned);
  return text;
}

// The value is cut to 16 bits, signed or unsigned, zero-padded after any sign and truncated to its
// first width characters. For example, 70000 unsigned is 70000 - 65536 = 4464, 40000 signed is
// -25536 and shows as "-2553", and 123456 signed is 57920 - 65536 = -7616 and shows as "-07616".
TEST(DecimalField, ZeroPaddedFirstCharactersOf16BitValues) {
  const struct {
    LONG value;
    DWORD width;
    bool isUnsigned;
    const char* text;
  } cases[] = {
      {7, 3, false, "007"},      {-4, 3, false, "-04"},       {9999, 3, false, "999"},   {-2, 4, false, "-002"},
      {-40, 3, false, "-40"},    {0, 6, false, "000000"},     {12, 4, false, "0012"},    {-1, 1, false, "-"},
      {6000, 5, true, "06000"},  {65535, 4, true, "6553"},    {70000, 4, true, "4464"},  {40000, 5, false, "-2553"},
      {-1, 5, true, "65535"},    {123456, 6, false, "-07616"}, {1536, 4, false, "1536"},
  };
  // The streamed value and width name the failing case.
  for (const auto& c : cases) {
    EXPECT_EQ(Field(c.value, c.width, c.isUnsigned), c.text) << c.value << " in " << c.width;
  }
}

class SpecRecord : public SpoolerTest {
 protected:
  std::string Build(const SettingsImage& image, LONG labelId, kv::SpecCommand command = kv::SpecCommand::PRS) {
    // The ten bytes beyond the largest record size stay '#' unless the builder writes past the
    // size it reports.
    BYTE record[kv::kMaxSpecRecordSize + 10];
    std::fill(std::begin(record), std::end(record), '#');
    DWORD size = kv::BuildSpecRecord(image, labelId, command, record, sizeof record);
    EXPECT_EQ(size, kv::SpecRecordSize(image));
    // The byte just after the reported size must still be '#', which proves the builder wrote no
    // more than it reported.
    EXPECT_EQ(record[size], '#');
    return std::string(reinterpret_cast<char*>(record), size);
  }

  // Defaults of a model, the current label a user label with margins,
  // negative shifts and some printer-spec values changed from their
  // defaults.
  SettingsImage Prepared(int model, LONG issueMode) {
    // Each call starts from the stored defaults, so one test's changes never reach another model
    // or mode.
    SettingsImage image = Defaults(model);
    kv::LabelRecord& label = image.device.userLabels[0];
    std::u16string_view name = u"テスト";
    std::copy(name.begin(), name.end(), label.name);
    // The user label and devmode.labelId both carry 260, so Build(image, 260) selects this label.
    label.labelId = 260;
    label.width = 500;
    label.length = 301;
    label.marginLeft = 20;
    label.marginTop = 30;
    label.marginRight = 10;
    label.marginBottom = 5;
    label.gap = 25;
    label.labelType = 1;
    label.sensorType = 1;
    label.speed = 125;
    label.density = 45;
    label.sensorDetect = 0;
    label.issueMode = issueMode;
    label.feedAtJobEnd = 1;
    label.ribbonWidth = 60;
    label.cutEveryUnit = 1;
    label.cutUnit = 3;
    label.backfeedLongLabels = 0;
    label.headCheck = 1;
    label.headCheckTiming = 1;
    label.headCheckCount = 250;
    image.devmode.labelId = 260;
    // Negative shifts check the sign handling of the narrow fields; they show as "-07" and "-15"
    // in every record.
    image.devmode.shiftRight = -7;
    image.devmode.shiftDown = -15;
    image.devmode.copies = 12;
    // specAD covers the KV-730Ne and KV-8800T records and specB the two KV-5200T records, as the
    // expected strings show.
    image.device.specAD.autoFeedAfterIssue = 1;
    image.device.specAD.speedAdjust = 5;
    image.device.specB.autoFeedAfterIssue = 1;
    image.device.specB.extRewinderType = 1;
    image.device.specB.feedPositionBase = 1;
    image.device.specB.reverseTorqueAdjust = -33;
    image.device.specB.frontTorqueAdjust = -40;
    return image;
  }
};

// The hand-worked records of the prepared label. Label 500 x 301 with top
// margin 30 and gap 25 (0.1 mm):
//   8 dpm:  width 400, length 241, gap 20; lines 24 + 217 = 241, padded to 245
//   12 dpm: width 600, length 361, gap 30; lines 36 + 325 = 361, padded to 365
//   24 dpm: width 1200, length 722, gap 60; lines 72 + 650 = 722, even: 722
// Mode-dependent: ext (issue mode 2), peel (1), cut (3), auto feed and the
// KV-5200T cutter distance (bottom-mounted rewinder as feed reference).
std::string KV730Record(char ext, char peel, char autoFeed) {
  // The 8-byte header is a 5-character model code followed by the command. This record has no cut
  // flag, and copies "0012" starts at offset 36, which ExamplesOfTheRecordTables relies on.
  return std::string("73200PRS") + "0400" + "0241" + "020" + "125" + "045" + "1" + ext + peel + "0" + "1" + "-07" +
         "-15" + "0012" + "1" + "015" + "002" + "003" + "0365" + "0365" + "090" + "165" + "010" + "-05" + autoFeed +
         "60" + "40" + "45" + "45" + "60" + "40" + "-002" + "-004" + "20" + "01" + "0000" + "0000" + "080" + "075" +
         "060" + "010" + "1" + "065" + "0" + "50" + "070" + "010" + "010" + "060" + "0" + "50" + "035" + "70" + "016" +
         "0200" + "050" + "010" + "090" + "060" + "0" + "0" + "010" + "000000" + "0640" + "0245";
}

// The arguments are ordered ext, peel, autoFeed, cut, unlike the KV-5200T builders. Here the cut
// flag sits near the end of the record, not after peel.
std::string KV8800Record(char ext, char peel, char autoFeed, char cut) {
  return std::string("8T200PRS") + "0600" + "0361" + "030" + "125" + "045" + "1" + ext + peel + "0" + "1" + "-07" +
         "-15" + "0012" + "1" + "014" + "002" + "014" + "0548" + "0548" + "158" + "248" + "007" + "007" + autoFeed +
         "60" + "40" + "45" + "45" + "60" + "40" + "-002" + "-004" + "20" + "01" + "0000" + "0000" + "080" + "075" +
         "060" + "000" + "1" + "065" + "0" + "00" + "070" + "010" + "010" + "090" + "024" + "035" + "70" + "000" +
         "0200" + "050" + "120" + "090" + "048" + "005" + "750" + "40" + "0" + "3" + "0" + "0960" + "0365" + cut +
         "003" + "0" + "05" + "0305" + "1" + "1" + "0250" + "075" + "1" + "2200" + "001";
}

// The torque pairs go out as min, max and change-with-temperature, stop.
std::string LayoutBTail(const char* saverDelays) {
  // Shared by both KV-5200T resolutions. Only the saver-delay tail passed in differs between them.
  return std::string("080") + "060" + "019" + "017" + "010" + "026" + "019" + "-33" + "20" + "60" + "10" + "01" +
         "01" + "16" + "58" + "-40" + "50" + "90" + "20" + "00" + "20" + "01" + "17" + "05" + "60" + "45" + "85" +
         "67" + "45" + "05" + "45" + "35" + "30" + "20" + "35" + "10" + saverDelays;
}

// At 12 dpm the width is 500 x 1.2 = 600 and the length 301 x 1.2 = 361. The cutter argument is
// the three-digit cutter distance placed after "135".
std::string KV5200Record(char ext, char peel, char cut, char autoFeed, const char* cutter) {
  return std::string("52200PRS") + "0600" + "0361" + "030" + "125" + "045" + "1" + ext + peel + cut + "0" + "0" +
         "1" + autoFeed + "1" + "1" + "-07" + "-15" + "0012" + "060" + "10" + "0003" + "0" + "0" + "07" + "000" +
         "1" + "13" + "03" + "07" + "40" + "1010" + "1010" + "135" + cutter + "0463" + "80" + "75" + "60" + "1" +
         "1" + "0250" + "025" + "070" + "010" + "010" + "060" + "035" + "016" + "0200" + "050" + "200" + "090" +
         "010" + "026" + "005" + "075" + "030" + "002" + "00" + "50" + "000" + LayoutBTail("0" "0" "000" "010" "080" "0") +
         "1536" + "0365";
}

std::string KV5200x24Record(char ext, char peel, char cut, char autoFeed, const char* cutter) {
  // At 24 dpm the length uses five digits and the gap four: 301 x 2.4 = 722 and 25 x 2.4 = 60.
  return std::string("5F200PRS") + "1200" + "00722" + "0060" + "125" + "045" + "1" + ext + peel + cut + "0" + "0" +
         "1" + autoFeed + "1" + "1" + "-07" + "-15" + "0012" + "060" + "10" + "0003" + "0" + "0" + "07" + "000" +
         "1" + "13" + "03" + "07" + "40" + "2020" + "2020" + "270" + cutter + "0926" + "80" + "75" + "60" + "1" +
         "1" + "0250" + "025" + "070" + "010" + "010" + "060" + "035" + "032" + "0200" + "050" + "400" + "090" +
         "010" + "026" + "005" + "075" + "030" + "004" + "000" + "50" + "000" + LayoutBTail("0" "000" "020" "160") +
         "2688" + "00722";
}

TEST_F(SpecRecord, EveryModelAndIssueModeFieldByField) {
  // Issue modes 0 to 3. Mode 1 sets peel, 2 sets ext and 3 sets cut; mode 0 sets none of the
  // three.
  for (LONG mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    char ext = mode == 2 ? '1' : '0', peel = mode == 1 ? '1' : '0', cut = mode == 3 ? '1' : '0';
    // Layout A/D: no automatic feed with the external rewinder unless forced.
    char autoFeedAD = mode == 2 ? '0' : '1';
    // Layout B: only the bottom-mounted rewinder stops it, and then its
    // cutter is the reference.
    char autoFeedB = mode == 2 ? '0' : '1';
    // The cutter distance switches in mode 2 only, because Prepared sets both the bottom-mounted
    // rewinder type and the feed-position base. The 24 dpm values are twice the 12 dpm ones: 415
    // becomes 830 and 220 becomes 440.
    const char* cutter5200 = mode == 2 ? "415" : "220";
    const char* cutter24 = mode == 2 ? "830" : "440";
    // The entries are indexed by model, in the same order as kPrinterNames.
    const std::string expected[] = {
        KV730Record(ext, peel, autoFeedAD),
        KV5200Record(ext, peel, cut, autoFeedB, cutter5200),
        KV5200x24Record(ext, peel, cut, autoFeedB, cutter24),
        KV8800Record(ext, peel, autoFeedAD, cut),
    };
    for (int model = 0; model < kv::kModelCount; ++model) {
      std::string record = Build(Prepared(model, mode), 260);
      // Checks the size both against the model table and against the hand-built string, so a wrong
      // expectation is told apart from a wrong builder.
      ASSERT_EQ(record.size(), kv::kModels[model].specRecordSize) << model;
      ASSERT_EQ(expected[model].size(), record.size()) << model;
      // Comparing byte by byte makes a failure name the first wrong offset instead of dumping two
      // long strings.
      for (size_t offset = 0; offset < record.size(); ++offset) {
        ASSERT_EQ(record[offset], expected[model][offset]) << "model " << model << " offset " << offset;
      }
    }
  }
}

TEST_F(SpecRecord, ConditionsOfTheModeDependentFields) {
  // Layout A/D: forcing the issue keeps the automatic feed.
  SettingsImage image = Prepared(kv::kModelKV730Ne, 2);
  image.device.specAD.forcedIssueExtRewinder = 1;
  std::string record = Build(image, 260);
  // Offset 70 is the KV-730Ne auto-feed flag, which is "0" in mode 2 without forcing.
  EXPECT_EQ(record.substr(70, 1), "1");
  EXPECT_EQ(record.substr(162, 1), "1");
  // Layout B: the front-mounted rewinder keeps it, and the body cutter.
  image = Prepared(kv::kModelKV5200T, 2);
  image.device.specB.extRewinderType = 0;
  record = Build(image, 260);
  // In the KV-5200T record, offset 32 is auto feed and 33 the byte after it. Rewinder type 0 gives
  // "10" here, where Prepared's mode 2 gives "01".
  EXPECT_EQ(record.substr(32, 2), "10");
  // Offset 81 is the cutter distance. It stays "220" unless both the rewinder type and the
  // feed-position base are 1.
  EXPECT_EQ(record.substr(81, 3), "220");
  image.device.specB.extRewinderType = 1;
  image.device.specB.feedPositionBase = 0;
  record = Build(image, 260);
  EXPECT_EQ(record.substr(32, 2), "01");
  EXPECT_EQ(record.substr(81, 3), "220");
  image.device.specB.forcedIssueExtRewinder = 1;
  record = Build(image, 260);
  EXPECT_EQ(record.substr(32, 1), "1");
  // Forcing the issue sets auto feed again even with the bottom-mounted rewinder.
  EXPECT_EQ(record.substr(241, 1), "1");
  // The KV-8800T speed adjustment is sent as a flag.
  image = Prepared(kv::kModelKV8800T, 0);
  image.device.specAD.speedAdjust = 0;
  // A speed adjustment of 0 writes "0" at offset 200, whereas Prepared's value of 5 writes "1".
  EXPECT_EQ(Build(image, 260).substr(200, 1), "0");
}

TEST_F(SpecRecord, ExamplesOfTheRecordTables) {
  struct Case {
    const char* what;
    int model;
    std::function<void(SettingsImage&)> set;
    LONG labelId;
    size_t offset;
    const char* text;
  };
  auto none = [](SettingsImage&) {};
  // The returned closure captures width and length by value because it outlives this call.
  auto custom = [](LONG width, LONG length) {
    return [=](SettingsImage& image) {
      image.devmode.customLabel.width = width;
      image.devmode.customLabel.length = length;
    };
  };
  // Each case gives a model index, an image change, a label id and the expected text at an offset.
  // Label 257 uses a stored label's defaults and 256 the devmode's custom label. For example, 1120
  // x 2.4 = 2688 for the width and 2500 x 2.4 = 6000 for the five-digit length.
  const Case cases[] = {
      {"KV-730Ne label 257 width", 0, none, 257, 8, "0640"},
      {"KV-730Ne label 257 length", 0, none, 257, 12, "0440"},
      {"KV-730Ne label 257 gap, speed, density", 0, none, 257, 16, "016100058"},
      {"KV-730Ne label 257 total lines", 0, none, 257, 176, "0440"},
      {"24dpm custom width", 2, custom(1120, 2500), 256, 8, "2688"},
      {"24dpm custom length in 5 digits", 2, custom(1120, 2500), 256, 12, "06000"},
      {"24dpm custom total lines", 2, custom(1120, 2500), 256, 257, "06000"},
      {"KV-5200T length 801", 1, custom(800, 801), 256, 12, "0961"},
      {"KV-5200T length 801 total", 1, custom(800, 801), 256, 256, "0965"},
      {"peelOffsetWide -2", 0, none, 257, 83, "-002"},
      {"frontTorqueAdjust -40", 1, [](SettingsImage& i) { i.device.specB.frontTorqueAdjust = -40; }, 257, 197, "-40"},
      {"KV-8800T cut unit off",
       3, [](SettingsImage& i) { i.devmode.customLabel.cutEveryUnit = 0, i.devmode.customLabel.cutUnit = 4; }, 256,
       181, "999"},
      {"KV-5200T cut unit off",
       1, [](SettingsImage& i) { i.devmode.customLabel.cutEveryUnit = 0; }, 256, 50, "9999"},
      {"copies 12", 0, [](SettingsImage& i) { i.devmode.copies = 12; }, 257, 36, "0012"},
      {"no such label: no size", 0, none, 4242, 8, "00000000"},
      {"no such label: fallbacks", 0, none, 4242, 16, "000000-01"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh defaults so earlier changes do not carry over.
    SettingsImage image = Defaults(c.model);
    c.set(image);
    std::string record = Build(image, c.labelId);
    // Only as many characters as the expected text are compared, starting at the case's offset.
    EXPECT_EQ(record.substr(c.offset, std::string(c.text).size()), c.text) << c.what;
  }
}

TEST_F(SpecRecord, FeedRecordDiffersOnlyInItsCommand) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    SettingsImage image = Prepared(model, 0);
    std::string print = Build(image, 260, kv::SpecCommand::PRS);
    std::string feed = Build(image, 260, kv::SpecCommand::FES);
    // Bytes 5 to 7 hold the command; every other byte must match the print record.
    EXPECT_EQ(feed.substr(5, 3), "FES");
    EXPECT_EQ(feed.substr(0, 5) + feed.substr(8), print.substr(0, 5) + print.substr(8));
  }
}

TEST_F(SpecRecord, TooSmallBufferAndFraming) {
  SettingsImage image = Defaults(kv::kModelKV8800T);
  BYTE record[kv::kMaxSpecRecordSize];
  SetLastError(0);
  // 207 is one byte short of the 208-byte KV-8800T record. The builder returns 0 and sets
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(kv::BuildSpecRecord(image, 257, kv::SpecCommand::PRS, record, 207), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(kv::BuildSpecRecord(image, 257, kv::SpecCommand::PRS, record, sizeof record), 208u);

  BYTE framed[kv::kMaxSpecRecordSize + 2];
  // Framing adds two bytes, 0x02 before and 0x03 after the unchanged record, so 208 becomes 210
  // and a 209-byte buffer is one short.
  ASSERT_EQ(kv::FrameRecord(record, 208, framed, sizeof framed), 210u);
  EXPECT_EQ(framed[0], 0x02);
  EXPECT_EQ(std::memcmp(framed + 1, record, 208), 0);
  EXPECT_EQ(framed[209], 0x03);
  SetLastError(0);
  EXPECT_EQ(kv::FrameRecord(record, 208, framed, 209), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  BYTE header[8];
  // The header alone is the model code followed by any three-character command, here "CTS".
  kv::WriteRecordHeader(image, "CTS", header);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 8), "8T200CTS");
}

TEST_F(SpecRecord, PageLineCounts) {
  const struct {
    const char* what;
    int model;
    LONG length, top;
    kv::PageLines lines;
  } cases[] = {
      {"KV-730Ne 55 mm", 0, 550, 0, {0, 440, 0, 440}},
      {"KV-730Ne 55 mm, 5 mm top margin", 0, 550, 50, {40, 400, 0, 440}},
      {"KV-5200T 80.1 mm", 1, 801, 0, {0, 961, 4, 965}},
      {"KV-8800T 30.1 mm, 3 mm top margin", 3, 301, 30, {36, 325, 4, 365}},
      {"24dpm odd", 2, 2503, 0, {0, 6007, 1, 6008}},
      {"24dpm even", 2, 2500, 0, {0, 6000, 0, 6000}},
  };
  for (const auto& c : cases) {
    SettingsImage image = Defaults(c.model);
    image.devmode.customLabel.length = c.length;
    image.devmode.customLabel.marginTop = c.top;
    // Label id 256 makes the count use the devmode's custom label set just above.
    kv::PageLines lines = kv::PageLineCount(image, 256);
    EXPECT_EQ(lines.topMargin, c.lines.topMargin) << c.what;
    EXPECT_EQ(lines.body, c.lines.body) << c.what;
    EXPECT_EQ(lines.padding, c.lines.padding) << c.what;
    EXPECT_EQ(lines.total, c.lines.total) << c.what;
  }
}

}  // namespace
}  // namespace settings_test
