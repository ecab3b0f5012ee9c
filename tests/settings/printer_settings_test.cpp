// Loading and storing a printer's settings through the spooler, and the
// combination the driver entry points use.
#include <cstring>
#include <vector>

#include "platform/settings.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using kv::SettingsImage;

class PrinterSettings : public SpoolerTest {
 protected:
  // A printer as the driver installs it: its default DEVMODE is the
  // driver's and its device settings are stored.
  SettingsImage Install(int model) {
    // The default DEVMODE is made the driver's before storing, so later loads accept the stored
    // device part.
    SettingsImage image = Defaults(model);
    SetDefaultDevmode(kPrinterNames[model], &image.devmode, kv::kDriverDevmodeSize);
    EXPECT_TRUE(kv::StoreDeviceSettings(image, OpenModel(model)));
    return image;
  }
  // Reads settings the way the driver does, from the model's printer handle and name.
  SettingsImage Load(int model) {
    SettingsImage image;
    kv::LoadPrinterSettings(image, OpenModel(model), kPrinterNames[model]);
    return image;
  }
  // Writes the private value raw, without going through StoreDeviceSettings, so a test can give it
  // a wrong size.
  DWORD WriteValue(int model, const void* data, DWORD size) {
    return SetPrinterDataW(OpenModel(model), const_cast<LPWSTR>(kv::kPrivateDevmodeValue), REG_BINARY,
                           static_cast<LPBYTE>(const_cast<void*>(data)), size);
  }
  // Compares only the device part, byte for byte; tests check the devmode part separately.
  static bool SameDevice(const SettingsImage& a, const SettingsImage& b) {
    return std::memcmp(&a.device, &b.device, sizeof a.device) == 0;
  }
};

// For each model the test changes a user slot, fields in both spec layouts, the firmware path and
// nupHandling. It then stores the settings, reads the raw value and loads them again.
TEST_F(PrinterSettings, StoredDeviceSettingsComeBackByteForByte) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    SCOPED_TRACE(model);
    SettingsImage image = Install(model);
    kv::LabelRecord& slot = image.device.userLabels[2];
    std::u16string_view name = u"出荷ラベル";
    std::copy(name.begin(), name.end(), slot.name);
    slot.labelId = 262;
    slot.width = 640;
    slot.length = 420;
    image.device.specAD.gapSensorOffset = 1234;
    image.device.specB.reverseTorqueAdjust = -60;
    image.device.firmwareFilePath[0] = u'C';
    image.device.nupHandling = 0;
    ASSERT_TRUE(kv::StoreDeviceSettings(image, OpenModel(model)));

    // The stored value is REG_BINARY and exactly kDeviceSettingsSize bytes long, the device part
    // alone.
    platform::spooler::RegistryValue value;
    ASSERT_EQ(platform::spooler::ReadPrinterValue(Record(kPrinterNames[model]).id, kv::kPrivateDevmodeValue, value),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value.data.size(), kv::kDeviceSettingsSize);

    SettingsImage loaded = Load(model);
    EXPECT_TRUE(SameDevice(loaded, image));
    EXPECT_EQ(std::memcmp(&loaded.devmode, &image.devmode, sizeof loaded.devmode), 0);
    // Slot 2 is the named slot set here, and it comes after the four catalogue entries, so it is
    // list index 4.
    EXPECT_EQ(kv::LabelIndexOf(loaded, 262), 4);
  }
}

