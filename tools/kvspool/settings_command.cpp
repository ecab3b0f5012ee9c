// kvspool's settings command: a printer's settings as the drivers resolve
// them (stored device settings, the printer's default DEVMODE, defaults),
// shown as named fields (the printer spec in the layout of the printer's
// model), as hex, and as the "PRS" record its current label gives.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "settings/settings.h"
#include "settings/spec_record.h"

namespace kvspool {
namespace {

// A named field of a structure: where it is and how wide (2 or 4 bytes).
struct NamedField {
  // The text of the member name, as printed.
  const char* name;
  // The offset within the structure the table describes, not within the whole image.
  size_t offset;
  // PrintFields reads 2 bytes when this is 2 and 4 bytes for any other value.
  size_t size;
  // Set only on the signature entry, whose value is printed as eight hex digits.
  bool hex = false;
};

// Stringizes the member for the printed name and takes its offset and size, leaving hex false.
#define KV_FIELD(type, field) {#field, offsetof(type, field), sizeof(type::field)}

// Offsets are relative to DriverDevmode. ShowSettings applies them to the start of the image with
// image offset 0, so this table relies on the DEVMODE lying at the start of the image.
constexpr NamedField kPrivateFields[] = {
    KV_FIELD(kv::DriverDevmode, labelId),          KV_FIELD(kv::DriverDevmode, mediaType),
    KV_FIELD(kv::DriverDevmode, paperSource),      KV_FIELD(kv::DriverDevmode, orientation),
    KV_FIELD(kv::DriverDevmode, copies),           KV_FIELD(kv::DriverDevmode, pagesPerSheet),
    KV_FIELD(kv::DriverDevmode, pageBorder),       KV_FIELD(kv::DriverDevmode, reverseOrder),
    KV_FIELD(kv::DriverDevmode, booklet),          KV_FIELD(kv::DriverDevmode, collate),
    KV_FIELD(kv::DriverDevmode, shiftDown),        KV_FIELD(kv::DriverDevmode, shiftRight),
    KV_FIELD(kv::DriverDevmode, surfaceMode),      KV_FIELD(kv::DriverDevmode, resolutionIndex),
    KV_FIELD(kv::DriverDevmode, ditherPattern),    KV_FIELD(kv::DriverDevmode, bitmapPattern),
    KV_FIELD(kv::DriverDevmode, landscapeRotation), KV_FIELD(kv::DriverDevmode, halftoneText),
    KV_FIELD(kv::DriverDevmode, bgrOrder),         KV_FIELD(kv::DriverDevmode, drawAreaMode),
    KV_FIELD(kv::DriverDevmode, graphicsMode),     KV_FIELD(kv::DriverDevmode, outputFormat),
    KV_FIELD(kv::DriverDevmode, reservedFlag1),    KV_FIELD(kv::DriverDevmode, stretchMode),
    KV_FIELD(kv::DriverDevmode, reservedFlag2),
    {"signature", offsetof(kv::DriverDevmode, signature), sizeof(DWORD), true},
};

// Offsets are relative to LabelRecord and applied to each label's own address. The label's name is
// not listed because PrintLabel prints it in the heading.
constexpr NamedField kLabelFields[] = {
    KV_FIELD(kv::LabelRecord, labelId),        KV_FIELD(kv::LabelRecord, width),
    KV_FIELD(kv::LabelRecord, length),         KV_FIELD(kv::LabelRecord, marginLeft),
    KV_FIELD(kv::LabelRecord, marginTop),      KV_FIELD(kv::LabelRecord, marginRight),
    KV_FIELD(kv::LabelRecord, marginBottom),   KV_FIELD(kv::LabelRecord, gap),
    KV_FIELD(kv::LabelRecord, labelType),      KV_FIELD(kv::LabelRecord, sensorType),
    KV_FIELD(kv::LabelRecord, speed),          KV_FIELD(kv::LabelRecord, density),
    KV_FIELD(kv::LabelRecord, sensorDetect),   KV_FIELD(kv::LabelRecord, issueMode),
    KV_FIELD(kv::LabelRecord, feedAtJobEnd),   KV_FIELD(kv::LabelRecord, ribbonWidth),
    KV_FIELD(kv::LabelRecord, cutEveryUnit),   KV_FIELD(kv::LabelRecord, cutUnit),
    KV_FIELD(kv::LabelRecord, backfeedLongLabels), KV_FIELD(kv::LabelRecord, headCheck),
    KV_FIELD(kv::LabelRecord, headCheckTiming), KV_FIELD(kv::LabelRecord, headCheckCount),
};

// Offsets are relative to DeviceSettings. ShowSettings adds the device block's offset in the
// image.
constexpr NamedField kDeviceFields[] = {
    KV_FIELD(kv::DeviceSettings, modelIndex),        KV_FIELD(kv::DeviceSettings, nupHandling),
    KV_FIELD(kv::DeviceSettings, pageOrderHandling), KV_FIELD(kv::DeviceSettings, collateHandling),
    KV_FIELD(kv::DeviceSettings, copiesHandling),
};

// Shorthand for this table only, undefined right after it.
#define KV_AD(field) KV_FIELD(kv::PrinterSpecAD, field)
// Used only for models whose layout is A/D. Offsets are relative to PrinterSpecAD, which lies
// kSpecADOffset into the device settings.
constexpr NamedField kSpecADFields[] = {
    KV_AD(gapPlusTolerance),    KV_AD(gapMinusTolerance),   KV_AD(gapMeasureMinWidth),   KV_AD(measureSpeed),
    KV_AD(gapDetectLevel),      KV_AD(markDetectLevel),     KV_AD(slowUpSteps),          KV_AD(slowUpStartSpeed),
    KV_AD(startDensityFactor),  KV_AD(platenPreFeed),       KV_AD(lengthErrorMargin),    KV_AD(peelStopTime),
    KV_AD(feedTorqueWide),      KV_AD(feedTorqueNarrow),    KV_AD(motorTorqueWide),      KV_AD(motorTorqueNarrow),
    KV_AD(reverseTorqueWide),   KV_AD(reverseTorqueNarrow), KV_AD(peelOffsetWide),       KV_AD(peelOffsetNarrow),
    KV_AD(preFeedTorqueWide),   KV_AD(preFeedTorqueNarrow), KV_AD(preFeedWide),          KV_AD(preFeedNarrow),
    KV_AD(forcedIssueExtRewinder), KV_AD(historyControl),   KV_AD(historyT1),            KV_AD(historyT2),
    KV_AD(historyT3),           KV_AD(densityRateWarm),     KV_AD(densityRateColdDirect), KV_AD(autoFeedAfterIssue),
    KV_AD(startErrorDisplay),   KV_AD(headWarnDistance),    KV_AD(gapSensorOffset),      KV_AD(markSensorOffset),
    KV_AD(platformOffset),      KV_AD(cutterOffset),        KV_AD(paperOutSensitivity),  KV_AD(peelSensorSensitivity),
    KV_AD(ribbonSensorSensitivity), KV_AD(extRewindTorque), KV_AD(bodyDistanceKm),       KV_AD(bodyDistanceM),
    KV_AD(bodyDistanceMm),      KV_AD(densityRateColdTransfer), KV_AD(slowUpStepsTransfer), KV_AD(speedTorqueFactor),
    KV_AD(transferTorqueFactor), KV_AD(rewindSwitchWidth),  KV_AD(rewindTimeWide),       KV_AD(rewindTimeNarrow),
    KV_AD(historyT0),           KV_AD(autoCutterOffset),    KV_AD(cutterSensorSensitivity), KV_AD(speedAdjust),
    KV_AD(startSpeedCount),     KV_AD(speedMinusCount),
};
#undef KV_AD

// Shorthand for the layout-B table, undefined right after it.
#define KV_B(field) KV_FIELD(kv::PrinterSpecB, field)
// Used for every model whose layout is not A/D. Offsets are relative to PrinterSpecB, which lies
// kSpecBOffset into the device settings.
constexpr NamedField kSpecBFields[] = {
    KV_B(historyControl),         KV_B(historyT1),               KV_B(historyT2),
    KV_B(historyT3),              KV_B(startErrorDisplay),       KV_B(autoFeedAfterIssue),
    KV_B(gapSensorOffset),        KV_B(markSensorOffset),        KV_B(platformOffset),
    KV_B(cutterOffset),           KV_B(paperOutSensitivity),     KV_B(peelSensorSensitivity),
    KV_B(ribbonSensorSensitivity), KV_B(bodyDistanceKm),         KV_B(bodyDistanceM),
    KV_B(bodyDistanceMm),         KV_B(headWarnDistance),        KV_B(gapPlusTolerance),
    KV_B(gapMinusTolerance),      KV_B(gapMeasureMinWidth),      KV_B(gapDetectLevel),
    KV_B(markDetectLevel),        KV_B(slowUpSteps),             KV_B(slowUpStartSpeed),
    KV_B(startDensityFactor),     KV_B(platenPreFeed),           KV_B(lengthErrorMargin),
    KV_B(peelStopTime),           KV_B(forcedIssueExtRewinder),  KV_B(historyT0),
    KV_B(densityTempRate),        KV_B(ribbonSaveRatio),         KV_B(autoCutterOffset),
    KV_B(extRewinderType),        KV_B(peelPreFeed),             KV_B(bottomCutterOffset),
    KV_B(feedPositionBase),       KV_B(extRewindTorqueRange),    KV_B(intRewindTorqueWide),
    KV_B(intRewindTorqueNarrow),  KV_B(frontRewinderTorqueWide), KV_B(frontRewinderTorqueNarrow),
    KV_B(bottomRewinderTorqueWide), KV_B(bottomRewinderTorqueNarrow), KV_B(backfeedPeel),
    KV_B(backfeedAutoCut),        KV_B(backfeedSaveContinuous),  KV_B(backfeedSavePeel),
    KV_B(ribbonErrorCount),       KV_B(backfeedMaxLength),       KV_B(cutterSpeedRate),
    KV_B(cutAdjust1),             KV_B(cutAdjust2),              KV_B(cutAdjust3),
    KV_B(saverDelayContinuous),   KV_B(saverDelayEnd),           KV_B(reverseTorqueAdjust),
    KV_B(reverseTorqueContinuous), KV_B(reverseSpeed),           KV_B(forwardDelay),
    KV_B(forwardDelayContinuous), KV_B(reverseDelay),            KV_B(frontTorqueMax),
    KV_B(frontTorqueMin),         KV_B(frontTorqueAdjust),       KV_B(slowUpTorqueSplit),
    KV_B(slowUpTorqueSplitFeed),  KV_B(feedTorqueDrop1),         KV_B(feedTorqueDrop2),
    KV_B(feedTorqueDrop3),        KV_B(ribbonStartBoost),        KV_B(saveFrontTorqueLarge),
    KV_B(saveFrontTorqueSmall),   KV_B(saveRearTorqueLarge),     KV_B(saveRearTorqueSmall),
    KV_B(rearTorqueLarge),        KV_B(rearTorqueSmall),         KV_B(rearTorqueBackfeed),
    KV_B(rearTorqueStop),         KV_B(tempTorqueChange),        KV_B(intReverseTorque),
    KV_B(intReverseTorqueFeed),   KV_B(intReverseTorqueFeedNarrow), KV_B(intReverseTorquePreFeed),
    KV_B(intReverseTorquePreFeedNarrow),
};
#undef KV_B
#undef KV_FIELD

// Prints the fields of a structure at base; offsets are shown as they are
// in the settings image.
void PrintFields(const char* title, std::span<const NamedField> fields, const BYTE* base, size_t imageOffset) {
  // Each row shows the image offset, the name and the value.
  std::printf("%s\n", title);
  for (const NamedField& field : fields) {
    long value = 0;
    if (field.size == 2) {
      SHORT number;
      // memcpy reads the bytes without needing the field to be aligned for SHORT.
      std::memcpy(&number, base + field.offset, sizeof number);
      // Values are signed and widened to long, so a 2-byte 0xFFFF prints as -1.
      value = number;
    } else {
      LONG number;
      std::memcpy(&number, base + field.offset, sizeof number);
      value = number;
    }
    if (field.hex) {
      // Masking to 32 bits keeps a negative value to eight digits, so -1 prints as 0xffffffff.
      std::printf("  %5zu  %-30s 0x%08lx\n", imageOffset + field.offset, field.name, value & 0xFFFFFFFFul);
    } else {
      // imageOffset + field.offset gives the field's position in the whole image. These offsets
      // line up with the hex dump printed later.
      std::printf("  %5zu  %-30s %ld\n", imageOffset + field.offset, field.name, value);
    }
  }
}

// A text field of the image, which need not be terminated.
std::string FieldText(const WCHAR* field, size_t chars) {
  // Stops at the first NUL or after `chars` characters, whichever comes first.
  return Narrow(std::u16string_view(field, std::find(field, field + chars, u'\0') - field));
}

void PrintLabel(const std::string& title, const kv::LabelRecord& label, size_t imageOffset) {
  std::string heading = title + " \"" + FieldText(label.name, kv::kLabelNameChars) + "\"";
  // Reads the fields from the label's own bytes. imageOffset only affects the printed offsets.
  PrintFields(heading.c_str(), kLabelFields, reinterpret_cast<const BYTE*>(&label), imageOffset);
}

void PrintStandardFields(const DEVMODEW& dm) {
  std::printf("standard DEVMODE\n");
  // Prints only a selection of the standard fields. The two names are bounded by their fixed array
  // sizes.
  std::printf("  dmDeviceName     \"%s\"\n", FieldText(dm.dmDeviceName, CCHDEVICENAME).c_str());
  std::printf("  dmSpecVersion    0x%04x   dmDriverVersion 0x%04x\n", dm.dmSpecVersion, dm.dmDriverVersion);
  std::printf("  dmSize           %u      dmDriverExtra   %u\n", dm.dmSize, dm.dmDriverExtra);
  std::printf("  dmFields         0x%08x\n", dm.dmFields);
  std::printf("  dmOrientation    %d\n  dmPaperSize      %d\n", dm.dmOrientation, dm.dmPaperSize);
  std::printf("  dmPaperWidth     %d\n  dmPaperLength    %d\n", dm.dmPaperWidth, dm.dmPaperLength);
  std::printf("  dmCopies         %d\n  dmPrintQuality   %d\n  dmYResolution    %d\n", dm.dmCopies,
              dm.dmPrintQuality, dm.dmYResolution);
  std::printf("  dmCollate        %d\n  dmNup            %u\n  dmMediaType      %u\n", dm.dmCollate, dm.dmNup,
              dm.dmMediaType);
  std::printf("  dmFormName       \"%s\"\n", FieldText(dm.dmFormName, CCHFORMNAME).c_str());
}

int ShowSettings(const Arguments& arguments) {
  const std::string& printerName = arguments.positional[0];
  // OpenedPrinter closes the handle in its destructor, so each early return below releases it.
  OpenedPrinter printer(printerName, PRINTER_ACCESS_USE);
  if (printer.error) return FailWith("settings: \"" + printerName + "\"", printer.error);
  // Kept in a local because the request stores name.c_str(), which must outlive the
  // ResolveSettings call.
  std::u16string name = Wide(printerName);
  kv::SettingsImage image;
  // The request carries the image buffer and its size, the open handle, the wide printer name and
  // the kResolveCopyImage flag.
  kv::ResolveRequest request{&image, sizeof image, nullptr, 0, printer.handle, name.c_str(), 0,
                             kv::kResolveCopyImage};
  // Only a result of 1 counts as success. Any other result reports the thread's last error.
  if (kv::ResolveSettings(request) != 1) return FailWith("settings", GetLastError());

  const kv::ModelInfo& model = kv::ModelOf(image);
  // Decides which of the two spec tables is used, and at which offset.
  bool layoutAD = model.layout == kv::SpecLayout::AD;
  std::printf("printer \"%s\": %s (model %d), printer spec layout %s\n\n", printerName.c_str(),
              Narrow(model.driverName).c_str(), image.device.modelIndex, layoutAD ? "A/D" : "B");
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&image);
  PrintStandardFields(image.devmode.dm);
  // Uses the image start with image offset 0, per kPrivateFields.
  PrintFields("private DEVMODE", kPrivateFields, bytes, 0);
  // customLabel's offset inside DriverDevmode is also its image offset, again because the DEVMODE
  // starts the image.
  PrintLabel("custom label", image.devmode.customLabel, offsetof(kv::DriverDevmode, customLabel));
  // The base for the device, spec and user-label offsets below, all of which are relative to the
  // device settings.
  constexpr size_t kDevice = offsetof(kv::SettingsImage, device);
  PrintFields("device settings", kDeviceFields, bytes + kDevice, kDevice);
  if (layoutAD) {
    PrintFields("printer spec (layout A/D)", kSpecADFields, bytes + kDevice + kv::kSpecADOffset,
                kDevice + kv::kSpecADOffset);
  } else {
    PrintFields("printer spec (layout B)", kSpecBFields, bytes + kDevice + kv::kSpecBOffset,
                kDevice + kv::kSpecBOffset);
  }
  for (int slot = 0; slot < kv::kUserLabelSlots; ++slot) {
    const kv::LabelRecord& label = image.device.userLabels[slot];
    // A slot whose name starts with NUL is treated as empty and skipped.
    if (!label.name[0]) continue;
    // The image offset of slot n is the device base plus the offset of userLabels plus n record
    // sizes.
    PrintLabel("user label slot " + std::to_string(slot), label, kDevice + offsetof(kv::DeviceSettings, userLabels) + slot * sizeof label);
  }

  std::printf("\nimage (%u bytes)\n%s\n", kv::kSettingsImageSize,
              DescribeValue(REG_BINARY, {bytes, sizeof image}, true).c_str());
  BYTE record[kv::kMaxSpecRecordSize];
  // Builds the "PRS" record for the label that image.devmode.labelId names, into a fixed buffer of
  // kMaxSpecRecordSize bytes.
  DWORD size = kv::BuildSpecRecord(image, image.devmode.labelId, kv::SpecCommand::PRS, record, sizeof record);
  // %.*s prints exactly `size` bytes, because the record is not NUL-terminated.
  std::printf("\n\"PRS\" record of label %d (%u bytes, sent between STX and ETX)\n%.*s\n", image.devmode.labelId, size,
              static_cast<int>(size), reinterpret_cast<const char*>(record));
  return kOk;
}

// Registers the one "settings" command, which takes the printer name.
constexpr Command kCommands[] = {
    {"settings", "PRINTER", "a printer's resolved settings, by field and as hex, and its \"PRS\" record", "", 1, 1,
     ShowSettings},
};

}  // namespace

std::span<const Command> SettingsCommands() { return kCommands; }

}  // namespace kvspool
