// The DEVMODE check, the merge of a caller's DEVMODE and the rebuild of the
// standard fields.
#include <cstring>
#include <functional>
#include <vector>

#include "platform/settings.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using kv::DriverDevmode;
using kv::SettingsImage;

// Builds the model 0 defaults for the printer name "KV730", then sets the signature itself so the
// devmode carries the value CheckDevmode looks for.
SettingsImage FirstModelDefaults() {
  SettingsImage image;
  kv::BuildDefaultSettings(image, nullptr, u"KV730");
  image.devmode.signature = kv::kDevmodeSignature;
  return image;
}

// This driver's own DEVMODE for the printer "KV730".
DriverDevmode OwnDevmode() { return FirstModelDefaults().devmode; }

// The whole field is zeroed first, so a name shorter than CCHDEVICENAME ends with zeros and none
// of the previous name is left behind.
void SetName(WCHAR (&field)[CCHDEVICENAME], std::u16string_view name) {
  std::fill(std::begin(field), std::end(field), 0);
  std::copy(name.begin(), name.end(), field);
}

// Each case changes one thing in an otherwise own devmode and expects exactly its bit: 0x01 spec
// version, 0x02 driver version, 0x04 size, 0x08 driver extra, 0x10 signature, 0x20 name.
TEST(CheckDevmode, EachConditionHasItsBit) {
  const struct {
    const char* what;
    std::function<void(DriverDevmode&)> change;
    DWORD mask;
  } cases[] = {
      {"own", [](DriverDevmode&) {}, 0},
      {"spec version", [](DriverDevmode& d) { d.dm.dmSpecVersion = 0x0400; }, 0x01},
      {"driver version", [](DriverDevmode& d) { d.dm.dmDriverVersion = 0x0309; }, 0x02},
      // The signature is looked for at the end of the sizes given.
      {"size", [](DriverDevmode& d) { d.dm.dmSize = 216; }, 0x04 | 0x10},
      {"driver extra 287", [](DriverDevmode& d) { d.dm.dmDriverExtra = 287; }, 0x08 | 0x10},
      {"driver extra 3", [](DriverDevmode& d) { d.dm.dmDriverExtra = 3; }, 0x08 | 0x10},
      {"driver extra 0", [](DriverDevmode& d) { d.dm.dmDriverExtra = 0; }, 0x08 | 0x10},
      {"signature", [](DriverDevmode& d) { d.signature ^= 1; }, 0x10},
      {"other printer", [](DriverDevmode& d) { SetName(d.dm.dmDeviceName, u"KV8800"); }, 0x20},
      {"case differs", [](DriverDevmode& d) { SetName(d.dm.dmDeviceName, u"kv730"); }, 0x20},
      {"server and port parts", [](DriverDevmode& d) { SetName(d.dm.dmDeviceName, u"\\\\host\\KV730,winspool"); }, 0},
      {"shorter name", [](DriverDevmode& d) { SetName(d.dm.dmDeviceName, u"KV7"); }, 0},
      {"empty name", [](DriverDevmode& d) { SetName(d.dm.dmDeviceName, u""); }, 0},
      {"unterminated name",
       [](DriverDevmode& d) { std::fill(std::begin(d.dm.dmDeviceName), std::end(d.dm.dmDeviceName), u'K'); }, 0x20},
  };
  // Each case starts from a fresh copy, so no change is carried into the next case.
  for (const auto& c : cases) {
    DriverDevmode devmode = OwnDevmode();
    c.change(devmode);
    // The buffer size passed is the whole DriverDevmode, so only the header fields, not the length
    // of the buffer, decide where the signature is looked for.
    EXPECT_EQ(kv::CheckDevmode(&devmode.dm, sizeof devmode, u"KV730"), c.mask) << c.what;
  }
  DriverDevmode devmode = OwnDevmode();
  // With no printer name, the name is not compared, so an own devmode gives 0.
  EXPECT_EQ(kv::CheckDevmode(&devmode.dm, sizeof devmode, nullptr), 0u);
  // A server prefix on the printer name passed in is accepted, just as a prefix in the devmode's
  // name is.
  EXPECT_EQ(kv::CheckDevmode(&devmode.dm, sizeof devmode, u"\\\\server\\KV730"), 0u);
  // A null devmode sets bits 0x01 to 0x10, giving 0x1F; the name bit 0x20 stays clear.
  EXPECT_EQ(kv::CheckDevmode(nullptr, 0, u"KV730"), 0x1Fu);
}