// The stored device part is used only when the value is exactly kDeviceSettingsSize bytes and the
// printer's default DEVMODE is the driver's. Otherwise the load gives the model's defaults. In
// every case the loaded devmode carries the driver's signature and version 0x030A.
TEST_F(PrinterSettings, MissingOrWronglySizedOrForeignSettingsGiveDefaults) {
  const SettingsImage defaults = Defaults(kv::kModelKV5200T);
  SettingsImage changed = Install(kv::kModelKV5200T);
  changed.device.userLabels[0].name[0] = u'x';
  changed.device.userLabels[0].labelId = 260;

  const struct {
    const char* what;
    DWORD valueSize;  // 0: no value
    bool ownDevmode;
    bool defaultsExpected;
  } cases[] = {
      {"complete", kv::kDeviceSettingsSize, true, false},
      {"5951 bytes", kv::kDeviceSettingsSize - 1, true, true},
      {"5953 bytes", kv::kDeviceSettingsSize + 1, true, true},
      {"no value", 0, true, true},
      {"foreign default DEVMODE", kv::kDeviceSettingsSize, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no stored value; a valueSize of 0 leaves it absent.
    DeletePrinterDataW(OpenModel(kv::kModelKV5200T), const_cast<LPWSTR>(kv::kPrivateDevmodeValue));
    if (c.valueSize) {
      std::vector<BYTE> value(c.valueSize);
      // The vector starts zeroed, so a value longer than the device part is padded with zeros.
      std::memcpy(value.data(), &changed.device, std::min<size_t>(c.valueSize, sizeof changed.device));
      ASSERT_EQ(WriteValue(kv::kModelKV5200T, value.data(), c.valueSize), static_cast<DWORD>(ERROR_SUCCESS));
    }
    kv::DriverDevmode devmode = changed.devmode;
    // A driver version other than 0x030A marks the default DEVMODE as another driver's.
    if (!c.ownDevmode) devmode.dm.dmDriverVersion = 0x0300;
    SetDefaultDevmode(kPrinterNames[kv::kModelKV5200T], &devmode, sizeof devmode);

    SettingsImage loaded = Load(kv::kModelKV5200T);
    EXPECT_EQ(SameDevice(loaded, defaults), c.defaultsExpected);
    EXPECT_EQ(loaded.devmode.signature, kv::kDevmodeSignature);
    EXPECT_EQ(loaded.devmode.dm.dmDriverVersion, 0x030A);
  }
}

// Out-of-range devmode and device fields come back with in-range values. The label identifier is
// kept even though no label has it. The model index is taken from the printer, and names and paths
// filled to the end get a terminator.
TEST_F(PrinterSettings, DamagedStoredValuesAreBroughtBackIntoRange) {
  SettingsImage image = Install(kv::kModelKV8800T);
  image.devmode.orientation = 5;
  image.devmode.copies = 0;
  image.devmode.mediaType = 8;
  image.devmode.ditherPattern = 9;
  image.devmode.bitmapPattern = -1;
  image.devmode.graphicsMode = 0;
  image.devmode.surfaceMode = 4;
  image.devmode.colorAdjustment.caSize = 3;
  image.devmode.labelId = 4711;  // may name a deleted user label: kept
  image.device.modelIndex = 77;
  image.device.copiesHandling = 9;
  // Every slot gets a name with no terminator, so every slot is named and list entry 29 is slot
  // 29.
  for (kv::LabelRecord& slot : image.device.userLabels) std::fill(std::begin(slot.name), std::end(slot.name), u'z');
  std::fill(std::begin(image.device.firmwareFilePath), std::end(image.device.firmwareFilePath), u'p');
  SetDefaultDevmode(kPrinterNames[kv::kModelKV8800T], &image.devmode, kv::kDriverDevmodeSize);
  ASSERT_TRUE(kv::StoreDeviceSettings(image, OpenModel(kv::kModelKV8800T)));

  SettingsImage loaded = Load(kv::kModelKV8800T);
  const kv::DriverDevmode& dm = loaded.devmode;
  EXPECT_EQ(dm.orientation, 1);
  EXPECT_EQ(dm.copies, 1);
  EXPECT_EQ(dm.mediaType, 1);
  EXPECT_EQ(dm.ditherPattern, 1);
  EXPECT_EQ(dm.bitmapPattern, 1);
  EXPECT_EQ(dm.graphicsMode, 1);
  EXPECT_EQ(dm.surfaceMode, 0);
  EXPECT_EQ(dm.colorAdjustment.caSize, 24);
  EXPECT_EQ(dm.labelId, 4711);
  EXPECT_EQ(loaded.device.modelIndex, kv::kModelKV8800T);
  EXPECT_EQ(loaded.device.copiesHandling, 1);
  EXPECT_EQ(loaded.device.firmwareFilePath[kv::kFirmwarePathChars - 1], 0);
  EXPECT_EQ(kv::UserSlotOf(loaded, 29), 29);
  // The loaded name stops one character short of its field, because the load wrote a terminator
  // into the field's last character.
  EXPECT_EQ(std::u16string(loaded.device.userLabels[29].name).size(), 33u);
}

// A handle opened with only PRINTER_ACCESS_USE cannot store, and neither can a null handle.
TEST_F(PrinterSettings, StoreFailsWithoutTheRightToChangeThePrinter) {
  SettingsImage image = Defaults(kv::kModelKV730Ne);
  HANDLE reader = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterNames[0]), &reader, &access));
  EXPECT_FALSE(kv::StoreDeviceSettings(image, reader));
  ClosePrinter(reader);
  EXPECT_FALSE(kv::StoreDeviceSettings(image, nullptr));
}

