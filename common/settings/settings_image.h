// The settings image: the driver DEVMODE (standard part and private part)
// followed by the device settings that are stored per printer as "Private
// DevMode". Applications, the spooler and the printer data keep these bytes,
// so every offset below is part of the format and is pinned by an assertion.
// All multi-byte values are little-endian; label geometry is in 0.1 mm.
#pragma once
#include <cstddef>

#include <windows.h>
#include <winddi.h>

namespace kv {

// This value is written to DriverDevmode::signature at offset 504 when defaults are built.
inline constexpr DWORD kDevmodeSignature = 0x28116119;
inline constexpr WORD kDriverSpecVersion = 0x0401;
inline constexpr WORD kDriverVersion = 0x030A;
// This is the size of DEVMODEW, as the offset assertion on labelId confirms. ResolveSettings
// treats an input whose dmSize is below it as an older format.
inline constexpr DWORD kStandardDevmodeSize = 220;
// The private part fills bytes 220-507 of the DEVMODE.
inline constexpr DWORD kPrivateDevmodeSize = 288;
inline constexpr DWORD kDriverDevmodeSize = kStandardDevmodeSize + kPrivateDevmodeSize;  // 508
// LoadPrinterSettings accepts "Private DevMode" only when exactly this many bytes were read, and
// StoreDeviceSettings writes this many.
inline constexpr DWORD kDeviceSettingsSize = 5952;
// ResolveSettings returns this size for mode 0.
inline constexpr DWORD kSettingsImageSize = kDriverDevmodeSize + kDeviceSettingsSize;  // 6460

// 34 WCHARs take 68 bytes, which is why labelId sits at offset 68. At most 33 visible characters
// fit.
inline constexpr int kLabelNameChars = 34;  // with the terminating zero
// 30 slots of 160 bytes take 4800 bytes, covering device bytes 992-5791, just ahead of editLabel.
inline constexpr int kUserLabelSlots = 30;
// This identifier selects the DEVMODE's customLabel rather than a catalogue entry or a user slot.
inline constexpr LONG kCustomLabelId = 256;
// 130 WCHARs take 260 bytes, covering device bytes 472-731.
inline constexpr int kFirmwarePathChars = 130;

// One label: the custom label of the DEVMODE, a user-label slot, the edit
// slot. An empty name marks a free slot.
struct LabelRecord {
  WCHAR name[kLabelNameChars];
  // Several slots may carry the same identifier, and lookups take the first match in slot order.
  LONG labelId;
  LONG width;         // 0.1 mm
  LONG length;        // 0.1 mm, feed direction
  LONG marginLeft;    // 0.1 mm
  LONG marginTop;
  LONG marginRight;
  LONG marginBottom;
  LONG gap;           // 0.1 mm
  LONG labelType;     // 0 direct thermal, 1 thermal transfer
  LONG sensorType;    // 0 gap, 1 mark
  LONG speed;         // mm/s
  LONG density;       // percent
  LONG sensorDetect;  // 1 on, 0 off
  LONG issueMode;     // 0 continuous, 1 peeling, 2 external rewinder, 3 cutting
  LONG feedAtJobEnd;
  LONG ribbonWidth;   // mm, 0 = label width
  LONG cutEveryUnit;
  LONG cutUnit;
  LONG backfeedLongLabels;
  LONG headCheck;
  LONG headCheckTiming;
  LONG headCheckCount;
  // This field pads the record to 160 bytes.
  LONG reserved;
};
// The record is 68 name bytes plus 23 LONGs of 4 bytes, which totals 160.
static_assert(sizeof(LabelRecord) == 160);
static_assert(offsetof(LabelRecord, labelId) == 68 && offsetof(LabelRecord, width) == 72);
static_assert(offsetof(LabelRecord, length) == 76 && offsetof(LabelRecord, marginLeft) == 80);
static_assert(offsetof(LabelRecord, marginTop) == 84 && offsetof(LabelRecord, marginRight) == 88);
static_assert(offsetof(LabelRecord, marginBottom) == 92 && offsetof(LabelRecord, gap) == 96);
static_assert(offsetof(LabelRecord, labelType) == 100 && offsetof(LabelRecord, sensorType) == 104);
static_assert(offsetof(LabelRecord, speed) == 108 && offsetof(LabelRecord, density) == 112);
static_assert(offsetof(LabelRecord, sensorDetect) == 116 && offsetof(LabelRecord, issueMode) == 120);
static_assert(offsetof(LabelRecord, feedAtJobEnd) == 124 && offsetof(LabelRecord, ribbonWidth) == 128);
static_assert(offsetof(LabelRecord, cutEveryUnit) == 132 && offsetof(LabelRecord, cutUnit) == 136);
static_assert(offsetof(LabelRecord, backfeedLongLabels) == 140 && offsetof(LabelRecord, headCheck) == 144);
static_assert(offsetof(LabelRecord, headCheckTiming) == 148 && offsetof(LabelRecord, headCheckCount) == 152);
static_assert(offsetof(LabelRecord, reserved) == 156);

// The driver DEVMODE: the standard DEVMODEW and the private part, whose
// offsets count from the start of the DEVMODE.
struct DriverDevmode {
  // The 220-byte standard part comes first. Every private offset below counts from the start of
  // this structure, not from the end of dm.
  DEVMODEW dm;
  // The value 256 selects customLabel. Other values name a catalogue label or a user label.
  LONG labelId;
  LONG mediaType;
  LONG paperSource;
  LONG orientation;  // 1 portrait, 2 landscape
  LONG copies;
  LONG pagesPerSheet;
  LONG pageBorder;
  LONG reverseOrder;
  LONG booklet;
  LONG collate;
  // This record occupies bytes 260-419 of the DEVMODE.
  LabelRecord customLabel;
  LONG shiftDown;   // dots, may be negative
  LONG shiftRight;  // dots, may be negative
  LONG surfaceMode;  // 0 mono, 1 grey to mono, 2 colour to mono, 3 colour
  LONG resolutionIndex;
  LONG ditherPattern;  // 0 none, 1 coarse, 2 fine, 3 line art
  LONG bitmapPattern;
  // COLORADJUSTMENT takes 24 bytes here, 444-467.
  COLORADJUSTMENT colorAdjustment;
  LONG landscapeRotation;  // 0 by 90 degrees, 1 by 270 degrees
  LONG halftoneText;
  LONG bgrOrder;
  LONG drawAreaMode;
  LONG graphicsMode;  // 1 driver dither pattern, 2 GDI halftone
  LONG outputFormat;
  LONG reservedFlag1;
  LONG stretchMode;
  LONG reservedFlag2;
  // These are the last four bytes of the DEVMODE, 504-507, at the end of the 288-byte private
  // part.
  DWORD signature;
};
// The DEVMODE totals 220 standard bytes plus 288 private bytes, 508 in all.
static_assert(sizeof(DriverDevmode) == kDriverDevmodeSize);
static_assert(offsetof(DriverDevmode, labelId) == 220 && offsetof(DriverDevmode, mediaType) == 224);
static_assert(offsetof(DriverDevmode, paperSource) == 228 && offsetof(DriverDevmode, orientation) == 232);
static_assert(offsetof(DriverDevmode, copies) == 236 && offsetof(DriverDevmode, pagesPerSheet) == 240);
static_assert(offsetof(DriverDevmode, pageBorder) == 244 && offsetof(DriverDevmode, reverseOrder) == 248);
static_assert(offsetof(DriverDevmode, booklet) == 252 && offsetof(DriverDevmode, collate) == 256);
static_assert(offsetof(DriverDevmode, customLabel) == 260 && offsetof(DriverDevmode, shiftDown) == 420);
static_assert(offsetof(DriverDevmode, shiftRight) == 424 && offsetof(DriverDevmode, surfaceMode) == 428);
static_assert(offsetof(DriverDevmode, resolutionIndex) == 432 && offsetof(DriverDevmode, ditherPattern) == 436);
static_assert(offsetof(DriverDevmode, bitmapPattern) == 440 && offsetof(DriverDevmode, colorAdjustment) == 444);
static_assert(offsetof(DriverDevmode, landscapeRotation) == 468 && offsetof(DriverDevmode, halftoneText) == 472);
static_assert(offsetof(DriverDevmode, bgrOrder) == 476 && offsetof(DriverDevmode, drawAreaMode) == 480);
static_assert(offsetof(DriverDevmode, graphicsMode) == 484 && offsetof(DriverDevmode, outputFormat) == 488);
static_assert(offsetof(DriverDevmode, reservedFlag1) == 492 && offsetof(DriverDevmode, stretchMode) == 496);
static_assert(offsetof(DriverDevmode, reservedFlag2) == 500 && offsetof(DriverDevmode, signature) == 504);

// Printer spec, layout A/D (KV-730Ne, KV-8800T): device-settings bytes 156-287.
struct PrinterSpecAD {
  SHORT gapPlusTolerance;
  SHORT gapMinusTolerance;
  SHORT gapMeasureMinWidth;
  SHORT measureSpeed;
  SHORT gapDetectLevel;
  SHORT markDetectLevel;
  SHORT slowUpSteps;
  SHORT slowUpStartSpeed;
  SHORT startDensityFactor;
  SHORT platenPreFeed;
  SHORT lengthErrorMargin;
  SHORT peelStopTime;
  SHORT feedTorqueWide;
  SHORT feedTorqueNarrow;
  SHORT motorTorqueWide;
  SHORT motorTorqueNarrow;
  SHORT reverseTorqueWide;
  SHORT reverseTorqueNarrow;
  SHORT peelOffsetWide;
  SHORT peelOffsetNarrow;
  SHORT preFeedTorqueWide;
  SHORT preFeedTorqueNarrow;
  SHORT preFeedWide;
  SHORT preFeedNarrow;
  // The first LONG follows 24 SHORTs. 156 + 48 = 204, which is 4-aligned without padding.
  LONG forcedIssueExtRewinder;
  LONG historyControl;
  SHORT historyT1;
  SHORT historyT2;
  SHORT historyT3;
  SHORT densityRateWarm;
  SHORT densityRateColdDirect;
  // This padding puts autoFeedAfterIssue on a 4-byte boundary at 224.
  SHORT padding1;
  LONG autoFeedAfterIssue;
  LONG startErrorDisplay;
  SHORT headWarnDistance;
  SHORT gapSensorOffset;
  SHORT markSensorOffset;
  SHORT platformOffset;
  SHORT cutterOffset;
  SHORT paperOutSensitivity;
  SHORT peelSensorSensitivity;
  SHORT ribbonSensorSensitivity;
  SHORT extRewindTorque;
  SHORT bodyDistanceKm;
  SHORT bodyDistanceM;
  SHORT bodyDistanceMm;
  SHORT densityRateColdTransfer;
  // This padding keeps the following SHORTs on the positions pinned below, 260 onward.
  SHORT padding2;
  SHORT slowUpStepsTransfer;
  SHORT speedTorqueFactor;
  SHORT transferTorqueFactor;
  SHORT rewindSwitchWidth;
  SHORT rewindTimeWide;
  SHORT rewindTimeNarrow;
  SHORT historyT0;
  SHORT autoCutterOffset;
  SHORT cutterSensorSensitivity;
  // This padding puts speedAdjust on a 4-byte boundary at 280.
  SHORT padding3;
  LONG speedAdjust;
  SHORT startSpeedCount;
  SHORT speedMinusCount;
};
// This is the byte right after modelIndex, 152 + 4.
inline constexpr size_t kSpecADOffset = 156;  // in the device settings
// The layout is 132 bytes and ends where layout B begins. Both layouts have their own bytes in
// every image, whatever the model.
static_assert(sizeof(PrinterSpecAD) == 288 - kSpecADOffset);
// Offsets are checked relative to the device settings, not the struct, so the numbers match the
// byte ranges in the layout comments.
#define KV_AD_AT(field, offset) static_assert(kSpecADOffset + offsetof(PrinterSpecAD, field) == (offset))
KV_AD_AT(gapPlusTolerance, 156); KV_AD_AT(gapMinusTolerance, 158); KV_AD_AT(gapMeasureMinWidth, 160);
KV_AD_AT(measureSpeed, 162); KV_AD_AT(gapDetectLevel, 164); KV_AD_AT(markDetectLevel, 166);
KV_AD_AT(slowUpSteps, 168); KV_AD_AT(slowUpStartSpeed, 170); KV_AD_AT(startDensityFactor, 172);
KV_AD_AT(platenPreFeed, 174); KV_AD_AT(lengthErrorMargin, 176); KV_AD_AT(peelStopTime, 178);
KV_AD_AT(feedTorqueWide, 180); KV_AD_AT(feedTorqueNarrow, 182); KV_AD_AT(motorTorqueWide, 184);
KV_AD_AT(motorTorqueNarrow, 186); KV_AD_AT(reverseTorqueWide, 188); KV_AD_AT(reverseTorqueNarrow, 190);
KV_AD_AT(peelOffsetWide, 192); KV_AD_AT(peelOffsetNarrow, 194); KV_AD_AT(preFeedTorqueWide, 196);
KV_AD_AT(preFeedTorqueNarrow, 198); KV_AD_AT(preFeedWide, 200); KV_AD_AT(preFeedNarrow, 202);
KV_AD_AT(forcedIssueExtRewinder, 204); KV_AD_AT(historyControl, 208); KV_AD_AT(historyT1, 212);
KV_AD_AT(historyT2, 214); KV_AD_AT(historyT3, 216); KV_AD_AT(densityRateWarm, 218);
KV_AD_AT(densityRateColdDirect, 220); KV_AD_AT(padding1, 222); KV_AD_AT(autoFeedAfterIssue, 224);
KV_AD_AT(startErrorDisplay, 228); KV_AD_AT(headWarnDistance, 232); KV_AD_AT(gapSensorOffset, 234);
KV_AD_AT(markSensorOffset, 236); KV_AD_AT(platformOffset, 238); KV_AD_AT(cutterOffset, 240);
KV_AD_AT(paperOutSensitivity, 242); KV_AD_AT(peelSensorSensitivity, 244);
KV_AD_AT(ribbonSensorSensitivity, 246); KV_AD_AT(extRewindTorque, 248); KV_AD_AT(bodyDistanceKm, 250);
KV_AD_AT(bodyDistanceM, 252); KV_AD_AT(bodyDistanceMm, 254); KV_AD_AT(densityRateColdTransfer, 256);
KV_AD_AT(padding2, 258); KV_AD_AT(slowUpStepsTransfer, 260); KV_AD_AT(speedTorqueFactor, 262);
KV_AD_AT(transferTorqueFactor, 264); KV_AD_AT(rewindSwitchWidth, 266); KV_AD_AT(rewindTimeWide, 268);
KV_AD_AT(rewindTimeNarrow, 270); KV_AD_AT(historyT0, 272); KV_AD_AT(autoCutterOffset, 274);
KV_AD_AT(cutterSensorSensitivity, 276); KV_AD_AT(padding3, 278); KV_AD_AT(speedAdjust, 280);
KV_AD_AT(startSpeedCount, 284); KV_AD_AT(speedMinusCount, 286);
#undef KV_AD_AT

// Printer spec, layout B (both KV-5200T models): device-settings bytes 288-471.
struct PrinterSpecB {
  LONG historyControl;
  SHORT historyT1;
  SHORT historyT2;
  SHORT historyT3;
  // This padding puts startErrorDisplay on a 4-byte boundary at 300.
  SHORT padding1;
  LONG startErrorDisplay;
  LONG autoFeedAfterIssue;
  SHORT gapSensorOffset;
  SHORT markSensorOffset;
  SHORT platformOffset;
  SHORT cutterOffset;
  SHORT paperOutSensitivity;
  SHORT peelSensorSensitivity;
  SHORT ribbonSensorSensitivity;
  SHORT bodyDistanceKm;
  SHORT bodyDistanceM;
  SHORT bodyDistanceMm;
  SHORT headWarnDistance;
  SHORT gapPlusTolerance;
  SHORT gapMinusTolerance;
  SHORT gapMeasureMinWidth;
  SHORT gapDetectLevel;
  SHORT markDetectLevel;
  SHORT slowUpSteps;
  SHORT slowUpStartSpeed;
  SHORT startDensityFactor;
  SHORT platenPreFeed;
  SHORT lengthErrorMargin;
  SHORT peelStopTime;
  // This LONG lands at 352 after 25 SHORT and 4 LONG fields without padding.
  LONG forcedIssueExtRewinder;
  SHORT historyT0;
  SHORT densityTempRate;
  SHORT ribbonSaveRatio;
  SHORT autoCutterOffset;
  // 364 is 4-aligned after four SHORTs that start at 356.
  LONG extRewinderType;  // 0 front-mounted, 1 bottom-mounted
  SHORT peelPreFeed;
  SHORT bottomCutterOffset;
  // 372 is 4-aligned after two SHORTs that start at 368.
  LONG feedPositionBase;  // 0 body cutter, 1 cutter of the bottom-mounted rewinder
  SHORT extRewindTorqueRange;
  SHORT intRewindTorqueWide;
  SHORT intRewindTorqueNarrow;
  SHORT frontRewinderTorqueWide;
  SHORT frontRewinderTorqueNarrow;
  SHORT bottomRewinderTorqueWide;
  SHORT bottomRewinderTorqueNarrow;
  SHORT backfeedPeel;
  SHORT backfeedAutoCut;
  SHORT backfeedSaveContinuous;
  SHORT backfeedSavePeel;
  SHORT ribbonErrorCount;
  SHORT backfeedMaxLength;
  SHORT cutterSpeedRate;
  SHORT cutAdjust1;
  SHORT cutAdjust2;
  SHORT cutAdjust3;
  SHORT saverDelayContinuous;
  SHORT saverDelayEnd;
  SHORT reverseTorqueAdjust;
  SHORT reverseTorqueContinuous;
  SHORT reverseSpeed;
  SHORT forwardDelay;
  SHORT forwardDelayContinuous;
  SHORT reverseDelay;
  SHORT frontTorqueMax;
  SHORT frontTorqueMin;
  SHORT frontTorqueAdjust;
  SHORT slowUpTorqueSplit;
  SHORT slowUpTorqueSplitFeed;
  SHORT feedTorqueDrop1;
  SHORT feedTorqueDrop2;
  SHORT feedTorqueDrop3;
  SHORT ribbonStartBoost;
  SHORT saveFrontTorqueLarge;
  SHORT saveFrontTorqueSmall;
  SHORT saveRearTorqueLarge;
  SHORT saveRearTorqueSmall;
  SHORT rearTorqueLarge;
  SHORT rearTorqueSmall;
  SHORT rearTorqueBackfeed;
  SHORT rearTorqueStop;
  SHORT tempTorqueChange;
  SHORT intReverseTorque;
  SHORT intReverseTorqueFeed;
  SHORT intReverseTorqueFeedNarrow;
  SHORT intReverseTorquePreFeed;
  SHORT intReverseTorquePreFeedNarrow;
};
// Layout B takes 184 bytes and ends at 472, where firmwareFilePath starts.
inline constexpr size_t kSpecBOffset = 288;  // in the device settings
static_assert(sizeof(PrinterSpecB) == 472 - kSpecBOffset);
#define KV_B_AT(field, offset) static_assert(kSpecBOffset + offsetof(PrinterSpecB, field) == (offset))
KV_B_AT(historyControl, 288); KV_B_AT(historyT1, 292); KV_B_AT(historyT2, 294); KV_B_AT(historyT3, 296);
KV_B_AT(padding1, 298); KV_B_AT(startErrorDisplay, 300); KV_B_AT(autoFeedAfterIssue, 304);
KV_B_AT(gapSensorOffset, 308); KV_B_AT(markSensorOffset, 310); KV_B_AT(platformOffset, 312);
KV_B_AT(cutterOffset, 314); KV_B_AT(paperOutSensitivity, 316); KV_B_AT(peelSensorSensitivity, 318);
KV_B_AT(ribbonSensorSensitivity, 320); KV_B_AT(bodyDistanceKm, 322); KV_B_AT(bodyDistanceM, 324);
KV_B_AT(bodyDistanceMm, 326); KV_B_AT(headWarnDistance, 328); KV_B_AT(gapPlusTolerance, 330);
KV_B_AT(gapMinusTolerance, 332); KV_B_AT(gapMeasureMinWidth, 334); KV_B_AT(gapDetectLevel, 336);
KV_B_AT(markDetectLevel, 338); KV_B_AT(slowUpSteps, 340); KV_B_AT(slowUpStartSpeed, 342);
KV_B_AT(startDensityFactor, 344); KV_B_AT(platenPreFeed, 346); KV_B_AT(lengthErrorMargin, 348);
KV_B_AT(peelStopTime, 350); KV_B_AT(forcedIssueExtRewinder, 352); KV_B_AT(historyT0, 356);
KV_B_AT(densityTempRate, 358); KV_B_AT(ribbonSaveRatio, 360); KV_B_AT(autoCutterOffset, 362);
KV_B_AT(extRewinderType, 364); KV_B_AT(peelPreFeed, 368); KV_B_AT(bottomCutterOffset, 370);
KV_B_AT(feedPositionBase, 372); KV_B_AT(extRewindTorqueRange, 376); KV_B_AT(intRewindTorqueWide, 378);
KV_B_AT(intRewindTorqueNarrow, 380); KV_B_AT(frontRewinderTorqueWide, 382);
KV_B_AT(frontRewinderTorqueNarrow, 384); KV_B_AT(bottomRewinderTorqueWide, 386);
KV_B_AT(bottomRewinderTorqueNarrow, 388); KV_B_AT(backfeedPeel, 390); KV_B_AT(backfeedAutoCut, 392);
KV_B_AT(backfeedSaveContinuous, 394); KV_B_AT(backfeedSavePeel, 396); KV_B_AT(ribbonErrorCount, 398);
KV_B_AT(backfeedMaxLength, 400); KV_B_AT(cutterSpeedRate, 402); KV_B_AT(cutAdjust1, 404);
KV_B_AT(cutAdjust2, 406); KV_B_AT(cutAdjust3, 408); KV_B_AT(saverDelayContinuous, 410);
KV_B_AT(saverDelayEnd, 412); KV_B_AT(reverseTorqueAdjust, 414); KV_B_AT(reverseTorqueContinuous, 416);
KV_B_AT(reverseSpeed, 418); KV_B_AT(forwardDelay, 420); KV_B_AT(forwardDelayContinuous, 422);
KV_B_AT(reverseDelay, 424); KV_B_AT(frontTorqueMax, 426); KV_B_AT(frontTorqueMin, 428);
KV_B_AT(frontTorqueAdjust, 430); KV_B_AT(slowUpTorqueSplit, 432); KV_B_AT(slowUpTorqueSplitFeed, 434);
KV_B_AT(feedTorqueDrop1, 436); KV_B_AT(feedTorqueDrop2, 438); KV_B_AT(feedTorqueDrop3, 440);
KV_B_AT(ribbonStartBoost, 442); KV_B_AT(saveFrontTorqueLarge, 444); KV_B_AT(saveFrontTorqueSmall, 446);
KV_B_AT(saveRearTorqueLarge, 448); KV_B_AT(saveRearTorqueSmall, 450); KV_B_AT(rearTorqueLarge, 452);
KV_B_AT(rearTorqueSmall, 454); KV_B_AT(rearTorqueBackfeed, 456); KV_B_AT(rearTorqueStop, 458);
KV_B_AT(tempTorqueChange, 460); KV_B_AT(intReverseTorque, 462); KV_B_AT(intReverseTorqueFeed, 464);
KV_B_AT(intReverseTorqueFeedNarrow, 466); KV_B_AT(intReverseTorquePreFeed, 468);
KV_B_AT(intReverseTorquePreFeedNarrow, 470);
#undef KV_B_AT

// Device settings, stored as the printer data value "Private DevMode".
struct DeviceSettings {
  // The halftone information fills device bytes 0-131, as the offset assertion on reserved1 pins.
  DEVHTINFO halftoneInfo;  // used with GDI halftoning
  DWORD reserved1;
  // HandlingCode reads any value other than 0 or 1 as kDefaultHandlingSelector.
  LONG nupHandling;  // selectors 0/1 of the feature handling codes
  LONG pageOrderHandling;
  LONG collateHandling;
  LONG copiesHandling;
  // ModelOf reads any out-of-range value as the first model.
  LONG modelIndex;  // 0 KV-730Ne, 1 KV-5200T, 2 KV-5200T 24dpm, 3 KV-8800T
  PrinterSpecAD specAD;
  PrinterSpecB specB;
  // Bytes 472-731, kFirmwarePathChars WCHARs.
  WCHAR firmwareFilePath[kFirmwarePathChars];
  // This range, 732-991, brings userLabels to offset 992.
  BYTE reserved2[260];
  LabelRecord userLabels[kUserLabelSlots];
  // The edit slot is the last 160 bytes, 5792-5951, ending exactly at kDeviceSettingsSize.
  LabelRecord editLabel;
};
static_assert(sizeof(DeviceSettings) == kDeviceSettingsSize);
static_assert(offsetof(DeviceSettings, reserved1) == 132 && offsetof(DeviceSettings, nupHandling) == 136);
static_assert(offsetof(DeviceSettings, pageOrderHandling) == 140 && offsetof(DeviceSettings, collateHandling) == 144);
static_assert(offsetof(DeviceSettings, copiesHandling) == 148 && offsetof(DeviceSettings, modelIndex) == 152);
static_assert(offsetof(DeviceSettings, specAD) == kSpecADOffset && offsetof(DeviceSettings, specB) == kSpecBOffset);
static_assert(offsetof(DeviceSettings, firmwareFilePath) == 472 && offsetof(DeviceSettings, reserved2) == 732);
static_assert(offsetof(DeviceSettings, userLabels) == 992 && offsetof(DeviceSettings, editLabel) == 5792);

// The whole image: bytes 0-507 are the driver DEVMODE that applications and
// the spooler see, bytes 508-6459 the device settings.
struct SettingsImage {
  // The DEVMODE sits first, so the image's first 508 bytes can be copied out as the DEVMODE.
  // ResolveSettings relies on this, and WriteOlderFormat takes the private part from image byte
  // 220.
  DriverDevmode devmode;
  DeviceSettings device;
};
// The image totals 508 DEVMODE bytes plus 5952 device bytes, 6460 in all.
static_assert(sizeof(SettingsImage) == kSettingsImageSize);
static_assert(offsetof(SettingsImage, device) == kDriverDevmodeSize);

}  // namespace kv