// A buffer of exactly the bytes the caller passes, so that reading past it
// is caught.
std::vector<BYTE> Truncated(const DriverDevmode& devmode, size_t bytes) {
  // The vector holds only the first bytes of the devmode, so nothing past the length the caller
  // gives is inside the buffer.
  const BYTE* data = reinterpret_cast<const BYTE*>(&devmode);
  return std::vector<BYTE>(data, data + bytes);
}

TEST(CheckDevmode, NeverReadsPastTheBufferTheCallerPassed) {
  DriverDevmode own = OwnDevmode();
  // One byte short of the signature: the signature counts as missing.
  std::vector<BYTE> shortBuffer = Truncated(own, sizeof own - 1);
  // The header is intact but the last byte of the signature is outside the buffer, so only the
  // signature bit is set.
  EXPECT_EQ(kv::CheckDevmode(reinterpret_cast<DEVMODEW*>(shortBuffer.data()), shortBuffer.size(), u"KV730"), 0x10u);
  // Sizes that promise far more than the buffer holds.
  for (WORD extra : {288, 4000, 65535}) {
    // Each extra size is tried with byte counts from 0 up past the header; dmDriverExtra claims at
    // least 288 private bytes that the buffer does not hold.
    DriverDevmode devmode = own;
    devmode.dm.dmDriverExtra = extra;
    for (size_t bytes : {0, 1, 64, 70, 72, 75, 76, 220, 260, 420, 427, 500, 507}) {
      std::vector<BYTE> buffer = Truncated(devmode, bytes);
      auto* input = reinterpret_cast<DEVMODEW*>(buffer.data());
      DWORD mask = kv::CheckDevmode(input, bytes, u"KV730");
      // For these cuts the signature can never be found, so its bit must be set whatever else is
      // reported.
      EXPECT_NE(mask & 0x10, 0u) << extra << " " << bytes;
      SettingsImage image = FirstModelDefaults();
      // Merging with the mask CheckDevmode gave must not touch the image's signature, even though
      // the input is cut short.
      kv::MergeDevmode(image, input, bytes, nullptr, u"KV730", 1, mask);
      // The image still carries this driver's signature after merging a cut-short input.
      EXPECT_EQ(image.devmode.signature, kv::kDevmodeSignature);
    }
  }
}

TEST(IsOwnDevmode, DeviceNameCountsBeforeVistaAndFromWindows8On) {
  DriverDevmode devmode = OwnDevmode();
  // The name differs from the printer's, so the result depends only on whether the Windows version
  // in effect compares names.
  SetName(devmode.dm.dmDeviceName, u"Elsewhere");
  const struct {
    const char* version;
    bool own;
  } cases[] = {{"2000", false}, {"xp", false},  {"2003", false},   {"xp64", true}, {"vista", true},
               {"2008", true},  {"7", true},    {"2008r2", false}, {"8", false}};
  for (const auto& c : cases) {
    // SetWindowsVersion changes a global setting for the later calls, which is why the test sets
    // "7" again when the loop ends.
    ASSERT_TRUE(platform::SetWindowsVersion(c.version));
    // Where own is false, the name mismatch makes the devmode foreign; where it is true, the name
    // is ignored for that version.
    EXPECT_EQ(kv::IsOwnDevmode(&devmode.dm, sizeof devmode, u"KV730"), c.own) << c.version;
    // A devmode whose name matches the printer passed in counts as own on every version listed.
    EXPECT_TRUE(kv::IsOwnDevmode(&devmode.dm, sizeof devmode, u"Elsewhere")) << c.version;
  }
  platform::SetWindowsVersion("7");
}

// A foreign DEVMODE: only its standard part and the dmFields bits named.
DEVMODEW Foreign(DWORD fields) {
  // Zeroed, with dmDriverExtra left at 0, so the devmode has no private part and only the header
  // fields and the fields named in dmFields mean anything.
  DEVMODEW dm{};
  dm.dmSpecVersion = 0x0401;
  dm.dmDriverVersion = 0x0100;
  // dmSize is the size of the standard part only, 220 bytes as RebuildStandardFields writes it.
  dm.dmSize = sizeof dm;
  dm.dmFields = fields;
  return dm;
}

