// The driver DEVMODE: defaults, the check of a caller's DEVMODE, the merge
// of its fields into an image, and the rebuild of the standard fields.
#include <algorithm>
#include <cstring>

#include "settings/internal.h"
#include "settings/settings.h"

namespace kv {
namespace {

// Valid range and default of the private fields that hold a choice.
struct PrivateFieldRule {
  // A pointer to member, so one loop over the table can default, check or repair any choice field
  // of the private part without naming it.
  LONG DriverDevmode::*field;
  // Both bounds are inclusive. BuildModelDefaultSettings writes defaultValue into every listed
  // field, and RepairSettings puts it back wherever a loaded value falls outside min..max.
  LONG min, max, defaultValue;
};

// RuleOf finds a rule by its field, and the default and repair loops visit every row. Adding a
// choice field therefore means adding its row here, or it is neither defaulted nor repaired.
constexpr PrivateFieldRule kPrivateFieldRules[] = {
    {&DriverDevmode::orientation, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT},
    {&DriverDevmode::copies, 1, kMaxCopies, 1},
    {&DriverDevmode::pageBorder, 0, 1, 0},
    {&DriverDevmode::reverseOrder, 0, 1, 0},
    {&DriverDevmode::booklet, 0, 1, 0},
    {&DriverDevmode::collate, 0, 1, 0},
    {&DriverDevmode::surfaceMode, 0, 3, 0},
    {&DriverDevmode::ditherPattern, 0, 3, 1},
    {&DriverDevmode::bitmapPattern, 0, 3, 1},
    {&DriverDevmode::landscapeRotation, 0, 1, 0},
    {&DriverDevmode::halftoneText, 0, 1, 1},
    {&DriverDevmode::bgrOrder, 0, 1, 0},
    {&DriverDevmode::drawAreaMode, 0, 2, 1},
    {&DriverDevmode::graphicsMode, 1, 2, 1},
    {&DriverDevmode::outputFormat, 0, 5, 0},
    {&DriverDevmode::reservedFlag1, 0, 1, 0},
    {&DriverDevmode::stretchMode, 0, 3, 0},
    {&DriverDevmode::reservedFlag2, 0, 1, 0},
};

// Flags a merge takes from the input whenever they are in range.
constexpr LONG DriverDevmode::*kMergedFlags[] = {
    &DriverDevmode::landscapeRotation, &DriverDevmode::drawAreaMode, &DriverDevmode::outputFormat,
    &DriverDevmode::reservedFlag1,     &DriverDevmode::stretchMode,  &DriverDevmode::reservedFlag2,
};

// Linear search by member pointer. A field without a row here would be checked against the
// orientation rule's range.
const PrivateFieldRule& RuleOf(LONG DriverDevmode::*field) {
  for (const PrivateFieldRule& rule : kPrivateFieldRules) {
    if (rule.field == field) return rule;
  }
  return kPrivateFieldRules[0];  // every caller names a field of the table
}

// For copies, 1 and 9999 pass while 0 and 10000 fail.
bool InRange(const PrivateFieldRule& rule, LONG value) { return value >= rule.min && value <= rule.max; }

// The field's value from the input when it lies in the field's range.
void TakeIfValid(DriverDevmode& own, const DriverDevmode& input, LONG DriverDevmode::*field) {
  // An input value outside the range leaves the current value in place. For example, stretchMode 4
  // keeps whatever the image already held.
  if (InRange(RuleOf(field), input.*field)) own.*field = input.*field;
}

// caSize holds the structure's size, which is the test MergePrivateFields and RepairSettings use
// to accept an adjustment, so this default passes both.
constexpr COLORADJUSTMENT kDefaultColorAdjustment = {
    sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};

// Copied whole into image.device.halftoneInfo by BuildModelDefaultSettings; nothing in this file
// changes it afterwards.
constexpr DEVHTINFO kDefaultHalftoneInfo = {
    HT_FLAG_HAS_BLACK_DYE, 7, 0,
    {{6810, 3050, 0}, {2260, 6550, 0}, {1810, 500, 0}, {2000, 2450, 65534}, {5210, 2100, 0},
     {4750, 5100, 0}, {3324, 3474, 10000}, 10000, 10000, 10000, 1422, 952, 787, 495, 324, 248}};

// The bytes of a caller's DEVMODE that may be read, at their fixed offsets.
// The header up to dmFields is taken as far as the buffer reaches; the rest
// only as far as dmSize + dmDriverExtra says too; unread bytes are zero.
struct DevmodeCopy {
  // Sized as a whole driver DEVMODE, so reading any of its fields stays in bounds however short
  // the caller's buffer was.
  DriverDevmode fields;
  // MergeDevmode compares this with field offsets to decide whether private fields were present.
  // CheckDevmode uses it to decide whether the signature can be read.
  DWORD length;  // min(dmSize + dmDriverExtra, available)
};

// The bytes up to and including dmFields: the sizes, versions and field mask that the checks and
// the merge need even from a DEVMODE that declares itself shorter.
constexpr DWORD kDevmodeHeaderSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// Suppose a 600-byte buffer declares dmSize + dmDriverExtra = 300 and the header ends before byte
// 300. If all 600 bytes fit the copy, bytes 0..299 are kept and the copied bytes 300..599 are
// zeroed.
DevmodeCopy ReadDevmode(const DEVMODEW* input, DWORD available) {
  DevmodeCopy copy{};
  // A null input gives an all-zero copy of length 0. Its dmFields is zero, so MergeDevmode takes
  // no standard field from it.
  if (!input) return copy;
  DWORD head = std::min(available, kDriverDevmodeSize);
  std::memcpy(&copy.fields, input, head);
  // Both sizes are WORDs; they are widened before the addition, so the sum cannot wrap at 16 bits.
  DWORD declared = DWORD{copy.fields.dm.dmSize} + copy.fields.dm.dmDriverExtra;
  copy.length = std::min(declared, available);
  // The header is kept even when the declared length is shorter, so dmFields and the sizes stay
  // visible to the checks.
  DWORD keep = std::max(copy.length, kDevmodeHeaderSize);
  if (keep < head) std::memset(reinterpret_cast<BYTE*>(&copy.fields) + keep, 0, head - keep);
  return copy;
}

// The part of a printer name that identifies it: after the last backslash,
// before the first comma.
std::u16string_view NameCore(std::u16string_view name) {
  // Example: u"\\srv\Labels,winspool" loses everything up to the last backslash, then everything
  // from the comma, leaving u"Labels". A name without either character is returned unchanged.
  size_t backslash = name.rfind(u'\\');
  if (backslash != std::u16string_view::npos) name.remove_prefix(backslash + 1);
  return name.substr(0, name.find(u','));
}

// Only the common prefix is compared, so a device name cut short at CCHDEVICENAME still matches
// the full printer name. For example, "Label Printer Office" and "Label Printer" count as the
// same. When either name is empty, the result is "no difference".
bool NamesDiffer(const WCHAR* printerName, const WCHAR (&deviceName)[CCHDEVICENAME]) {
  std::u16string_view given = NameCore(internal::WideView(printerName));
  std::u16string_view device = NameCore(internal::WideView(deviceName, CCHDEVICENAME));
  if (given.empty() || device.empty()) return false;
  size_t shorter = std::min(given.size(), device.size());
  return given.substr(0, shorter) != device.substr(0, shorter);
}

void MergePrivateFields(DriverDevmode& own, const DriverDevmode& input, HANDLE printer, bool collateGiven) {
  PrintProcessorCaps caps;
  // N-up, borders, page order, booklet and collate depend on the print processor. When its
  // capabilities cannot be read, these keep their current values.
  if (ReadPrintProcessorCaps(printer, nullptr, kPrintProcCapsValue, caps)) {
    // A count of 0 is skipped, and only counts the processor reports as supported are taken.
    if (input.pagesPerSheet != 0 && SupportsNup(caps, input.pagesPerSheet)) own.pagesPerSheet = input.pagesPerSheet;
    TakeIfValid(own, input, &DriverDevmode::pageBorder);
    TakeIfValid(own, input, &DriverDevmode::reverseOrder);
    TakeIfValid(own, input, &DriverDevmode::booklet);
    // When DM_COLLATE was set, MergeDevmode has already taken dmCollate, and the standard field
    // wins over the private one.
    if (!collateGiven) TakeIfValid(own, input, &DriverDevmode::collate);
  }
  // A merged DEVMODE may only choose the monochrome surfaces.
  if (input.surfaceMode == 0 || input.surfaceMode == 1) own.surfaceMode = input.surfaceMode;
  TakeIfValid(own, input, &DriverDevmode::graphicsMode);
  // Tested after graphicsMode may have been replaced, so the newly merged graphics mode decides
  // whether the dither pattern is taken.
  if (own.graphicsMode == 1) TakeIfValid(own, input, &DriverDevmode::ditherPattern);
  // caSize is the only test; an adjustment of the right size is copied as it is.
  if (input.colorAdjustment.caSize == sizeof(COLORADJUSTMENT)) own.colorAdjustment = input.colorAdjustment;
  for (LONG DriverDevmode::*field : kMergedFlags) TakeIfValid(own, input, field);
  // The surface mode decides which field follows: 0 or 1 takes halftoneText, 2 takes bgrOrder, and
  // 3 takes neither.
  if (own.surfaceMode == 0 || own.surfaceMode == 1) {
    TakeIfValid(own, input, &DriverDevmode::halftoneText);
  } else if (own.surfaceMode == 2) {
    TakeIfValid(own, input, &DriverDevmode::bgrOrder);
  }
}

}  // namespace

// Returns one bit per failed test, or 0 when all pass. Every test runs, so a caller sees all the
// mismatches at once. The tests read the bounded copy, so a short buffer shows up as zero fields.
DWORD CheckDevmode(const DEVMODEW* devmode, DWORD available, LPCWSTR printerName) {
  DevmodeCopy copy = ReadDevmode(devmode, available);
  const DEVMODEW& dm = copy.fields.dm;
  DWORD mask = 0;
  if (dm.dmSpecVersion != kDriverSpecVersion) mask |= kCheckSpecVersion;
  if (dm.dmDriverVersion != kDriverVersion) mask |= kCheckDriverVersion;
  if (dm.dmSize != kStandardDevmodeSize) mask |= kCheckSize;
  if (dm.dmDriverExtra != kPrivateDevmodeSize) mask |= kCheckDriverExtra;
  // The signature ends the private part, wherever the sizes put it; a
  // signature beyond the readable bytes counts as missing.
  DWORD signatureEnd = DWORD{dm.dmSize} + dm.dmDriverExtra;
  DWORD signature = 0;
  // The signature is read from the caller's buffer rather than the copy, because larger declared
  // sizes can place it beyond the copy. It must lie inside the private part and within the
  // readable bytes.
  if (dm.dmDriverExtra >= sizeof signature && signatureEnd <= copy.length) {
    std::memcpy(&signature, reinterpret_cast<const BYTE*>(devmode) + signatureEnd - sizeof signature,
                sizeof signature);
  }
  if (signature != kDevmodeSignature) mask |= kCheckSignature;
  if (NamesDiffer(printerName, dm.dmDeviceName)) mask |= kCheckDeviceName;
  return mask;
}

bool IsOwnDevmode(const DEVMODEW* devmode, DWORD available, LPCWSTR printerName) {
  DWORD mask = CheckDevmode(devmode, available, printerName);
  // On these systems a device-name mismatch alone does not reject a DEVMODE.
  if (IsVistaOrLater()) mask &= ~kCheckDeviceName;
  return mask == 0;
}

void BuildDefaultSettings(SettingsImage& image, HANDLE printer, LPCWSTR printerName) {
  BuildModelDefaultSettings(image, ModelIndexOf(printer), printerName);
}

void BuildModelDefaultSettings(SettingsImage& image, int modelIndex, LPCWSTR printerName) {
  // Every field not set below starts at zero, including the user label slots. This also covers
  // layout B for models whose specBDefaults is null.
  std::memset(&image, 0, sizeof image);
  DriverDevmode& own = image.devmode;
  own.labelId = kCustomLabelId;
  own.mediaType = 1;
  own.paperSource = 0;
  // A driver name of no model gets the complete defaults of the first model
  // (ModelIndexOf answers 0), so every image is a usable one.
  image.device.modelIndex = modelIndex;
  const ModelInfo& model = ModelOf(image);
  // The catalogue's custom entry supplies the default custom size; for the KV-730Ne that is 800 ×
  // 550 (0.1 mm).
  const CatalogueEntry& custom = model.labels[kCustomCatalogueIndex];
  // The attributes are taken first so that the name, identifier and size written next override
  // them.
  own.customLabel = BuiltInLabelAttributes(model);
  internal::CopyWide(own.customLabel.name, kLabelNameChars, custom.name);
  own.customLabel.labelId = kCustomLabelId;
  own.customLabel.width = custom.width;
  own.customLabel.length = custom.length;
  image.device.specAD = *model.specADDefaults;
  if (model.specBDefaults) image.device.specB = *model.specBDefaults;

  for (const PrivateFieldRule& rule : kPrivateFieldRules) own.*rule.field = rule.defaultValue;
  own.resolutionIndex = image.device.modelIndex;
  own.colorAdjustment = kDefaultColorAdjustment;

  image.device.halftoneInfo = kDefaultHalftoneInfo;
  image.device.nupHandling = kDefaultHandlingSelector;
  image.device.pageOrderHandling = kDefaultHandlingSelector;
  image.device.collateHandling = kDefaultHandlingSelector;
  image.device.copiesHandling = kDefaultHandlingSelector;
  // Runs last, so the standard fields are derived from the private values set above.
  RebuildStandardFields(image, printerName);
}

void MergeDevmode(SettingsImage& image, const DEVMODEW* input, DWORD available, HANDLE printer,
                  LPCWSTR printerName, LONG callerCode, DWORD mask) {
  // The mask is the caller's CheckDevmode result. It decides how much of the private part is used.
  DevmodeCopy copy = ReadDevmode(input, available);
  const DriverDevmode& in = copy.fields;
  const DEVMODEW& dm = in.dm;
  DriverDevmode& own = image.devmode;
  // The shifts and the custom label lie in the private part; they are taken
  // from a DEVMODE of this driver's (its signature is in place), whatever its
  // version, as far as it reaches.
  bool ownPrivatePart = input && (mask & kCheckSignature) == 0;
  // The shift fields end before surfaceMode, so the declared length must reach at least that far.
  if (ownPrivatePart && copy.length >= offsetof(DriverDevmode, surfaceMode)) {
    own.shiftDown = in.shiftDown;
    own.shiftRight = in.shiftRight;
  }
  if ((dm.dmFields & DM_ORIENTATION) && InRange(RuleOf(&DriverDevmode::orientation), dm.dmOrientation)) {
    own.orientation = dm.dmOrientation;
  }
  // The paper size must name a label in the combined list, either from the catalogue or from a
  // used user slot.
  if ((dm.dmFields & DM_PAPERSIZE) && LabelIndexOf(image, dm.dmPaperSize) >= 0) {
    own.labelId = dm.dmPaperSize;
    if (dm.dmPaperSize == kCustomLabelId) {
      // The custom label record ends before shiftDown; its name is then terminated and its
      // identifier forced to the custom value.
      if (ownPrivatePart && copy.length >= offsetof(DriverDevmode, shiftDown)) {
        own.customLabel = in.customLabel;
        own.customLabel.name[kLabelNameChars - 1] = 0;
        own.customLabel.labelId = kCustomLabelId;
      }
      // The size always comes from the standard fields, clamped to the model's limits. On the
      // KV-730Ne (200–800 wide, 230–5000 long), a width of 1000 becomes 800 and a length of 100
      // becomes 230.
      SizeLimits limits = CustomSizeLimits(image);
      own.customLabel.width = std::clamp<LONG>(dm.dmPaperWidth, limits.minWidth, limits.maxWidth);
      own.customLabel.length = std::clamp<LONG>(dm.dmPaperLength, limits.minLength, limits.maxLength);
    }
  }
  if ((dm.dmFields & DM_MEDIATYPE) && MediaIndexOf(static_cast<LONG>(dm.dmMediaType)) >= 0) {
    own.mediaType = static_cast<LONG>(dm.dmMediaType);
  }
  // Caller code 1 takes dmCopies even when DM_COPIES is not set.
  if (((dm.dmFields & DM_COPIES) || callerCode == 1) && InRange(RuleOf(&DriverDevmode::copies), dm.dmCopies)) {
    own.copies = dm.dmCopies;
  }
  bool collateGiven = (dm.dmFields & DM_COLLATE) != 0;
  if (collateGiven) own.collate = dm.dmCollate;
  // DM_DEFAULTSOURCE selects nothing: the paper-source list is empty.
  const ModelInfo& model = ModelOf(image);
  // Either flag is enough, but both resolutions must equal the model's dpi before index 0 is
  // chosen.
  if ((dm.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION)) && dm.dmPrintQuality == model.dpi &&
      dm.dmYResolution == model.dpi) {
    own.resolutionIndex = 0;
  }
  // The private choice fields need every check to pass. This is stricter than the shifts and
  // custom label above, which need only the signature.
  if (mask == 0 && input) MergePrivateFields(own, in, printer, collateGiven);
  RebuildStandardFields(image, printerName);
}