class Resolve : public PrinterSettings {
 protected:
  // Every request names the first model's printer. mode selects what ResolveSettings does, and
  // output and input are optional buffers given with their sizes in bytes.
  kv::ResolveRequest Request(DWORD mode, void* output, DWORD outputSize, const void* input = nullptr,
                             DWORD inputSize = 0) {
    return {output, outputSize, static_cast<const DEVMODEW*>(input), inputSize, OpenModel(0), kPrinterNames[0], 0,
            mode};
  }
};

// With no mode bits it only returns the image size, 6460 bytes: the 508-byte devmode plus the
// 5952-byte device part.
TEST_F(Resolve, WithoutModeBitsTellsTheImageSize) {
  EXPECT_EQ(kv::ResolveSettings(Request(0, nullptr, 0)), 6460);
}

// kResolveCopyImage copies the whole image. kResolveCopyDevmode copies only the first 508 bytes,
// the devmode, and leaves the next byte as it was. Success returns 1.
TEST_F(Resolve, CopiesTheImageOrTheDevmode) {
  SettingsImage installed = Install(0);
  std::vector<BYTE> output(kv::kSettingsImageSize, 0xEE);
  ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveCopyImage, output.data(), output.size())), 1);
  EXPECT_EQ(std::memcmp(output.data(), &installed, kv::kSettingsImageSize), 0);

  std::fill(output.begin(), output.end(), 0xEE);
  ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveCopyDevmode, output.data(), output.size())), 1);
  EXPECT_EQ(std::memcmp(output.data(), &installed.devmode, kv::kDriverDevmodeSize), 0);
  EXPECT_EQ(output[kv::kDriverDevmodeSize], 0xEE);
}

// The merge copies dmOrientation and dmCopies into the private orientation and copies fields as
// well as into the output's dm, and it keeps the private ditherPattern. CheckDevmode reports 0 for
// the result.
TEST_F(Resolve, MergesTheInputAndStoresOnlyWhenAsked) {
  kv::DriverDevmode input = Defaults(0).devmode;
  input.dm.dmOrientation = 2;
  input.dm.dmCopies = 5;
  input.ditherPattern = 3;
  kv::DriverDevmode output{};
  ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveMerge | kv::kResolveCopyDevmode, &output, sizeof output, &input,
                                        sizeof input)),
            1);
  EXPECT_EQ(output.orientation, 2);
  EXPECT_EQ(output.copies, 5);
  EXPECT_EQ(output.ditherPattern, 3);
  EXPECT_EQ(output.dm.dmOrientation, 2);
  EXPECT_EQ(kv::CheckDevmode(&output.dm, sizeof output, kPrinterNames[0]), 0u);

  // This fixture does not install the printer, so nothing is stored until a request carries
  // kResolveStore.
  const int64_t printer = Record(kPrinterNames[0]).id;
  platform::spooler::RegistryValue value;
  EXPECT_EQ(platform::spooler::ReadPrinterValue(printer, kv::kPrivateDevmodeValue, value),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A store-only request needs no output buffer; null and 0 are accepted.
  ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveMergeAlt | kv::kResolveStore, nullptr, 0, &input, sizeof input)),
            1);
  ASSERT_EQ(platform::spooler::ReadPrinterValue(printer, kv::kPrivateDevmodeValue, value),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value.data.size(), kv::kDeviceSettingsSize);
}