TEST(MergeDevmode, StandardFieldsTakeOnlyValidValues) {
  struct Case {
    const char* what;
    DWORD fields;
    std::function<void(DEVMODEW&)> set;
    LONG callerCode;
    std::function<LONG(const DriverDevmode&)> field;
    LONG expected;
  };
  auto orientation = [](const DriverDevmode& d) { return d.orientation; };
  auto labelId = [](const DriverDevmode& d) { return d.labelId; };
  auto customWidth = [](const DriverDevmode& d) { return d.customLabel.width; };
  auto customLength = [](const DriverDevmode& d) { return d.customLabel.length; };
  auto media = [](const DriverDevmode& d) { return d.mediaType; };
  auto copies = [](const DriverDevmode& d) { return d.copies; };
  auto collate = [](const DriverDevmode& d) { return d.collate; };
  auto resolution = [](const DriverDevmode& d) { return d.resolutionIndex; };
  const Case cases[] = {
      {"landscape", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 2; }, 0, orientation, 2},
      {"orientation 3", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 3; }, 0, orientation, 1},
      {"orientation without its bit", 0, [](DEVMODEW& d) { d.dmOrientation = 2; }, 0, orientation, 1},
      {"built-in label", DM_PAPERSIZE, [](DEVMODEW& d) { d.dmPaperSize = 259; }, 0, labelId, 259},
      {"unknown label", DM_PAPERSIZE, [](DEVMODEW& d) { d.dmPaperSize = 9; }, 0, labelId, 256},
      {"custom width clamped", DM_PAPERSIZE,
       [](DEVMODEW& d) { d.dmPaperSize = 256, d.dmPaperWidth = 5000, d.dmPaperLength = 600; }, 0, customWidth, 800},
      {"custom length clamped", DM_PAPERSIZE,
       [](DEVMODEW& d) { d.dmPaperSize = 256, d.dmPaperWidth = 500, d.dmPaperLength = 100; }, 0, customLength, 230},
      {"custom width taken", DM_PAPERSIZE,
       [](DEVMODEW& d) { d.dmPaperSize = 256, d.dmPaperWidth = 500, d.dmPaperLength = 100; }, 0, customWidth, 500},
      {"media", DM_MEDIATYPE, [](DEVMODEW& d) { d.dmMediaType = 3; }, 0, media, 3},
      {"unknown media", DM_MEDIATYPE, [](DEVMODEW& d) { d.dmMediaType = 4; }, 0, media, 1},
      {"copies", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 12; }, 0, copies, 12},
      {"copies 9999", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 9999; }, 0, copies, 9999},
      {"copies 0", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 0; }, 0, copies, 1},
      {"copies 10000", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 10000; }, 0, copies, 1},
      {"copies without bit", 0, [](DEVMODEW& d) { d.dmCopies = 7; }, 0, copies, 1},
      {"copies without bit, caller 1", 0, [](DEVMODEW& d) { d.dmCopies = 7; }, 1, copies, 7},
      {"collate unchecked", DM_COLLATE, [](DEVMODEW& d) { d.dmCollate = 5; }, 0, collate, 5},
      {"model resolution", DM_PRINTQUALITY,
       [](DEVMODEW& d) { d.dmPrintQuality = 203, d.dmYResolution = 203; }, 0, resolution, 0},
      {"other resolution", DM_YRESOLUTION,
       [](DEVMODEW& d) { d.dmPrintQuality = 203, d.dmYResolution = 300; }, 0, resolution, 5},
  };
  for (const Case& c : cases) {
    SettingsImage image = FirstModelDefaults();
    // Set to 5 beforehand, so "other resolution" shows the value left untouched and "model
    // resolution" shows it reset to index 0.
    image.devmode.resolutionIndex = 5;
    DEVMODEW input = Foreign(c.fields);
    c.set(input);
    // The mask is computed just as a real caller would compute it, so MergeDevmode sees a foreign
    // devmode here.
    DWORD mask = kv::CheckDevmode(&input, sizeof input, u"KV730");
    // callerCode 1 lets dmCopies be taken even without DM_COPIES; with 0 the bit is needed.
    kv::MergeDevmode(image, &input, sizeof input, nullptr, u"KV730", c.callerCode, mask);
    EXPECT_EQ(c.field(image.devmode), c.expected) << c.what;
    // After every merge, dmPaperSize is rebuilt from the merged labelId, so the two must agree.
    EXPECT_EQ(image.devmode.dm.dmPaperSize, image.devmode.labelId) << c.what;  // rebuilt
  }
}

