// Device capabilities for applications and for the spooler.
#include <cstring>
#include <string>

#include "ui_fixture.h"

namespace ui_test {
namespace {

// Model used by every test here that does not vary the model.
constexpr int kModel = kv::kModelKV730Ne;
// The value DrvDeviceCapabilities returns when it refuses a capability.
constexpr DWORD kError = GDI_ERROR;

class CapabilitiesTest : public UiDriverTest {
 protected:
  // Opens the model's printer and asks for one capability. With no output buffer, the call answers
  // a size or count query. With no devmode, the printer's own settings are used.
  DWORD Ask(int model, WORD capability, void* output = nullptr, void* devmode = nullptr) {
    return UI_EXPORT(DrvDeviceCapabilities)(OpenModel(model), Name(model), capability, output,
                                            static_cast<PDEVMODEW>(devmode));
  }
  // Name lists come back in 64-character slots. Name i is read from offset i*64 up to its first
  // null.
  std::vector<std::u16string> Names(const std::vector<WCHAR>& slots, DWORD count) {
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < count; ++i) names.emplace_back(slots.data() + i * 64);
    return names;
  }
};

TEST_F(CapabilitiesTest, FixedAnswersAndRefusals) {
  struct Case {
    WORD capability;
    DWORD answer;
  } cases[] = {
      {DC_BINS, 0},
      {DC_BINNAMES, 0},
      {DC_DUPLEX, 0},
      {DC_STAPLE, 0},
      {DC_COLORDEVICE, 0},
      {DC_SIZE, 220},
      {DC_EXTRA, 288},
      {DC_VERSION, 0x0401},
      {DC_DRIVER, 0x030A},
      {DC_TRUETYPE, 1},
      {DC_EMF_COMPLIANT, 1},
      {DC_COPIES, 9999},
      {DC_ORIENTATION, 90},
      {DC_COLLATE, 1},
      {DC_FIELDS, 0x0200270F | DM_NUP | DM_COLLATE},
      {DC_FILEDEPENDENCIES, kError},
      {DC_BINADJUST, kError},
      {DC_DATATYPE_PRODUCED, kError},
      {DC_MANUFACTURER, kError},
      {DC_MODEL, kError},
      {DC_PERSONALITY, kError},
      {DC_PRINTRATE, kError},
      {DC_PRINTRATEUNIT, kError},
      {DC_PRINTERMEM, kError},
      {DC_PRINTRATEPPM, kError},
      {DC_NUP, kError},
      {0, kError},
      {36, kError},
      {0xFFFF, kError},
  };
  // Each capability must give the same answer with and without an output buffer. The 0xCC-filled
  // buffer must stay untouched, so these answers come only through the return value. Refused codes
  // also set ERROR_NOT_SUPPORTED. The answers for DC_SIZE and DC_EXTRA add up to the full devmode:
  // 220 + 288 = 508.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    BYTE output[16];
    std::memset(output, 0xCC, sizeof output);
    SetLastError(0);
    EXPECT_EQ(Ask(kModel, c.capability), c.answer);
    if (c.answer == kError) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    EXPECT_EQ(Ask(kModel, c.capability, output), c.answer);
    for (BYTE byte : output) EXPECT_EQ(byte, 0xCC);  // nothing to write
  }
}

TEST_F(CapabilitiesTest, ExtentsAndResolutionPerModel) {
  struct Case {
    int model;
    LONG minWidth, minLength, maxWidth, maxLength, dpi;
  } cases[] = {
      {kv::kModelKV730Ne, 200, 230, 800, 5000, 203},
      {kv::kModelKV5200T, 200, 10, 1280, 5000, 305},
      {kv::kModelKV5200T24, 200, 10, 1120, 2500, 610},
      {kv::kModelKV8800T, 200, 230, 800, 5000, 305},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    POINT point = {};
    // An extent packs length into the high word and width into the low word. For the first model
    // this is 230 << 16 | 200, and the POINT receives the same width and length.
    EXPECT_EQ(Ask(c.model, DC_MINEXTENT, &point), static_cast<DWORD>(c.minLength << 16 | c.minWidth));
    EXPECT_EQ(point.x, c.minWidth);
    EXPECT_EQ(point.y, c.minLength);
    EXPECT_EQ(Ask(c.model, DC_MAXEXTENT), static_cast<DWORD>(c.maxLength << 16 | c.maxWidth));
    EXPECT_EQ(Ask(c.model, DC_MAXEXTENT, &point), static_cast<DWORD>(c.maxLength << 16 | c.maxWidth));
    EXPECT_EQ(point.x, c.maxWidth);
    EXPECT_EQ(point.y, c.maxLength);
    // One resolution pair is written, and the third LONG keeps its -7 as proof that nothing more
    // was written.
    LONG resolution[3] = {0, 0, -7};
    EXPECT_EQ(Ask(c.model, DC_ENUMRESOLUTIONS, resolution), 1u);
    EXPECT_EQ(resolution[0], c.dpi);
    EXPECT_EQ(resolution[1], c.dpi);
    EXPECT_EQ(resolution[2], -7);
  }
}

