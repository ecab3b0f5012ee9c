// The user labels of a printer of the printer application: up to 30 labels
// a person adds on the printer's web page, kept in the printer's own file
// in the state folder and offered to clients as media. They are the
// user-label slots of the settings image, so a job on one prints as the
// driver prints a user label.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace kv::app {

struct UserLabels {
  LabelRecord slots[kUserLabelSlots];  // an empty name marks a free slot
};

// The labels file: a header and the 30 slots as the settings image holds them.
inline constexpr char kLabelsFileMagic[8] = {'K', 'V', 'L', 'A', 'B', 'E', 'L', '1'};
struct UserLabelsFile {
  char magic[8];
  LONG model;
  LONG reserved;
  LabelRecord slots[kUserLabelSlots];
};
static_assert(sizeof(UserLabelsFile) == 16 + kUserLabelSlots * sizeof(LabelRecord));
static_assert(offsetof(UserLabelsFile, model) == 8 && offsetof(UserLabelsFile, slots) == 16);

// The label as typed on the page, in the page's words.
struct LabelForm {
  std::string_view name;                  // UTF-8
  std::string_view width, length, gap;    // millimetres, one decimal
  std::string_view sensing;               // "gap", "mark", "continuous"
  std::string_view speed, density;        // mm/s, percent
  std::string_view mediaType;             // kDirectThermal, kThermalTransfer
  std::string_view issueMode;             // one of kIssueModes
};

inline constexpr const char* kSensings[] = {"gap", "mark", "continuous"};
int SensingOf(const LabelRecord& label);  // index into kSensings

// The label of a form, starting from the attributes of the model's built-in
// labels, checked as the label editor checks it: the model's field ranges
// (for the issue mode), the density limit of the speed and label type, an
// issue mode the model has, thermal-transfer peeling only from 40 mm wide,
// a name that no other label of the printer has. `slot` is the slot being
// edited, or -1 for a new label. False with a message for the person.
bool LabelFromForm(int model, const UserLabels& labels, int slot, const LabelForm& form, LabelRecord& label,
                   std::string& error);
// The same checks of a label as stored.
bool CheckLabel(int model, const UserLabels& labels, int slot, const LabelRecord& label, std::string& error);

// A free slot, or -1 when all 30 hold labels.
int FreeSlot(const UserLabels& labels);

// The media name of a user label: "oe_kv-user<slot + 1>_<W>x<L>mm".
inline constexpr char kUserMediaPrefix[] = "oe_kv-user";
std::string UserLabelMediaName(int slot, const LabelRecord& label);
// The slot whose label a media name names, or -1.
int SlotOfMedia(const UserLabels& labels, std::string_view mediaName);

// The printer's labels from its file; a missing file is no labels. A file
// that is not one of this model's, or holds a label the page could not
// have made, is damaged: false with a message and no labels.
bool LoadUserLabels(const std::string& path, int model, UserLabels& labels, std::string& error);
// Writes the file through a temporary file renamed over it, so that a
// crash leaves the old or the new labels. False with a message.
bool SaveUserLabels(const std::string& path, int model, const UserLabels& labels, std::string& error);

}  // namespace kv::app