TEST(MergeDevmode, ForeignPrivateBytesAreNeverTaken) {
  // Another driver's DEVMODE with a user paper size and a private part that
  // reaches past this driver's shifts.
  std::vector<BYTE> buffer(600, 0x41);
  // With a 220-byte DEVMODEW, dmDriverExtra is 380, so the claimed private part covers the rest of
  // the buffer.
  DEVMODEW dm = Foreign(DM_PAPERSIZE);
  dm.dmDriverExtra = 600 - sizeof dm;
  dm.dmPaperSize = 256;
  dm.dmPaperWidth = 500;
  dm.dmPaperLength = 400;
  // Every byte after the header is 0x41, so any private field read from the input would differ
  // from the defaults checked below.
  std::memcpy(buffer.data(), &dm, sizeof dm);
  SettingsImage image = FirstModelDefaults();
  const auto* input = reinterpret_cast<DEVMODEW*>(buffer.data());
  DWORD mask = kv::CheckDevmode(input, buffer.size(), u"KV730");
  kv::MergeDevmode(image, input, buffer.size(), nullptr, u"KV730", 0, mask);
  // The shift, the speed and the custom label name stay at the model 0 defaults; only the paper
  // size from the standard part is taken.
  EXPECT_EQ(image.devmode.shiftDown, 0);
  EXPECT_EQ(image.devmode.customLabel.speed, 100);
  EXPECT_EQ(std::u16string(image.devmode.customLabel.name), u"カスタムラベル");
  // A user paper size with id 256 sets the custom label's width and length; 500 by 400 lie within
  // the clamps seen in StandardFieldsTakeOnlyValidValues.
  EXPECT_EQ(image.devmode.customLabel.width, 500);
  EXPECT_EQ(image.devmode.customLabel.length, 400);
}

TEST(MergeDevmode, DriverExtra287MergesStandardFieldsOnly) {
  DriverDevmode input = OwnDevmode();
  // One byte short of the 288 that RebuildStandardFields writes, so the private part is not
  // trusted even though the signature bytes are intact.
  input.dm.dmDriverExtra = 287;
  input.dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  input.dm.dmOrientation = 2;
  input.dm.dmPaperSize = 258;
  input.dm.dmCopies = 3;
  input.ditherPattern = 3;
  input.outputFormat = 2;
  input.shiftDown = 40;
  SettingsImage image = FirstModelDefaults();
  DWORD mask = kv::CheckDevmode(&input.dm, sizeof input, u"KV730");
  // 0x18 is the driver extra bit 0x08 plus the signature bit 0x10.
  EXPECT_EQ(mask, 0x18u);
  kv::MergeDevmode(image, &input.dm, sizeof input, nullptr, u"KV730", 0, mask);
  EXPECT_EQ(image.devmode.orientation, 2);
  EXPECT_EQ(image.devmode.labelId, 258);
  EXPECT_EQ(image.devmode.copies, 3);
  // The private values of the input are ignored: dither stays 1, output format 0 and the shift 0,
  // all as in the model 0 defaults.
  EXPECT_EQ(image.devmode.ditherPattern, 1);
  EXPECT_EQ(image.devmode.outputFormat, 0);
  EXPECT_EQ(image.devmode.shiftDown, 0);
}

TEST(MergeDevmode, OwnCustomLabelAndShiftsAreTakenWhole) {
  DriverDevmode input = OwnDevmode();
  input.dm.dmFields = DM_PAPERSIZE;
  input.dm.dmPaperSize = 256;
  input.dm.dmPaperWidth = 700;
  input.dm.dmPaperLength = 6000;
  input.customLabel.speed = 125;
  input.customLabel.issueMode = 2;
  input.customLabel.marginTop = 30;
  input.shiftDown = -20;
  input.shiftRight = 35;
  SettingsImage image = FirstModelDefaults();
  // Mask 0 marks the input as own, so the whole custom label and the shifts are copied.
  kv::MergeDevmode(image, &input.dm, sizeof input, nullptr, u"KV730", 0, 0);
  const kv::LabelRecord& custom = image.devmode.customLabel;
  EXPECT_EQ(custom.speed, 125);
  EXPECT_EQ(custom.issueMode, 2);
  EXPECT_EQ(custom.marginTop, 30);
  EXPECT_EQ(custom.width, 700);
  // The length of 6000 is clamped to 5000; the width of 700 is taken unchanged.
  EXPECT_EQ(custom.length, 5000);
  EXPECT_EQ(image.devmode.shiftDown, -20);
  EXPECT_EQ(image.devmode.shiftRight, 35);
}