// The label list: the catalogue, then the user labels in slot order.
TEST_F(CapabilitiesTest, LabelListGrowsWithAUserLabel) {
  const kv::CatalogueEntry* catalogue = kv::kModels[kModel].labels;
  EXPECT_EQ(Ask(kModel, DC_PAPERS), 4u);
  std::vector<WORD> ids(8, 0xEEEE);
  EXPECT_EQ(Ask(kModel, DC_PAPERS, ids.data()), 4u);
  // Four catalogue ids come back in the order shown, and the last four entries are left as they
  // were.
  EXPECT_EQ(ids, (std::vector<WORD>{257, 258, 259, 256, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}));

  // A user label stored in slot 3 with id 263 is appended after the catalogue as the fifth entry.
  // Its size follows the catalogue sizes.
  AddUserLabel(kModel, 3, 263, u"自社ラベル", 700, 1200);
  EXPECT_EQ(Ask(kModel, DC_PAPERS, ids.data()), 5u);
  EXPECT_EQ(ids[4], 263);
  std::vector<POINT> sizes(5);
  EXPECT_EQ(Ask(kModel, DC_PAPERSIZE, sizes.data()), 5u);
  EXPECT_EQ(sizes[0].x, catalogue[0].width);
  EXPECT_EQ(sizes[0].y, catalogue[0].length);
  EXPECT_EQ(sizes[4].x, 700);
  EXPECT_EQ(sizes[4].y, 1200);
  // Paper names and ready media both list the same five names, in the same order.
  for (WORD capability : {DC_PAPERNAMES, DC_MEDIAREADY}) {
    std::vector<WCHAR> slots(5 * 64, u'?');
    EXPECT_EQ(Ask(kModel, capability), 5u);
    EXPECT_EQ(Ask(kModel, capability, slots.data()), 5u);
    EXPECT_EQ(Names(slots, 5), (std::vector<std::u16string>{catalogue[0].name, catalogue[1].name, catalogue[2].name,
                                                            catalogue[3].name, u"自社ラベル"}));
  }
}

TEST_F(CapabilitiesTest, CallersDevmodeIsMerged) {
  // The custom label reports the size the DEVMODE holds.
  std::vector<BYTE> devmode = OwnDevmode(kModel);
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  // The paper size counts only when DM_PAPERSIZE is set in dmFields.
  dm->dmFields |= DM_PAPERSIZE;
  dm->dmPaperSize = kv::kCustomLabelId;
  dm->dmPaperWidth = 640;
  dm->dmPaperLength = 3000;
  std::vector<POINT> sizes(4);
  EXPECT_EQ(Ask(kModel, DC_PAPERSIZE, sizes.data(), devmode.data()), 4u);
  EXPECT_EQ(sizes[3].x, 640);
  EXPECT_EQ(sizes[3].y, 3000);

  // Rotation of landscape pages is a private field.
  reinterpret_cast<kv::DriverDevmode*>(devmode.data())->landscapeRotation = 1;
  // With landscapeRotation set to 1, the orientation answer changes from 90 to 270.
  EXPECT_EQ(Ask(kModel, DC_ORIENTATION, nullptr, devmode.data()), 270u);
}

TEST_F(CapabilitiesTest, CollationFollowsItsHandlingCode) {
  kv::SettingsImage image = Settings(kModel);
  image.device.collateHandling = 0;  // not performed
  StoreSettings(kModel, image);
  // A collateHandling of 0 turns DC_COLLATE from 1 to 0.
  EXPECT_EQ(Ask(kModel, DC_COLLATE), 0u);
}

