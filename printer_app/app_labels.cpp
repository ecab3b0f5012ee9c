// User labels: the page's form to a label record, the editor's checks, media
// names, and the labels file.
#include "app_labels.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_job.h"
#include "labels/label_rules.h"
#include "platform/text.h"

namespace kv::app {
namespace {

// Indexed by the ui field numbers, as InRange and LabelFromForm use them.
const char* kFieldNames[ui::kLabelFieldCount] = {"width", "length", "gap", "top margin", "left margin", "speed",
                                                 "density"};

// A number as typed: digits and one decimal point for lengths (in 0.1 mm),
// digits for the others; false for anything else or nothing.
bool ParseNumber(std::string_view text, bool length, LONG& value) {
  // More than 12 bytes is rejected before conversion.
  if (text.empty() || text.size() > 12) return false;
  std::u16string wide = platform::Utf8ToUtf16(text);
  // Text that RepairNumberText has to change counts as not a number, as does text that is empty
  // after it.
  if (ui::RepairNumberText(wide.data(), length) || wide.c_str()[0] == 0) return false;
  value = ui::ParseFieldText(wide.c_str(), length);
  return true;
}

std::string Shown(int field, LONG value) {
  WCHAR text[16];
  ui::FormatFieldValue(value, ui::IsLengthField(field), text, 16);
  // Length fields get mm and speed gets mm/s; density has no unit.
  return platform::Utf16ToUtf8(text) + (ui::IsLengthField(field) ? " mm" : field == ui::kSpeed ? " mm/s" : "");
}

bool InRange(int model, const LabelRecord& label, int field, LONG value, std::string& error) {
  // The range depends on the label's issue mode, so issue mode must be valid before this call.
  const ui::ValueRange range = ui::FieldRange(ui::kLabelFieldTables[model], model, field, label.issueMode);
  if (value >= range.minimum && value <= range.maximum) return true;
  error = std::string("The ") + kFieldNames[field] + " must be from " + Shown(field, range.minimum) + " to " +
          Shown(field, range.maximum) + ".";
  return false;
}

template <size_t N>
int IndexOf(const char* const (&names)[N], std::string_view name, int count = N) {
  for (int i = 0; i < count; ++i)
    if (name == names[i]) return i;
  return -1;
}

// A name clashes with any catalogue label of the model, or with any other occupied slot. With slot
// -1 every slot is compared.
bool NameInUse(int model, const UserLabels& labels, int slot, const WCHAR* name) {
  SettingsImage image;
  // A full default image is built on each call, only to read the catalogue names.
  BuildModelDefaultSettings(image, model, u"");
  for (int i = 0; i < CatalogueCount(image); ++i) {
    WCHAR other[kLabelNameChars];
    LabelNameAt(image, i, other, kLabelNameChars);
    if (lstrcmpW(other, name) == 0) return true;
  }
  for (int i = 0; i < kUserLabelSlots; ++i)
    if (i != slot && lstrcmpW(labels.slots[i].name, name) == 0) return true;
  return false;
}

// What the page sets, onto the attributes a new label starts with.
LabelRecord PageFieldsOf(int model, const LabelRecord& from) {
  // Fields the page never sets come from the built-in attributes, whatever the stored record
  // holds.
  LabelRecord label = BuiltInLabelAttributes(kModels[model]);
  std::memcpy(label.name, from.name, sizeof label.name);
  label.labelId = from.labelId;
  label.width = from.width;
  label.length = from.length;
  label.gap = from.gap;
  label.sensorType = from.sensorType;
  label.sensorDetect = from.sensorDetect;
  label.speed = from.speed;
  label.density = from.density;
  label.labelType = from.labelType;
  label.issueMode = from.issueMode;
  return label;
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

// Detection off means continuous (2), whatever the sensor type is.
int SensingOf(const LabelRecord& label) { return label.sensorDetect == 0 ? 2 : label.sensorType == 1 ? 1 : 0; }

bool CheckLabel(int model, const UserLabels& labels, int slot, const LabelRecord& label, std::string& error) {
  if (model < 0 || model >= kModelCount) return Fail(error, "Unknown printer model.");
  if (!label.name[0]) return Fail(error, "The label needs a name.");
  // A nonzero last character means the name fills the buffer with no terminator.
  if (label.name[kLabelNameChars - 1] != 0)
    return Fail(error, "The name is longer than " + std::to_string(kLabelNameChars - 1) + " characters.");
  if (NameInUse(model, labels, slot, label.name))
    return Fail(error, "There is a label of that name already; give it another name.");
  // The issue mode is checked before the range checks, which index by it.
  if (label.issueMode < 0 || label.issueMode >= ui::IssueModeCount(model))
    return Fail(error, "This printer has no such issue mode.");
  if (label.labelType != 0 && label.labelType != 1) return Fail(error, "Unknown media type.");
  if (label.sensorType != 0 && label.sensorType != 1) return Fail(error, "Unknown sensing.");
  if (label.sensorDetect != 0 && label.sensorDetect != 1) return Fail(error, "Unknown sensing.");
  // Only these five fields are range-checked; the margins are not.
  const int fields[] = {ui::kWidth, ui::kLength, ui::kGap, ui::kSpeed, ui::kDensity};
  const LONG LabelRecord::*members[] = {&LabelRecord::width, &LabelRecord::length, &LabelRecord::gap,
                                        &LabelRecord::speed, &LabelRecord::density};
  for (size_t i = 0; i < std::size(fields); ++i)
    if (!InRange(model, label, fields[i], label.*members[i], error)) return false;
  SettingsImage image;
  BuildModelDefaultSettings(image, model, u"");
  // The limit depends on speed and label type, so it is checked after their own ranges.
  const LONG limit = ui::DensityLimit(image, label.speed, label.labelType);
  if (label.density > limit)
    return Fail(error, "At " + std::to_string(label.speed) + " mm/s the density may be at most " +
                           std::to_string(limit) + ".");
  if (ui::PeelTooNarrow(label))
    return Fail(error, "Thermal-transfer labels narrower than 40 mm cannot be peeled.");
  return true;
}

bool LabelFromForm(int model, const UserLabels& labels, int slot, const LabelForm& form, LabelRecord& label,
                   std::string& error) {
  if (model < 0 || model >= kModelCount) return Fail(error, "Unknown printer model.");
  LabelRecord typed = BuiltInLabelAttributes(kModels[model]);
  const std::u16string name = platform::Utf8ToUtf16(form.name);
  // The length is counted in UTF-16 units and must leave room for the terminator.
  if (name.size() >= kLabelNameChars)
    return Fail(error, "The name is longer than " + std::to_string(kLabelNameChars - 1) + " characters.");
  std::char_traits<char16_t>::copy(typed.name, name.c_str(), name.size() + 1);
  typed.issueMode = IndexOf(kIssueModes, form.issueMode, ui::IssueModeCount(model));
  if (typed.issueMode < 0) return Fail(error, "This printer has no such issue mode.");
  // The braced list deduces a two-name array, so index 0 is direct thermal and 1 is thermal
  // transfer.
  typed.labelType = IndexOf({kDirectThermal, kThermalTransfer}, form.mediaType);
  if (typed.labelType < 0) return Fail(error, "Unknown media type.");
  const int sensing = IndexOf(kSensings, form.sensing);
  if (sensing < 0) return Fail(error, "Unknown sensing.");
  // Gap gives type 0 with detection on, mark gives type 1 with detection on, and continuous gives
  // type 0 with detection off.
  typed.sensorType = sensing == 1 ? 1 : 0;
  typed.sensorDetect = sensing == 2 ? 0 : 1;
  const struct {
    int field;
    std::string_view text;
    LONG LabelRecord::*member;
  } numbers[] = {{ui::kWidth, form.width, &LabelRecord::width},   {ui::kLength, form.length, &LabelRecord::length},
                 {ui::kGap, form.gap, &LabelRecord::gap},         {ui::kSpeed, form.speed, &LabelRecord::speed},
                 {ui::kDensity, form.density, &LabelRecord::density}};
  // The first field that fails to parse ends the check, naming that field.
  for (const auto& number : numbers)
    if (!ParseNumber(number.text, ui::IsLengthField(number.field), typed.*number.member))
      return Fail(error, std::string("The ") + kFieldNames[number.field] + " must be a number.");
  if (!CheckLabel(model, labels, slot, typed, error)) return false;
  // The output label is written only once every check has passed.
  label = typed;
  return true;
}

int FreeSlot(const UserLabels& labels) {
  // A slot is free when its name is empty; other fields are not looked at.
  for (int slot = 0; slot < kUserLabelSlots; ++slot)
    if (!labels.slots[slot].name[0]) return slot;
  return -1;
}

std::string UserLabelMediaName(int slot, const LabelRecord& label) {
  WCHAR width[16], length[16];
  ui::FormatFieldValue(label.width, true, width, 16);
  ui::FormatFieldValue(label.length, true, length, 16);
  // The values are formatted as the page shows them; slot 0 gives "oe_kv-user1_…".
  return kUserMediaPrefix + std::to_string(slot + 1) + "_" + platform::Utf16ToUtf8(width) + "x" +
         platform::Utf16ToUtf8(length) + "mm";
}

int SlotOfMedia(const UserLabels& labels, std::string_view mediaName) {
  for (int slot = 0; slot < kUserLabelSlots; ++slot)
    if (labels.slots[slot].name[0] && UserLabelMediaName(slot, labels.slots[slot]) == mediaName) return slot;
  return -1;
}

bool LoadUserLabels(const std::string& path, int model, UserLabels& labels, std::string& error) {
  // Cleared first, so any failure returns no labels.
  labels = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  // A missing file is success with no labels; other open errors report errno.
  if (!file) return errno == ENOENT || Fail(error, path + ": " + std::strerror(errno));
  UserLabelsFile stored;
  const size_t read = std::fread(&stored, 1, sizeof stored, file);
  // One byte more than the struct marks the file as not a labels file.
  const bool longer = std::fgetc(file) != EOF;
  std::fclose(file);
  if (read != sizeof stored || longer || std::memcmp(stored.magic, kLabelsFileMagic, sizeof stored.magic) != 0)
    return Fail(error, path + " is not a labels file.");
  if (stored.model != model) return Fail(error, path + " holds the labels of another model.");
  // Filled slot by slot, so each name is compared only with earlier slots.
  UserLabels loaded = {};
  for (int slot = 0; slot < kUserLabelSlots; ++slot) {
    if (!stored.slots[slot].name[0]) continue;
    const LabelRecord label = PageFieldsOf(model, stored.slots[slot]);
    std::string why;
    if (!CheckLabel(model, loaded, slot, label, why))
      return Fail(error, path + ": label " + std::to_string(slot + 1) + ": " + why);
    loaded.slots[slot] = label;
  }
  // Assigned only after every slot has passed.
  labels = loaded;
  return true;
}

bool SaveUserLabels(const std::string& path, int model, const UserLabels& labels, std::string& error) {
  // Zeroing keeps the reserved field and padding at zero in the file.
  UserLabelsFile stored = {};
  std::memcpy(stored.magic, kLabelsFileMagic, sizeof stored.magic);
  stored.model = model;
  std::memcpy(stored.slots, labels.slots, sizeof stored.slots);
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(error, temporary + ": " + std::strerror(errno));
  // fsync runs before rename, so the renamed file already holds its bytes.
  const bool written = ::write(fd, &stored, sizeof stored) == static_cast<ssize_t>(sizeof stored) && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it.
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    // When the write succeeded, the failure came from close, so close's errno is reported.
    return Fail(error, temporary + ": " + std::strerror(written ? errno : writeError));
  }
  // rename replaces the old file in one step, and a failed rename removes the temporary file.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return Fail(error, path + ": " + std::strerror(renameError));
  }
  return true;
}

}  // namespace kv::app