TEST(MergeDevmode, PrivateFieldsOnlyWithinTheirRanges) {
  struct Case {
    const char* what;
    // The first argument is the image's devmode, so a case can change the starting surface mode as
    // well as the input.
    std::function<void(DriverDevmode& image, DriverDevmode& input)> set;
    std::function<LONG(const DriverDevmode&)> field;
    LONG expected;
  };
  auto surface = [](const DriverDevmode& d) { return d.surfaceMode; };
  auto dither = [](const DriverDevmode& d) { return d.ditherPattern; };
  auto bgr = [](const DriverDevmode& d) { return d.bgrOrder; };
  auto halftoneText = [](const DriverDevmode& d) { return d.halftoneText; };
  auto output = [](const DriverDevmode& d) { return d.outputFormat; };
  auto bitmap = [](const DriverDevmode& d) { return d.bitmapPattern; };
  auto contrast = [](const DriverDevmode& d) { return LONG{d.colorAdjustment.caContrast}; };
  const Case cases[] = {
      {"grey surface", [](DriverDevmode&, DriverDevmode& in) { in.surfaceMode = 1; }, surface, 1},
      {"colour surface refused", [](DriverDevmode&, DriverDevmode& in) { in.surfaceMode = 2; }, surface, 0},
      {"dither with own pattern", [](DriverDevmode&, DriverDevmode& in) { in.ditherPattern = 3; }, dither, 3},
      {"dither 4 refused", [](DriverDevmode&, DriverDevmode& in) { in.ditherPattern = 4; }, dither, 1},
      {"no dither with GDI halftone",
       [](DriverDevmode&, DriverDevmode& in) { in.graphicsMode = 2, in.ditherPattern = 2; }, dither, 1},
      {"bgr only on a colour-to-mono image", [](DriverDevmode&, DriverDevmode& in) { in.bgrOrder = 1; }, bgr, 0},
      {"bgr on a colour-to-mono image",
       [](DriverDevmode& own, DriverDevmode& in) { own.surfaceMode = 2, in.surfaceMode = 2, in.bgrOrder = 1; }, bgr, 1},
      {"halftone text on mono", [](DriverDevmode&, DriverDevmode& in) { in.halftoneText = 0; }, halftoneText, 0},
      {"halftone text not on colour-to-mono",
       [](DriverDevmode& own, DriverDevmode& in) { own.surfaceMode = 2, in.surfaceMode = 2, in.halftoneText = 0; },
       halftoneText, 1},
      {"output format 5", [](DriverDevmode&, DriverDevmode& in) { in.outputFormat = 5; }, output, 5},
      {"output format 6 refused", [](DriverDevmode&, DriverDevmode& in) { in.outputFormat = 6; }, output, 0},
      {"bitmap pattern never", [](DriverDevmode&, DriverDevmode& in) { in.bitmapPattern = 3; }, bitmap, 1},
      {"colour adjustment",
       [](DriverDevmode&, DriverDevmode& in) { in.colorAdjustment.caContrast = 50; }, contrast, 50},
      {"colour adjustment of wrong size",
       [](DriverDevmode&, DriverDevmode& in) { in.colorAdjustment.caSize = 26, in.colorAdjustment.caContrast = 50; },
       contrast, 0},
  };
  for (const Case& c : cases) {
    SettingsImage image = FirstModelDefaults();
    DriverDevmode input = OwnDevmode();
    c.set(image.devmode, input);
    // Mask 0 treats the input as own, so each private field is taken only if it passes its own
    // range or mode check.
    kv::MergeDevmode(image, &input.dm, sizeof input, nullptr, u"KV730", 0, 0);
    // Refused values leave the defaults: surface 0, dither 1, bgr 0, halftone text 1, output
    // format 0, bitmap pattern 1, contrast 0.
    EXPECT_EQ(c.field(image.devmode), c.expected) << c.what;
  }
}