TEST_F(CapabilitiesTest, MediaTypes) {
  std::vector<WCHAR> slots(3 * 64, u'?');
  EXPECT_EQ(Ask(kModel, DC_MEDIATYPENAMES), 3u);
  EXPECT_EQ(Ask(kModel, DC_MEDIATYPENAMES, slots.data()), 3u);
  EXPECT_EQ(Names(slots, 3), (std::vector<std::u16string>{u"Plain paper", u"Transparency", u"Glossy paper"}));
  // The fourth element keeps 77, which shows that only three types were written.
  DWORD types[4] = {0, 0, 0, 77};
  EXPECT_EQ(Ask(kModel, DC_MEDIATYPES, types), 3u);
  EXPECT_EQ(std::vector<DWORD>(types, types + 4), (std::vector<DWORD>{1, 2, 3, 77}));
}

// A "Private DevMode" one byte short is no configuration at all.
TEST_F(CapabilitiesTest, ShortPrivateDevmodeMeansUnconfigured) {
  kv::SettingsImage image = Settings(kModel);
  kv::LabelRecord& label = image.device.userLabels[0];
  std::char_traits<char16_t>::copy(label.name, u"X", 1);
  label.labelId = 260;
  image.device.collateHandling = 0;
  // At 5952 bytes, the stored user label and collateHandling take effect, giving 5 labels and no
  // collation. At 5951 bytes, the stored settings are ignored, giving the 4 catalogue labels and
  // collation 1.
  for (auto [bytes, labels, collate] : {std::tuple{DWORD{5952}, 5u, 0u}, {DWORD{5951}, 4u, 1u}}) {
    SCOPED_TRACE(bytes);
    StoreSettings(kModel, image, bytes);
    EXPECT_EQ(Ask(kModel, DC_PAPERS), labels);
    EXPECT_EQ(Ask(kModel, DC_COLLATE), collate);
  }
}

TEST_F(CapabilitiesTest, SpoolerAsksOnlyForLabelNames) {
  auto ask = [&](WORD capability, void* output, DWORD chars) {
    // Same request through the spooler's entry point. Here chars is the room in the output,
    // counted in characters.
    return UI_EXPORT(DrvSplDeviceCaps)(OpenModel(kModel), Name(kModel), capability, output, chars, nullptr);
  };
  std::vector<WCHAR> slots(6 * 64, u'?');
  struct Case {
    WORD capability;
    bool output;
    DWORD chars;
    DWORD answer;
    DWORD error;
  } cases[] = {
      {DC_PAPERNAMES, false, 0, 4, 0},
      {DC_MEDIAREADY, false, 0, 4, 0},
      {DC_PAPERNAMES, true, 63, kError, ERROR_INSUFFICIENT_BUFFER},
      {DC_PAPERNAMES, true, 64, 1, 0},
      {DC_MEDIAREADY, true, 191, 2, 0},
      {DC_PAPERNAMES, true, 6 * 64, 4, 0},
      {DC_PAPERS, false, 0, kError, ERROR_NOT_SUPPORTED},
      {DC_COPIES, true, 6 * 64, kError, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capability << " " << c.chars);
    std::fill(slots.begin(), slots.end(), u'?');
    SetLastError(0);
    // Only name lists are answered. With room for fewer names than exist, as many whole
    // 64-character slots are filled as fit. For example, 191 chars gives 191 / 64 = 2 names, and
    // 63 gives too little for even one name.
    EXPECT_EQ(ask(c.capability, c.output ? slots.data() : nullptr, c.chars), c.answer);
    if (c.answer == kError) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // The number of slots the call should have written. The checks that follow require every
    // character past those slots to still be '?'.
    DWORD written = c.answer == kError || !c.output ? 0 : c.answer;
    for (DWORD i = 0; i < written; ++i)
      EXPECT_EQ(std::u16string(slots.data() + i * 64), kv::kModels[kModel].labels[i].name);
    for (size_t i = written * 64; i < slots.size(); ++i) ASSERT_EQ(slots[i], u'?') << "written at " << i;
  }
}

}  // namespace
}  // namespace ui_test