// The input uses an older format: a 156-byte standard part plus 100 driver bytes. The merged
// result is written in that same layout, keeping the input's dmSize and dmDriverExtra and taking
// 256 bytes.
TEST_F(Resolve, OlderDevmodeGetsTheResultInItsOwnFormat) {
  Install(0);
  // A 156-byte standard part followed by 100 bytes of its driver's.
  std::vector<BYTE> input(256, 0x5A);
  DEVMODEW header{};
  header.dmSpecVersion = 0x0400;
  header.dmDriverVersion = 0x030A;
  header.dmSize = 156;
  header.dmDriverExtra = 100;
  header.dmFields = DM_ORIENTATION;
  header.dmOrientation = 2;
  std::memcpy(input.data(), &header, 156);
  std::vector<BYTE> output(600, 0xEE);
  ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveMerge | kv::kResolveCopyDevmode, output.data(), output.size(),
                                        input.data(), input.size())),
            1);
  DEVMODEW result;
  std::memcpy(&result, output.data(), sizeof result);
  EXPECT_EQ(result.dmSpecVersion, 0x0400);
  EXPECT_EQ(result.dmSize, 156);
  EXPECT_EQ(result.dmDriverExtra, 100);
  EXPECT_EQ(result.dmOrientation, 2);
  // The image's private part follows the shorter standard part.
  LONG labelId, orientation;
  // The image's devmode has a 220-byte standard part. A private field at offset X in it therefore
  // lands at 156 + X - 220 in this shorter layout.
  std::memcpy(&labelId, output.data() + 156 + offsetof(kv::DriverDevmode, labelId) - 220, sizeof labelId);
  std::memcpy(&orientation, output.data() + 156 + offsetof(kv::DriverDevmode, orientation) - 220, sizeof orientation);
  EXPECT_EQ(labelId, 256);
  EXPECT_EQ(orientation, 2);
  // Byte 256 is the first byte past the input's size, so it must still be 0xEE.
  EXPECT_EQ(output[256], 0xEE);

  // An output one byte smaller than the input's 256 bytes fails with ERROR_INSUFFICIENT_BUFFER.
  SetLastError(0);
  EXPECT_EQ(kv::ResolveSettings(Request(kv::kResolveMerge | kv::kResolveCopyDevmode, output.data(), 255, input.data(),
                                        input.size())),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Each output is one byte short: 507 for the devmode and 6459 for the image. With kResolveStore
// the size is checked before anything is stored, so there is still no value afterwards and the
// output buffer stays untouched.
TEST_F(Resolve, ShortOutputChangesNothing) {
  Install(0);
  std::vector<BYTE> output(kv::kSettingsImageSize, 0xEE);
  const struct {
    DWORD mode, size;
  } cases[] = {{kv::kResolveCopyDevmode, 507}, {kv::kResolveCopyImage, 6459}, {kv::kResolveCopyImage | kv::kResolveStore, 508}};
  for (const auto& c : cases) {
    DeletePrinterDataW(OpenModel(0), const_cast<LPWSTR>(kv::kPrivateDevmodeValue));
    SetLastError(0);
    EXPECT_EQ(kv::ResolveSettings(Request(c.mode, output.data(), c.size)), 0) << c.mode;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.mode;
    EXPECT_EQ(std::count(output.begin(), output.end(), 0xEE), static_cast<long>(output.size())) << c.mode;
    platform::spooler::RegistryValue value;
    EXPECT_EQ(platform::spooler::ReadPrinterValue(Record(kPrinterNames[0]).id, kv::kPrivateDevmodeValue, value),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

// The input names another printer. Its private part, carrying ditherPattern 3, is taken only on
// "vista" and "7", whose generation codes are 106 and up. It is ignored on "xp" and on "8", whose
// code is -1.
TEST_F(Resolve, DevmodeOfAnotherPrinterGivesItsPrivatePartFromVistaOn) {
  Install(0);
  kv::DriverDevmode input = Defaults(0).devmode;
  std::u16string_view other = u"KV8800";
  std::fill(std::begin(input.dm.dmDeviceName), std::end(input.dm.dmDeviceName), 0);
  std::copy(other.begin(), other.end(), input.dm.dmDeviceName);
  input.ditherPattern = 3;
  const struct {
    const char* version;
    LONG ditherPattern;
  } cases[] = {{"xp", 1}, {"vista", 3}, {"7", 3}, {"8", 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::SetWindowsVersion(c.version));
    kv::DriverDevmode output{};
    ASSERT_EQ(kv::ResolveSettings(Request(kv::kResolveMerge | kv::kResolveCopyDevmode, &output, sizeof output,
                                          &input, sizeof input)),
              1);
    EXPECT_EQ(output.ditherPattern, c.ditherPattern) << c.version;
  }
}

}  // namespace
}  // namespace settings_test