TEST(RebuildStandardFields, FromThePrivateFields) {
  SettingsImage image = FirstModelDefaults();
  image.devmode.labelId = 258;
  image.devmode.orientation = 2;
  image.devmode.copies = 12;
  image.devmode.mediaType = 2;
  image.devmode.collate = 1;
  // The device name is cut to its first 31 characters, so the ",winspool" part lies beyond the
  // cut.
  kv::RebuildStandardFields(image, u"A printer with a name longer than thirty-one,winspool");
  const DEVMODEW& dm = image.devmode.dm;
  EXPECT_EQ(std::u16string(dm.dmDeviceName), u"A printer with a name longer th");
  EXPECT_EQ(dm.dmSpecVersion, 0x0401);
  EXPECT_EQ(dm.dmDriverVersion, 0x030A);
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 288);
  // Default selectors: the print processor does n-up and collation.
  EXPECT_EQ(dm.dmFields, 0x0200270Fu | 0x40 | 0x8000);
  EXPECT_EQ(dm.dmOrientation, 2);
  EXPECT_EQ(dm.dmPaperSize, 258);
  // Label 258 is catalogue entry 1 of model 0, 600 by 400.
  EXPECT_EQ(dm.dmPaperWidth, 600);
  EXPECT_EQ(dm.dmPaperLength, 400);
  EXPECT_EQ(dm.dmScale, 100);
  EXPECT_EQ(dm.dmCopies, 12);
  EXPECT_EQ(dm.dmDefaultSource, 0);
  // Resolution index 0 of model 0 gives 203 in both directions.
  EXPECT_EQ(dm.dmPrintQuality, 203);
  EXPECT_EQ(dm.dmYResolution, 203);
  EXPECT_EQ(dm.dmColor, 1);
  EXPECT_EQ(dm.dmDuplex, 1);
  EXPECT_EQ(dm.dmTTOption, 1);
  EXPECT_EQ(dm.dmCollate, 1);
  // The form name comes from the catalogue entry for label 258.
  EXPECT_EQ(std::u16string(dm.dmFormName), u"幅60mm×長さ40mmラベル");
  EXPECT_EQ(dm.dmNup, 1u);
  EXPECT_EQ(dm.dmMediaType, 2u);

  image.device.nupHandling = 0;
  image.device.collateHandling = 0;
  image.devmode.labelId = 256;
  image.devmode.customLabel.width = 345;
  // The custom record's name is filled without a terminator, yet the form name comes from the
  // catalogue, so the filling does not show up in dmFormName.
  std::fill(std::begin(image.devmode.customLabel.name), std::end(image.devmode.customLabel.name), u'x');
  // With no printer name, dmDeviceName is left empty.
  kv::RebuildStandardFields(image, nullptr);
  EXPECT_EQ(dm.dmFields, 0x0200270Fu);
  // Nup handling 0 gives dmNup 2 and collate handling 0 gives dmCollate 0, where the default
  // selectors gave 1 and 1.
  EXPECT_EQ(dm.dmNup, 2u);
  EXPECT_EQ(dm.dmCollate, 0);
  // With label 256, the paper width comes from the custom record, 345.
  EXPECT_EQ(dm.dmPaperWidth, 345);
  EXPECT_EQ(dm.dmDeviceName[0], 0);
  EXPECT_EQ(std::u16string(dm.dmFormName), u"カスタムラベル");  // the catalogue's name
}

TEST(RebuildStandardFields, UserLabelNameIsCutTo31Characters) {
  SettingsImage image = FirstModelDefaults();
  kv::LabelRecord& slot = image.device.userLabels[0];
  // 33 characters are written with no terminator among them, yet dmFormName holds only 31 of them.
  std::fill(slot.name, slot.name + 33, u'n');
  slot.labelId = 260;
  slot.width = 480;
  slot.length = 250;
  image.devmode.labelId = 260;
  kv::RebuildStandardFields(image, u"KV730");
  EXPECT_EQ(std::u16string(image.devmode.dm.dmFormName), std::u16string(31, u'n'));
  EXPECT_EQ(image.devmode.dm.dmPaperWidth, 480);
  // A label that no longer exists: no size, no name.
  slot.name[0] = 0;
  kv::RebuildStandardFields(image, u"KV730");
  // With no label found, both the width and the form name are cleared rather than left from the
  // previous call.
  EXPECT_EQ(image.devmode.dm.dmPaperWidth, 0);
  EXPECT_EQ(image.devmode.dm.dmFormName[0], 0);
}

}  // namespace
}  // namespace settings_test
