// Label look-ups: the combined label list (catalogue, then the non-empty
// user slots) and the attributes of a label by identifier.
#include "settings/internal.h"
#include "settings/settings.h"

namespace kv {
namespace {

// A slot is in use exactly when its name is non-empty; unused slots take no list position.
bool SlotInUse(const LabelRecord& slot) { return slot.name[0] != 0; }

const CatalogueEntry* CatalogueEntryOf(const SettingsImage& image, LONG labelId) {
  // Walks up to the empty-name terminator, so the custom entry (256) can be found too.
  for (const CatalogueEntry* entry = ModelOf(image).labels; entry->name[0]; ++entry) {
    if (entry->labelId == labelId) return entry;
  }
  return nullptr;
}

// The record that holds a label's attributes: the model constants for a
// built-in label, the DEVMODE's custom label, else the first user slot with
// the identifier, empty or not.
LONG Attribute(const SettingsImage& image, LONG labelId, LONG LabelRecord::*field, LONG fallback) {
  // The built-in check comes first, so a user slot reusing a built-in identifier never supplies
  // attributes. Each getter passes its own fallback for unknown labels.
  if (IsBuiltInLabel(image, labelId)) return BuiltInLabelAttributes(ModelOf(image)).*field;
  if (labelId == kCustomLabelId) return image.devmode.customLabel.*field;
  for (const LabelRecord& slot : image.device.userLabels) {
    if (slot.labelId == labelId) return slot.*field;
  }
  return fallback;
}

// The user slot at a list position, or -1 for a position inside the
// catalogue or outside the list.
int UserSlotAt(const SettingsImage& image, int index) {
  // On a four-entry catalogue, index 5 gives the second used slot, and index 2 gives -1.
  int catalogueCount = CatalogueCount(image);
  return index < catalogueCount ? -1 : UserSlotOf(image, index - catalogueCount);
}

}  // namespace

// Counts up to the terminator; each catalogue in kModels has four entries, custom included.
int CatalogueCount(const SettingsImage& image) {
  int count = 0;
  while (ModelOf(image).labels[count].name[0]) ++count;
  return count;
}

bool IsBuiltInLabel(const SettingsImage& image, LONG labelId) {
  // With four catalogue entries this accepts 257..259; 256, the custom label, is excluded.
  return labelId > kCustomLabelId && labelId < kCustomLabelId + CatalogueCount(image);
}

// User labels are scanned first, so a user label would win over a
// catalogue entry with the same identifier.
int LabelIndexOf(const SettingsImage& image, LONG labelId) {
  int catalogueCount = CatalogueCount(image);
  int used = 0;
  // List positions are the catalogue indices followed by the used slots in slot order. For
  // example, if slot 0 is empty and slot 1 holds identifier 300, a four-entry catalogue puts 300
  // at index 4.
  for (const LabelRecord& slot : image.device.userLabels) {
    if (!SlotInUse(slot)) continue;
    if (slot.labelId == labelId) return catalogueCount + used;
    ++used;
  }
  for (int index = 0; index < catalogueCount; ++index) {
    if (ModelOf(image).labels[index].labelId == labelId) return index;
  }
  return -1;
}

int UserSlotOf(const SettingsImage& image, int k) {
  if (k < 0) return -1;
  for (int slot = 0; slot < kUserLabelSlots; ++slot) {
    // The post-decrement counts down once per used slot. With k = 1, the first used slot takes k
    // to 0 without matching, and the second used slot is returned.
    if (SlotInUse(image.device.userLabels[slot]) && k-- == 0) return slot;
  }
  return -1;
}

LONG LabelIdAt(const SettingsImage& image, int index) {
  if (index < 0) return -1;
  int catalogueCount = CatalogueCount(image);
  if (index < catalogueCount) return ModelOf(image).labels[index].labelId;
  int slot = UserSlotAt(image, index);
  return slot >= 0 ? image.device.userLabels[slot].labelId : -1;
}

void LabelNameAt(const SettingsImage& image, int index, LPWSTR buffer, int chars) {
  if (chars <= 0) return;
  int catalogueCount = CatalogueCount(image);
  if (index >= 0 && index < catalogueCount) {
    internal::CopyWide(buffer, chars, ModelOf(image).labels[index].name);
    return;
  }
  int slot = UserSlotAt(image, index);
  // A position outside the list yields an empty string. Slot names are read for at most
  // kLabelNameChars characters, so an unterminated name stays bounded.
  internal::CopyWide(buffer, chars, slot >= 0 ? image.device.userLabels[slot].name : nullptr, kLabelNameChars);
}

LabelSize LabelSizeAt(const SettingsImage& image, int index) {
  LONG labelId = LabelIdAt(image, index);
  // The custom size comes from the DEVMODE's record, not from the catalogue's default.
  if (labelId == kCustomLabelId) return {image.devmode.customLabel.width, image.devmode.customLabel.length};
  if (IsBuiltInLabel(image, labelId)) {
    const CatalogueEntry* entry = CatalogueEntryOf(image, labelId);
    if (entry) return {entry->width, entry->length};
  }
  int slot = UserSlotAt(image, index);
  // A position that is neither in the catalogue nor a used slot has size {0, 0}.
  if (slot < 0) return {0, 0};
  return {image.device.userLabels[slot].width, image.device.userLabels[slot].length};
}

Margins LabelMargins(const SettingsImage& image, LONG labelId) {
  // Unlike Attribute, a user slot must be in use to supply margins. Built-in labels have none, and
  // an unknown label gets -1 on every side.
  if (labelId == kCustomLabelId) {
    const LabelRecord& custom = image.devmode.customLabel;
    return {custom.marginLeft, custom.marginTop, custom.marginRight, custom.marginBottom};
  }
  if (IsBuiltInLabel(image, labelId)) return {0, 0, 0, 0};
  for (const LabelRecord& slot : image.device.userLabels) {
    if (SlotInUse(slot) && slot.labelId == labelId) {
      return {slot.marginLeft, slot.marginTop, slot.marginRight, slot.marginBottom};
    }
  }
  return {-1, -1, -1, -1};
}

Margins CurrentMargins(const SettingsImage& image) { return LabelMargins(image, image.devmode.labelId); }

LONG LabelGap(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::gap, 0);
}
LONG LabelSpeed(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::speed, 0);
}
LONG LabelDensity(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::density, -1);
}
LONG LabelType(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::labelType, 0);
}
LONG LabelSensorType(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::sensorType, -1);
}
LONG LabelSensorDetect(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::sensorDetect, -1);
}
LONG LabelIssueMode(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::issueMode, 0);
}
LONG LabelFeedAtJobEnd(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::feedAtJobEnd, 1);
}
LONG LabelRibbonWidth(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::ribbonWidth, 0);
}
LONG LabelCutEveryUnit(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::cutEveryUnit, 1);
}
LONG LabelCutUnit(const SettingsImage& image, LONG labelId) {
  // Any cutEveryUnit other than 1 gives 9999, whatever cutUnit holds.
  if (LabelCutEveryUnit(image, labelId) != 1) return 9999;
  return Attribute(image, labelId, &LabelRecord::cutUnit, 1);
}
LONG LabelBackfeedLongLabels(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::backfeedLongLabels, 1);
}
LONG LabelHeadCheck(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::headCheck, 1);
}
LONG LabelHeadCheckTiming(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::headCheckTiming, 0);
}
LONG LabelHeadCheckCount(const SettingsImage& image, LONG labelId) {
  return Attribute(image, labelId, &LabelRecord::headCheckCount, 1);
}

}  // namespace kv
