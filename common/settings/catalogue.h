// The fixed catalogue: printer models, their built-in labels and label
// constants, printer-spec defaults, media types and the feature handling
// codes. Data only; the rules that use it are in settings.h.
#pragma once
#include "settings/settings_image.h"

namespace kv {

inline constexpr int kModelCount = 4;
inline constexpr int kModelKV730Ne = 0;
inline constexpr int kModelKV5200T = 1;
inline constexpr int kModelKV5200T24 = 2;
inline constexpr int kModelKV8800T = 3;

inline constexpr LONG kMaxCopies = 9999;

// Printer-spec defaults, layout A/D. The KV-8800T differs from the KV-730Ne
// in the fields set below and owns the fields after densityRateColdTransfer.
constexpr PrinterSpecAD SpecADDefaultsKV730Ne() {
  PrinterSpecAD spec{};
  spec.gapPlusTolerance = 10;
  spec.gapMinusTolerance = 10;
  spec.gapMeasureMinWidth = 60;
  spec.measureSpeed = 70;
  spec.gapDetectLevel = 70;
  spec.markDetectLevel = 35;
  spec.slowUpSteps = 10;
  spec.slowUpStartSpeed = 90;
  spec.startDensityFactor = 65;
  spec.platenPreFeed = 16;
  spec.lengthErrorMargin = 200;
  spec.peelStopTime = 50;
  spec.feedTorqueWide = 60;
  spec.feedTorqueNarrow = 40;
  spec.motorTorqueWide = 60;
  spec.motorTorqueNarrow = 40;
  spec.reverseTorqueWide = 45;
  spec.reverseTorqueNarrow = 45;
  spec.peelOffsetWide = -2;
  spec.peelOffsetNarrow = -4;
  spec.preFeedTorqueWide = 20;
  spec.preFeedTorqueNarrow = 1;
  spec.preFeedWide = 0;
  spec.preFeedNarrow = 0;
  spec.forcedIssueExtRewinder = 0;
  spec.historyControl = 1;
  spec.historyT1 = 15;
  spec.historyT2 = 2;
  spec.historyT3 = 3;
  spec.densityRateWarm = 10;
  spec.densityRateColdDirect = 10;
  spec.autoFeedAfterIssue = 0;
  spec.startErrorDisplay = 1;
  spec.headWarnDistance = 30;
  spec.gapSensorOffset = 365;
  spec.markSensorOffset = 365;
  spec.platformOffset = 90;
  spec.cutterOffset = 165;
  spec.paperOutSensitivity = 80;
  spec.peelSensorSensitivity = 75;
  spec.ribbonSensorSensitivity = 60;
  spec.extRewindTorque = 60;
  spec.densityRateColdTransfer = -5;
  return spec;
}
inline constexpr PrinterSpecAD kSpecADDefaultsKV730Ne = SpecADDefaultsKV730Ne();

constexpr PrinterSpecAD SpecADDefaultsKV8800T() {
  PrinterSpecAD spec = kSpecADDefaultsKV730Ne;
  spec.gapMeasureMinWidth = 90;
  spec.slowUpSteps = 120;
  spec.platenPreFeed = 0;
  spec.historyT1 = 14;
  spec.historyT3 = 14;
  spec.densityRateWarm = 7;
  spec.headWarnDistance = 60;
  spec.gapSensorOffset = 548;
  spec.markSensorOffset = 548;
  spec.platformOffset = 158;
  spec.cutterOffset = 248;
  spec.extRewindTorque = 48;
  spec.densityRateColdTransfer = 7;
  spec.slowUpStepsTransfer = 24;
  spec.speedTorqueFactor = 5;
  spec.transferTorqueFactor = 750;
  spec.rewindSwitchWidth = 40;
  spec.rewindTimeWide = 0;
  spec.rewindTimeNarrow = 3;
  spec.historyT0 = 5;
  spec.autoCutterOffset = 305;
  spec.cutterSensorSensitivity = 75;
  spec.speedAdjust = 0;
  spec.startSpeedCount = 2200;
  spec.speedMinusCount = 1;
  return spec;
}
inline constexpr PrinterSpecAD kSpecADDefaultsKV8800T = SpecADDefaultsKV8800T();

// The KV-5200T models keep copies of the history settings in layout A/D: the
// label editor's density limit reads them there for every model.
constexpr PrinterSpecAD SpecADDefaultsKV5200T() {
  PrinterSpecAD spec{};
  spec.historyControl = 1;
  spec.historyT1 = 13;
  spec.historyT2 = 3;
  spec.historyT3 = 7;
  return spec;
}
inline constexpr PrinterSpecAD kSpecADDefaultsKV5200T = SpecADDefaultsKV5200T();

// Printer-spec defaults, layout B. The 24 dpm model differs in the
// distances measured in dots.
constexpr PrinterSpecB SpecBDefaultsKV5200T() {
  PrinterSpecB spec{};
  spec.historyControl = 1;
  spec.historyT1 = 13;
  spec.historyT2 = 3;
  spec.historyT3 = 7;
  spec.startErrorDisplay = 1;
  spec.autoFeedAfterIssue = 0;
  spec.gapSensorOffset = 1010;
  spec.markSensorOffset = 1010;
  spec.platformOffset = 135;
  spec.cutterOffset = 220;
  spec.paperOutSensitivity = 80;
  spec.peelSensorSensitivity = 75;
  spec.ribbonSensorSensitivity = 60;
  spec.headWarnDistance = 60;
  spec.gapPlusTolerance = 10;
  spec.gapMinusTolerance = 10;
  spec.gapMeasureMinWidth = 60;
  spec.gapDetectLevel = 70;
  spec.markDetectLevel = 35;
  spec.slowUpSteps = 200;
  spec.slowUpStartSpeed = 90;
  spec.startDensityFactor = 25;
  spec.platenPreFeed = 16;
  spec.lengthErrorMargin = 200;
  spec.peelStopTime = 50;
  spec.forcedIssueExtRewinder = 0;
  spec.historyT0 = 40;
  spec.densityTempRate = 7;
  spec.ribbonSaveRatio = 10;
  spec.autoCutterOffset = 463;
  spec.extRewinderType = 0;
  spec.peelPreFeed = 0;
  spec.bottomCutterOffset = 415;
  spec.feedPositionBase = 0;
  spec.extRewindTorqueRange = 10;
  spec.intRewindTorqueWide = 26;
  spec.intRewindTorqueNarrow = 19;
  spec.frontRewinderTorqueWide = 80;
  spec.frontRewinderTorqueNarrow = 60;
  spec.bottomRewinderTorqueWide = 19;
  spec.bottomRewinderTorqueNarrow = 17;
  spec.backfeedPeel = 2;
  spec.backfeedAutoCut = 0;
  spec.backfeedSaveContinuous = 0;
  spec.backfeedSavePeel = 0;
  spec.ribbonErrorCount = 10;
  spec.backfeedMaxLength = 50;
  spec.cutterSpeedRate = 26;
  spec.cutAdjust1 = 5;
  spec.cutAdjust2 = 75;
  spec.cutAdjust3 = 30;
  spec.saverDelayContinuous = 10;
  spec.saverDelayEnd = 80;
  spec.reverseTorqueAdjust = 20;
  spec.reverseTorqueContinuous = 20;
  spec.reverseSpeed = 60;
  spec.forwardDelay = 10;
  spec.forwardDelayContinuous = 1;
  spec.reverseDelay = 1;
  spec.frontTorqueMax = 58;
  spec.frontTorqueMin = 16;
  spec.frontTorqueAdjust = 0;
  spec.slowUpTorqueSplit = 50;
  spec.slowUpTorqueSplitFeed = 90;
  spec.feedTorqueDrop1 = 20;
  spec.feedTorqueDrop2 = 0;
  spec.feedTorqueDrop3 = 20;
  spec.ribbonStartBoost = 1;
  spec.saveFrontTorqueLarge = 17;
  spec.saveFrontTorqueSmall = 5;
  spec.saveRearTorqueLarge = 60;
  spec.saveRearTorqueSmall = 45;
  spec.rearTorqueLarge = 85;
  spec.rearTorqueSmall = 67;
  spec.rearTorqueBackfeed = 45;
  spec.rearTorqueStop = 45;
  spec.tempTorqueChange = 5;
  spec.intReverseTorque = 35;
  spec.intReverseTorqueFeed = 30;
  spec.intReverseTorqueFeedNarrow = 20;
  spec.intReverseTorquePreFeed = 35;
  spec.intReverseTorquePreFeedNarrow = 10;
  return spec;
}
inline constexpr PrinterSpecB kSpecBDefaultsKV5200T = SpecBDefaultsKV5200T();

constexpr PrinterSpecB SpecBDefaultsKV5200T24() {
  PrinterSpecB spec = kSpecBDefaultsKV5200T;
  spec.gapSensorOffset = 2020;
  spec.markSensorOffset = 2020;
  spec.platformOffset = 270;
  spec.cutterOffset = 440;
  spec.headWarnDistance = 20;
  spec.slowUpSteps = 400;
  spec.platenPreFeed = 32;
  spec.autoCutterOffset = 926;
  spec.bottomCutterOffset = 830;
  spec.backfeedPeel = 4;
  spec.saverDelayContinuous = 20;
  spec.saverDelayEnd = 160;
  return spec;
}
inline constexpr PrinterSpecB kSpecBDefaultsKV5200T24 = SpecBDefaultsKV5200T24();

// An entry of a model's label catalogue; the list ends with an empty name.
// Identifier 256 is the custom label, whose size here is only its default.
struct CatalogueEntry {
  const WCHAR* name;
  LONG labelId;
  LONG width;   // 0.1 mm
  LONG length;  // 0.1 mm
};

inline constexpr CatalogueEntry kLabelsKV730Ne[] = {
    {u"幅80mm×長さ55mmラベル", 257, 800, 550}, {u"幅60mm×長さ40mmラベル", 258, 600, 400},
    {u"幅40mm×長さ28mmラベル", 259, 400, 280}, {u"カスタムラベル", 256, 800, 550}, {u"", 0, 0, 0}};
inline constexpr CatalogueEntry kLabelsKV5200T[] = {
    {u"幅128mm×長さ60mmラベル", 257, 1280, 600}, {u"幅80mm×長さ55mmラベル", 258, 800, 550},
    {u"幅40mm×長さ28mmラベル", 259, 400, 280}, {u"カスタムラベル", 256, 1280, 600}, {u"", 0, 0, 0}};
inline constexpr CatalogueEntry kLabelsKV5200T24[] = {
    {u"幅112mm×長さ60mmラベル", 257, 1120, 600}, {u"幅80mm×長さ55mmラベル", 258, 800, 550},
    {u"幅40mm×長さ28mmラベル", 259, 400, 280}, {u"カスタムラベル", 256, 1120, 600}, {u"", 0, 0, 0}};
inline constexpr CatalogueEntry kLabelsKV8800T[] = {
    {u"幅80mm×長さ55mmラベル", 257, 800, 550}, {u"幅60mm×長さ40mmラベル", 258, 600, 400},
    {u"幅40mm×長さ28mmラベル", 259, 400, 280}, {u"カスタムラベル", 256, 800, 550}, {u"", 0, 0, 0}};

struct SizeLimits {
  LONG minWidth, minLength, maxWidth, maxLength;  // 0.1 mm
};

enum class SpecLayout { AD, B };

struct ModelInfo {
  WCHAR driverName[32];  // compared exactly with the printer's driver name
  char recordPrefix[6];  // model code and "200", the first bytes of every record
  LONG dpi;              // horizontal and vertical
  LONG diagonalDpi;
  LONG dotsPerMm;
  WCHAR resolutionName[8];
  LONG headWidthMm;
  LONG headWidthDots;
  SizeLimits customLimits;
  const CatalogueEntry* labels;
  LONG builtInSpeed;    // mm/s, also the custom label's default
  LONG builtInDensity;  // percent, also the custom label's default
  SpecLayout layout;    // the printer-spec layout its records read
  const PrinterSpecAD* specADDefaults;
  const PrinterSpecB* specBDefaults;  // null: the range stays zero
  DWORD specRecordSize;
  LONG lineMultiple;  // a page's raster line count is padded to a multiple of it
};

inline constexpr ModelInfo kModels[kModelCount] = {
    {u"HALBERN KV-730Ne", "73200", 203, 287, 8, u" 8 dpm", 80, 640, {200, 230, 800, 5000},
     kLabelsKV730Ne, 100, 58, SpecLayout::AD, &kSpecADDefaultsKV730Ne, nullptr, 180, 5},
    {u"HALBERN KV-5200T", "52200", 305, 431, 12, u"12 dpm", 128, 1536, {200, 10, 1280, 5000},
     kLabelsKV5200T, 150, 70, SpecLayout::B, &kSpecADDefaultsKV5200T, &kSpecBDefaultsKV5200T, 260, 5},
    {u"HALBERN KV-5200T 24dpm", "5F200", 610, 863, 24, u"24 dpm", 112, 2688, {200, 10, 1120, 2500},
     kLabelsKV5200T24, 80, 70, SpecLayout::B, &kSpecADDefaultsKV5200T, &kSpecBDefaultsKV5200T24, 262, 2},
    {u"HALBERN KV-8800T", "8T200", 305, 431, 12, u"12 dpm", 80, 960, {200, 230, 800, 5000},
     kLabelsKV8800T, 100, 60, SpecLayout::AD, &kSpecADDefaultsKV8800T, nullptr, 208, 5},
};

// The print-position adjustments each model takes, in dots either way
// (shiftDown and shiftRight), in model order.
inline constexpr LONG kPositionLimits[kModelCount] = {16, 24, 24, 24};

// Every catalogue lists its built-in labels first and the custom label last.
inline constexpr int kCustomCatalogueIndex = 3;
static_assert(kLabelsKV730Ne[kCustomCatalogueIndex].labelId == kCustomLabelId &&
              kLabelsKV5200T[kCustomCatalogueIndex].labelId == kCustomLabelId &&
              kLabelsKV5200T24[kCustomCatalogueIndex].labelId == kCustomLabelId &&
              kLabelsKV8800T[kCustomCatalogueIndex].labelId == kCustomLabelId);

// Attributes of the built-in labels (257-259), which the catalogue does not
// store; the custom label starts from the same values.
inline constexpr LONG kBuiltInGap = 20;
constexpr LabelRecord BuiltInLabelAttributes(const ModelInfo& model) {
  LabelRecord label{};
  label.gap = kBuiltInGap;
  label.speed = model.builtInSpeed;
  label.density = model.builtInDensity;
  label.labelType = 0;
  label.sensorType = 0;
  label.sensorDetect = 1;
  label.issueMode = 0;
  label.feedAtJobEnd = 1;
  label.ribbonWidth = 0;
  label.cutEveryUnit = 1;
  label.cutUnit = 1;
  label.backfeedLongLabels = 1;
  label.headCheck = 1;
  label.headCheckTiming = 0;
  label.headCheckCount = 1;
  return label;
}

struct MediaType {
  WCHAR name[64];
  DWORD id;
};
// Ends with an empty entry.
inline constexpr MediaType kMediaTypes[] = {
    {u"Plain paper", 1}, {u"Transparency", 2}, {u"Glossy paper", 3}, {u"", 0}};

// Feature handling codes by selector (0/1): 1 the feature is not performed,
// 2 the print processor performs it, 3 (copies only) the printer makes all
// copies.
inline constexpr LONG kFeatureNotPerformed = 1;
inline constexpr LONG kFeatureByPrintProcessor = 2;
inline constexpr LONG kFeatureByPrinter = 3;
inline constexpr LONG kNupHandlingCodes[2] = {1, 2};
inline constexpr LONG kPageOrderHandlingCodes[2] = {1, 2};
inline constexpr LONG kCollateHandlingCodes[2] = {1, 2};
inline constexpr LONG kCopiesHandlingCodes[2] = {3, 2};
inline constexpr LONG kDefaultHandlingSelector = 1;

}  // namespace kv