// The standard part is derived, never authoritative: it is rebuilt entirely from the private
// fields and the catalogue.
void RebuildStandardFields(SettingsImage& image, LPCWSTR printerName) {
  DriverDevmode& own = image.devmode;
  DEVMODEW& dm = own.dm;
  std::memset(&dm, 0, sizeof dm);
  std::u16string_view name = internal::WideView(printerName);
  // The device name is cut at the first comma and truncated to CCHDEVICENAME - 1 characters.
  internal::CopyWide(dm.dmDeviceName, CCHDEVICENAME, name.data(), name.substr(0, name.find(u',')).size());

  // An unknown label gives index -1, a size of {0, 0} and an empty form name; for the custom
  // label, the size is then replaced by the record's size.
  int index = LabelIndexOf(image, own.labelId);
  LabelSize size = LabelSizeAt(image, index);
  if (own.labelId == kCustomLabelId) size = {own.customLabel.width, own.customLabel.length};
  Resolution resolution = ResolutionOf(image);

  dm.dmSpecVersion = kDriverSpecVersion;
  dm.dmDriverVersion = kDriverVersion;
  dm.dmSize = kStandardDevmodeSize;
  dm.dmDriverExtra = kPrivateDevmodeSize;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                DM_PRINTQUALITY | DM_YRESOLUTION | DM_MEDIATYPE;
  dm.dmOrientation = static_cast<short>(own.orientation);
  dm.dmPaperSize = static_cast<short>(own.labelId);
  dm.dmPaperLength = static_cast<short>(size.length);
  dm.dmPaperWidth = static_cast<short>(size.width);
  dm.dmScale = 100;
  dm.dmCopies = static_cast<short>(own.copies);
  dm.dmDefaultSource = static_cast<short>(own.paperSource);
  dm.dmPrintQuality = static_cast<short>(resolution.xDpi);
  dm.dmYResolution = static_cast<short>(resolution.yDpi);
  dm.dmColor = DMCOLOR_MONOCHROME;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmTTOption = DMTT_BITMAP;
  // DM_NUP is set only when some party performs N-up.
  if (NupHandlingCode(image) == kFeatureNotPerformed) {
    dm.dmNup = DMNUP_ONEUP;
  } else {
    dm.dmFields |= DM_NUP;
    dm.dmNup = DMNUP_SYSTEM;
  }
  // DM_COLLATE and dmCollate are filled only when collating is performed.
  if (CollateHandlingCode(image) != kFeatureNotPerformed) {
    dm.dmFields |= DM_COLLATE;
    dm.dmCollate = static_cast<short>(own.collate);
  }
  LabelNameAt(image, index, dm.dmFormName, CCHFORMNAME);
  dm.dmMediaType = static_cast<DWORD>(own.mediaType);
}

namespace internal {

// After this runs, every table field is within its range and every string field is terminated in
// its last character. Users of the image can then index tables and read names without going out of
// bounds.
void RepairSettings(SettingsImage& image, HANDLE printer) {
  DriverDevmode& own = image.devmode;
  for (const PrivateFieldRule& rule : kPrivateFieldRules) {
    if (!InRange(rule, own.*rule.field)) own.*rule.field = rule.defaultValue;
  }
  if (MediaIndexOf(own.mediaType) < 0) own.mediaType = 1;
  if (own.colorAdjustment.caSize != sizeof(COLORADJUSTMENT)) own.colorAdjustment = kDefaultColorAdjustment;
  own.customLabel.name[kLabelNameChars - 1] = 0;

  DeviceSettings& device = image.device;
  // An out-of-range model index is derived again from the printer.
  if (device.modelIndex < 0 || device.modelIndex >= kModelCount) device.modelIndex = ModelIndexOf(printer);
  for (LONG* selector : {&device.nupHandling, &device.pageOrderHandling, &device.collateHandling,
                         &device.copiesHandling}) {
    // Each selector indexes a two-entry handling-code table, so only 0 and 1 are kept.
    if (*selector != 0 && *selector != 1) *selector = kDefaultHandlingSelector;
  }
  device.firmwareFilePath[kFirmwarePathChars - 1] = 0;
  for (LabelRecord& slot : device.userLabels) slot.name[kLabelNameChars - 1] = 0;
  device.editLabel.name[kLabelNameChars - 1] = 0;
}

}  // namespace internal
}  // namespace kv
