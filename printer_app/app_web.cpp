// The "Labels" and "Maintenance" pages of a printer, in the server's own
// page style, and the user labels offered as media.
#include "app_web.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "app_labels.h"
#include "app_lpr_device.h"
#include "app_maintenance.h"
#include "app_stop.h"
#include "labels/label_rules.h"
#include "platform/text.h"

namespace kv::app {
namespace {

// One printer's user labels in memory, with the file they are stored in; `model` is fixed when the
// printer is created.
struct PrinterLabels {
  int model = 0;
  std::string path;  // the labels file
  UserLabels labels = {};
  // Set when loading failed. It is kept so the Labels page can say so, and it is cleared by the
  // next successful save.
  std::string damage;  // why the stored labels were ignored
};

// Held only briefly by most callers; PostLabels keeps it through validation and the file save, so
// two posts to one printer cannot interleave.
std::mutex gLock;                                // guards the three below
std::string gFolder;                             // of the labels files
std::map<std::string, PrinterLabels> gPrinters;  // by printer name
// A std::set never moves its strings, and no name is erased, so the c_str pointers put into the
// driver data stay valid; inserting a name that is already there returns the stored copy.
std::set<std::string> gMediaNames;               // handed to the server, kept for the program's life

// What a page callback is given: the printer by name, looked up for each
// request, as the printer may go while one comes in. (A printer has its
// name from its creation on; its id only once the server has added it.)
struct PageContext {
  pappl_system_t* system;
  std::string name;
  // Filled only in the search copy that PrinterOf makes.
  pappl_printer_t* found;
};


void FindByName(pappl_printer_t* printer, void* data) {
  auto* context = static_cast<PageContext*>(data);
  // Names compare exactly; the last match seen wins.
  if (context->name == papplPrinterGetName(printer)) context->found = printer;
}

pappl_printer_t* PrinterOf(const PageContext& context) {
  // Searches with a copy, so the shared context that AddPage made is never written by concurrent
  // requests; the result is null once the printer is gone.
  PageContext search = {context.system, context.name, nullptr};
  papplSystemIteratePrinters(context.system, FindByName, &search);
  return search.found;
}

// A printer deleted meanwhile has none (a request may still be on its way).
PrinterLabels StoredLabels(pappl_printer_t* printer) {
  // The lock is taken here, so callers must not hold gLock.
  std::lock_guard lock(gLock);
  const auto found = gPrinters.find(papplPrinterGetName(printer));
  // Returned by value so the caller can use it after the lock is released; an unknown name gives
  // empty labels.
  return found == gPrinters.end() ? PrinterLabels{} : found->second;
}

// The printer's vendor attributes (its issue modes), which the server wants
// again with new driver data.
int IsVendorAttribute(void*, ipp_t*, ipp_attribute_t* attribute) {
  const char* name = ippGetName(attribute);
  // Keeps only attributes whose names begin with "kv-".
  return name && std::strncmp(name, "kv-", 3) == 0;
}

// The server's media: the model's own, then one per user label.
void OfferMedia(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  int kept = 0;
  // Drops the user-label media of an earlier call, compacting in place and keeping the order, so
  // repeated calls do not pile up entries. Subtracting one leaves the terminator out of the prefix
  // compare.
  for (int i = 0; i < data.num_media; ++i)
    if (std::strncmp(data.media[i], kUserMediaPrefix, std::size(kUserMediaPrefix) - 1) != 0)
      data.media[kept++] = data.media[i];
  data.num_media = kept;
  // Read before taking gLock, as StoredLabels locks it itself and the mutex is not recursive.
  const UserLabels labels = StoredLabels(printer).labels;
  {
    std::lock_guard lock(gLock);  // guards the media names
    // Stops at PAPPL_MAX_MEDIA, so labels past the server's limit are not offered; an empty name
    // marks a free slot.
    for (int slot = 0; slot < kUserLabelSlots && data.num_media < PAPPL_MAX_MEDIA; ++slot)
      if (labels.slots[slot].name[0])
        data.media[data.num_media++] = gMediaNames.insert(UserLabelMediaName(slot, labels.slots[slot])).first->c_str();
  }
  // The driver data is set again with the vendor attributes copied out of the current ones, so the
  // printer keeps them.
  ipp_t* current = papplPrinterGetDriverAttributes(printer);
  ipp_t* vendor = ippNew();
  ippCopyAttributes(vendor, current, 0, IsVendorAttribute, nullptr);
  papplPrinterSetDriverData(printer, &data, vendor);
  ippDelete(vendor);
  ippDelete(current);
}

// ---- form values ----

struct Form {
  int count = 0;
  cups_option_t* options = nullptr;
  // Owns the parsed form; the options are freed with the Form.
  ~Form() { cupsFreeOptions(count, options); }
  std::string_view operator[](const char* name) const {
    const char* value = cupsGetOption(name, count, options);
    // A missing field reads as empty.
    return value ? value : "";
  }
  int Number(const char* name) const {
    const std::string text((*this)[name]);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Accepts only a whole decimal from 0 to 999999, else -1. "12" gives 12; "12a", "-3" and ""
    // give -1. The empty check is needed because strtol leaves `end` on the terminator for "".
    return !text.empty() && *end == 0 && value >= 0 && value < 1000000 ? static_cast<int>(value) : -1;
  }
};

// The label form's fields as shown: as typed after a refusal, else the
// label's (or a new label's defaults).
struct LabelFields {
  std::string name, width, length, gap, sensing, speed, density, mediaType, issueMode;
};

// Formats a stored value as the form shows it; length fields get their own format (the page steps
// them by 0.1 mm).
std::string FieldText(LONG value, int field) {
  WCHAR text[16];
  ui::FormatFieldValue(value, ui::IsLengthField(field), text, 16);
  return platform::Utf16ToUtf8(text);
}

LabelFields FieldsOf(const LabelRecord& label) {
  return {platform::Utf16ToUtf8(label.name),
          FieldText(label.width, ui::kWidth),
          FieldText(label.length, ui::kLength),
          FieldText(label.gap, ui::kGap),
          kSensings[SensingOf(label)],
          FieldText(label.speed, ui::kSpeed),
          FieldText(label.density, ui::kDensity),
          label.labelType == 1 ? kThermalTransfer : kDirectThermal,
          kIssueModes[std::clamp<LONG>(label.issueMode, 0, 3)]};
}

LabelFields NewLabelFields(int model) {
  // The model's built-in label, with width and length replaced by the field table's defaults.
  LabelRecord label = BuiltInLabelAttributes(kModels[model]);
  label.width = ui::kLabelFieldTables[model][ui::kWidth].defaultValue;
  label.length = ui::kLabelFieldTables[model][ui::kLength].defaultValue;
  return FieldsOf(label);
}

LabelFields TypedFields(const Form& form) {
  const char* names[] = {"name", "width", "length", "gap", "sensing", "speed", "density", "media-type", "issue-mode"};
  // Parallel to `names`, entry by entry, so each form field lands in its member.
  std::string LabelFields::*members[] = {&LabelFields::name,    &LabelFields::width,     &LabelFields::length,
                                         &LabelFields::gap,     &LabelFields::sensing,   &LabelFields::speed,
                                         &LabelFields::density, &LabelFields::mediaType, &LabelFields::issueMode};
  LabelFields fields;
  for (size_t i = 0; i < std::size(names); ++i) fields.*members[i] = std::string(form[names[i]]);
  return fields;
}

// ---- the labels page ----

struct LabelsView {
  std::string message;
  bool error = false;
  // Also what the form posts back: "save" with this slot, or "add".
  int editSlot = -1;  // the slot the form edits, -1 for a new label
  LabelFields fields;
};

// Applies a posted action: "add", "save" (slot), "delete" (slot), "edit"
// (slot: the form shows the label). True when the labels changed.
bool PostLabels(pappl_printer_t* printer, const Form& form, LabelsView& view) {
  const std::string_view action = form["action"];
  // A missing or malformed slot is -1, which never counts as in use.
  const int slot = form.Number("slot");
  std::lock_guard lock(gLock);
  const auto found = gPrinters.find(papplPrinterGetName(printer));
  if (found == gPrinters.end()) {
    view.message = "The printer is gone.";
    view.error = true;
    return false;
  }
  PrinterLabels& stored = found->second;
  // In range and named; this is checked again under the lock, as another page may have deleted the
  // label.
  const bool slotInUse = slot >= 0 && slot < kUserLabelSlots && stored.labels.slots[slot].name[0];
  if (action == "edit" && slotInUse) {
    view.editSlot = slot;
    view.fields = FieldsOf(stored.labels.slots[slot]);
    // Editing only fills the form; the labels stay as they are.
    return false;
  }
  // Changes go to a copy, and the stored labels are replaced only after the file is written, so a
  // failed save leaves memory matching the file.
  UserLabels changed = stored.labels;
  std::string done;
  if (action == "delete" && slotInUse) {
    done = "Deleted the label \"" + platform::Utf16ToUtf8(changed.slots[slot].name) + "\".";
    // An all-zero slot has an empty name, which frees it.
    changed.slots[slot] = {};
  } else if (action == "add" || (action == "save" && slotInUse)) {
    // FreeSlot gives -1 when every slot holds a label.
    const int target = action == "add" ? FreeSlot(changed) : slot;
    view.fields = TypedFields(form);
    view.editSlot = action == "add" ? -1 : slot;
    // Preset as an error with the typed fields kept, so any refusal below shows the form as the
    // person typed it.
    view.error = true;
    if (target < 0) {
      view.message = "There are " + std::to_string(kUserLabelSlots) + " labels already; delete one first.";
      return false;
    }
    const LabelForm typed = {view.fields.name,    view.fields.width,     view.fields.length,
                             view.fields.gap,     view.fields.sensing,   view.fields.speed,
                             view.fields.density, view.fields.mediaType, view.fields.issueMode};
    // Validates the typed text for the model into the target slot; it is given the edited slot (-1
    // when adding) and sets the message on a refusal.
    if (!LabelFromForm(stored.model, changed, action == "add" ? -1 : slot, typed, changed.slots[target],
                       view.message))
      return false;
    done = std::string(action == "add" ? "Added" : "Saved") + " the label \"" + view.fields.name + "\" (media " +
           UserLabelMediaName(target, changed.slots[target]) + ").";
  } else {
    view.message = "That label is gone; the page shows the labels as they are now.";
    view.error = true;
    return false;
  }
  std::string error;
  if (!SaveUserLabels(stored.path, stored.model, changed, error)) {
    view.message = "The labels could not be stored: " + error;
    view.error = true;
    return false;
  }
  stored.labels = changed;
  stored.damage.clear();
  // After a save the page shows the done message and a fresh new-label form.
  view = {done, false, -1, NewLabelFields(stored.model)};
  return true;
}

void Option(pappl_client_t* client, const char* value, const char* caption, const std::string& selected) {
  // Marks the option whose value equals the shown field text.
  papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", value, selected == value ? " selected" : "",
                        caption);
}

void NumberRow(pappl_client_t* client, const char* name, const char* caption, const std::string& value, int model,
               int field) {
  // The minimum and maximum are formatted like the value, so the browser checks the same units the
  // field shows.
  const ui::FieldLimits& limits = ui::kLabelFieldTables[model][field];
  const bool length = ui::IsLengthField(field);
  papplClientHTMLPrintf(client,
                        "<tr><th><label for=\"%s\">%s:</label></th><td><input type=\"number\" id=\"%s\" name=\"%s\" "
                        "value=\"%s\" min=\"%s\" max=\"%s\" step=\"%s\" required> %s</td></tr>\n",
                        name, caption, name, name, value.c_str(), FieldText(limits.minimum, field).c_str(),
                        FieldText(limits.maximum, field).c_str(), length ? "0.1" : "1",
                        length ? "mm" : field == ui::kSpeed ? "mm/s" : "%");
}

void LabelFormHtml(pappl_client_t* client, pappl_printer_t* printer, int model, const LabelsView& view,
                   const std::string& action) {
  const LabelFields& f = view.fields;
  if (view.editSlot >= 0)
    papplClientHTMLPrintf(client, "<h2 class=\"title\">Edit the label \"%s\"</h2>\n", f.name.c_str());
  else
    papplClientHTMLPuts(client, "<h2 class=\"title\">Add a label</h2>\n");
  // Posts back to the Labels page itself.
  papplClientHTMLStartForm(client, action.c_str(), false);
  if (view.editSlot >= 0)
    papplClientHTMLPrintf(client, "<input type=\"hidden\" name=\"action\" value=\"save\"><input type=\"hidden\" "
                                  "name=\"slot\" value=\"%d\">",
                          view.editSlot);
  else
    papplClientHTMLPuts(client, "<input type=\"hidden\" name=\"action\" value=\"add\">");
  papplClientHTMLPrintf(client,
                        "<table class=\"form\"><tbody>\n<tr><th><label for=\"name\">Name:</label></th><td><input "
                        "type=\"text\" id=\"name\" name=\"name\" value=\"%s\" maxlength=\"%d\" required></td></tr>\n",
                        f.name.c_str(), kLabelNameChars - 1);
  NumberRow(client, "width", "Width", f.width, model, ui::kWidth);
  NumberRow(client, "length", "Length", f.length, model, ui::kLength);
  papplClientHTMLPuts(client, "<tr><th><label for=\"sensing\">Sensing:</label></th><td><select id=\"sensing\" "
                              "name=\"sensing\">");
  Option(client, kSensings[0], "Gap between labels", f.sensing);
  Option(client, kSensings[1], "Black mark", f.sensing);
  Option(client, kSensings[2], "Continuous (sensor off)", f.sensing);
  papplClientHTMLPuts(client, "</select></td></tr>\n");
  NumberRow(client, "gap", "Gap", f.gap, model, ui::kGap);
  NumberRow(client, "speed", "Speed", f.speed, model, ui::kSpeed);
  NumberRow(client, "density", "Density", f.density, model, ui::kDensity);
  papplClientHTMLPuts(client, "<tr><th><label for=\"media-type\">Media type:</label></th><td><select "
                              "id=\"media-type\" name=\"media-type\">");
  Option(client, kDirectThermal, "Direct thermal", f.mediaType);
  Option(client, kThermalTransfer, "Thermal transfer", f.mediaType);
  papplClientHTMLPuts(client, "</select></td></tr>\n<tr><th><label for=\"issue-mode\">Issue mode:</label></th><td>"
                              "<select id=\"issue-mode\" name=\"issue-mode\">");
  const char* captions[] = {"Continuous", "Peel", "External rewinder", "Cut"};
  for (int mode = 0; mode < ui::IssueModeCount(model); ++mode)
    Option(client, kIssueModes[mode], captions[mode], f.issueMode);
  papplClientHTMLPrintf(client, "</select></td></tr>\n<tr><th></th><td><input type=\"submit\" value=\"%s\">",
                        view.editSlot >= 0 ? "Save label" : "Add label");
  // The cancel link reloads the page without a post, which drops the edit.
  if (view.editSlot >= 0) papplClientHTMLPrintf(client, " <a class=\"btn\" href=\"%s\">Cancel</a>", action.c_str());
  papplClientHTMLPuts(client, "</td></tr>\n</tbody></table></form>\n");
}

void Banner(pappl_client_t* client, const std::string& message, bool error) {
  if (message.empty()) return;
  // Errors get role="alert"; an empty message prints nothing.
  papplClientHTMLPuts(client, error ? "<div class=\"banner\" role=\"alert\">" : "<div class=\"banner\">");
  papplClientHTMLPrintf(client, "%s</div>\n", message.c_str());
}

// A button that posts an action (and a slot or job, when given).
void ActionButton(pappl_client_t* client, const std::string& path, const char* action, const char* caption,
                  const char* field = nullptr, int value = 0) {
  // Each button is its own form, so it posts only its action and its one field.
  papplClientHTMLStartForm(client, path.c_str(), false);
  papplClientHTMLPrintf(client, "<input type=\"hidden\" name=\"action\" value=\"%s\">", action);
  if (field) papplClientHTMLPrintf(client, "<input type=\"hidden\" name=\"%s\" value=\"%d\">", field, value);
  papplClientHTMLPrintf(client, "<input type=\"submit\" value=\"%s\"></form>", caption);
}

bool LabelsPage(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = PrinterOf(*static_cast<PageContext*>(data));
  // False for a printer that is gone, so the server answers as for no such page.
  if (!printer) return false;
  // An unauthorized request has already been answered by the authorization call.
  if (!papplClientHTMLAuthorize(client)) return true;
  const int model = ModelOf(printer);
  LabelsView view = {"", false, -1, NewLabelFields(model)};
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    Form form;
    form.count = papplClientGetForm(client, &form.options);
    // Rejects posts that lack the session token carried by forms started with
    // papplClientHTMLStartForm.
    if (!papplClientIsValidForm(client, form.count, form.options))
      view = {"The form was not sent from this page; try again.", true, -1, NewLabelFields(model)};
    else if (PostLabels(printer, form, view))
      OfferMedia(printer);
  }
  char path[256];
  papplPrinterGetPath(printer, "labels", path, sizeof path);
  papplClientHTMLPrinterHeader(client, printer, "Labels", 0, nullptr, nullptr);
  Banner(client, view.message, view.error);
  papplClientHTMLPuts(client, "<h2 class=\"title\">User labels</h2>\n<p>Clients see each label as a media size and "
                              "print on it with its own settings.</p>\n");
  // Read after the post, so the list shows the change just made.
  const PrinterLabels stored = StoredLabels(printer);
  if (!stored.damage.empty())
    Banner(client, "The stored labels could not be read and were ignored (" + stored.damage +
                       "); the next change stores the labels anew.", true);
  const UserLabels& labels = stored.labels;
  bool any = false;
  for (int slot = 0; slot < kUserLabelSlots; ++slot) {
    const LabelRecord& label = labels.slots[slot];
    if (!label.name[0]) continue;
    if (!any)
      papplClientHTMLPuts(client, "<table class=\"list\"><thead><tr><th>Name</th><th>Size</th><th>Sensing</th>"
                                  "<th>Speed</th><th>Density</th><th>Media type</th><th>Issue mode</th>"
                                  "<th>Media</th><th></th></tr></thead><tbody>\n");
    any = true;
    const LabelFields f = FieldsOf(label);
    // Continuous sensing shows no gap; the other sensings show the gap, such as "Black mark 3.0
    // mm".
    const std::string sensing = f.sensing == kSensings[2] ? f.sensing : f.sensing + " " + f.gap + " mm";
    papplClientHTMLPrintf(client,
                          "<tr><td>%s</td><td>%s x %s mm</td><td>%s</td><td>%s mm/s</td><td>%s %%</td><td>%s</td>"
                          "<td>%s</td><td>%s</td><td>",
                          f.name.c_str(), f.width.c_str(), f.length.c_str(), sensing.c_str(), f.speed.c_str(),
                          f.density.c_str(), label.labelType == 1 ? "thermal transfer" : "direct thermal",
                          f.issueMode.c_str(), UserLabelMediaName(slot, label).c_str());
    ActionButton(client, path, "edit", "Edit", "slot", slot);
    ActionButton(client, path, "delete", "Delete", "slot", slot);
    papplClientHTMLPuts(client, "</td></tr>\n");
  }
  papplClientHTMLPuts(client, any ? "</tbody></table>\n" : "<p>No user labels yet.</p>\n");
  LabelFormHtml(client, printer, model, view, path);
  papplClientHTMLPrinterFooter(client);
  return true;
}

// ---- the maintenance page ----

// The settings a feed goes by: the printer's ready label, as a job on it.
bool ReadyLabel(pappl_printer_t* printer, int model, SettingsImage& image, std::string& error) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  pappl_pr_options_t options = {};
  options.media = data.media_ready[0];
  options.copies = 1;
  options.print_speed = data.speed_default;
  options.darkness_configured = data.darkness_configured;
  UserLabelChoice choice;
  const bool user = UserLabelOfMedia(printer, options.media.size_name, choice);
  return JobSettings(model, options, image, error, user ? &choice : nullptr);
}

MaintenanceResult PostMaintenance(pappl_printer_t* printer, const Form& form) {
  const std::string action(form["action"]);
  MaintenanceResult result;
  if (action == "resume" || action == "cancel") {
    // A malformed job number is -1, which matches no waiting job.
    const int jobId = form.Number("job");
    const bool answered = action == "resume" ? ResumeStoppedJob(papplPrinterGetID(printer), jobId)
                                             : CancelStoppedJob(printer, jobId);
    result.ok = answered;
    result.text = !answered ? "That job no longer waits."
                  : action == "resume"
                      ? "Job " + std::to_string(jobId) + " goes on; if the printer is still stopped it waits again."
                      : "Job " + std::to_string(jobId) + " was cancelled.";
    return result;
  }
  // Refused before the device is opened, because an LPR device carries no replies back.
  if (IsLprDevice(papplPrinterGetDeviceURI(printer))) {
    result.text = "An LPD passes nothing back from the printer: maintenance needs its raw connection (socket://).";
    return result;
  }
  const int model = ModelOf(printer);
  SettingsImage label;
  // The ready label is prepared first; on failure its error text is the result.
  if (!ReadyLabel(printer, model, label, result.text)) return result;
  // Opening the device fails while a job holds it, which keeps maintenance out of a running job.
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (!device) {
    result.text = "The printer is busy with a job or cannot be reached; try again when the job has ended.";
    return result;
  }
  result = RunMaintenance(device, model, label, action);
  // Closed after every action, including one that failed.
  papplPrinterCloseDevice(printer);
  return result;
}

bool MaintenancePage(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = PrinterOf(*static_cast<PageContext*>(data));
  if (!printer) return false;
  if (!papplClientHTMLAuthorize(client)) return true;
  MaintenanceResult result;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    Form form;
    form.count = papplClientGetForm(client, &form.options);
    if (!papplClientIsValidForm(client, form.count, form.options))
      result.text = "The form was not sent from this page; try again.";
    else
      result = PostMaintenance(printer, form);
  }
  char path[256];
  papplPrinterGetPath(printer, "maintenance", path, sizeof path);
  papplClientHTMLPrinterHeader(client, printer, "Maintenance", 0, nullptr, nullptr);
  // A reply's values go under the buttons that asked for them.
  if (result.rows.empty()) Banner(client, result.text, !result.ok);
  papplClientHTMLPuts(client, "<h2 class=\"title\">Stopped job</h2>\n");
  // A waiting job is shown whatever the post did, so Resume and Cancel reflect the state after it.
  const StoppedJob stopped = StoppedJobOf(papplPrinterGetID(printer));
  if (stopped.jobId) {
    papplClientHTMLPrintf(client,
                          "<p>Job %d waits. The printer stopped: %s. Put the printer right, then resume the job "
                          "(a label it held back is printed again), or cancel it.</p>\n<div class=\"row\">",
                          stopped.jobId, stopped.reason.c_str());
    ActionButton(client, path, "resume", "Resume", "job", stopped.jobId);
    ActionButton(client, path, "cancel", "Cancel job", "job", stopped.jobId);
    papplClientHTMLPuts(client, "</div>\n");
  } else {
    papplClientHTMLPuts(client, "<p>No job waits for the printer.</p>\n");
  }
  papplClientHTMLPuts(client, "<h2 class=\"title\">Printer</h2>\n<div class=\"row\">");
  for (const MaintenanceAction& action : kMaintenanceActions) ActionButton(client, path, action.name, action.caption);
  papplClientHTMLPuts(client, "</div>\n");
  // A reply's rows go under a heading made from the result text; a result without rows was shown
  // as a banner.
  if (!result.rows.empty()) {
    papplClientHTMLPrintf(client, "<h2 class=\"title\">%s</h2>\n<table class=\"form\"><tbody>\n",
                          result.text.c_str());
    for (const auto& [caption, value] : result.rows)
      papplClientHTMLPrintf(client, "<tr><th>%s:</th><td>%s</td></tr>\n", caption.c_str(), value.c_str());
    papplClientHTMLPuts(client, "</tbody></table>\n");
  }
  papplClientHTMLPrinterFooter(client);
  return true;
}

void AddPage(pappl_printer_t* printer, const char* subpath, const char* label, pappl_resource_cb_t callback) {
  char path[256];
  papplPrinterGetPath(printer, subpath, path, sizeof path);
  // The context holds the printer's name and goes to the server with the page, for every request
  // to that page.
  auto* context = new PageContext{papplPrinterGetSystem(printer), papplPrinterGetName(printer), nullptr};
  papplSystemAddResourceCallback(context->system, path, "text/html", callback, context);
  papplPrinterAddLink(printer, label, path,
                      static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
}

}  // namespace

// Must be set before printers are created, as PrinterCreated builds each file path from it.
void SetLabelsFolder(const std::string& folder) {
  std::lock_guard lock(gLock);
  gFolder = folder;
}

void PrinterCreated(pappl_printer_t* printer, void*) {
  const int model = ModelOf(printer);
  PrinterLabels stored;
  stored.model = model;
  // The file is named by the printer's page path, which the server makes
  // of safe characters; anything else would be replaced all the same.
  char path[256];
  papplPrinterGetPath(printer, "labels", path, sizeof path);
  std::string file;
  // Skips the path's leading character; anything that is not a letter, a digit or '-' becomes '_',
  // so "/a b/labels" gives "a_b_labels".
  for (const char* c = path + 1; *c; ++c) file += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '_';
  {
    std::lock_guard lock(gLock);
    stored.path = gFolder + "/" + file;
  }
  // On failure the reason is logged and kept in `damage` for the Labels page.
  if (!LoadUserLabels(stored.path, model, stored.labels, stored.damage))
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "User labels ignored: %s", stored.damage.c_str());
  {
    std::lock_guard lock(gLock);
    // Replaces any earlier entry under that name.
    gPrinters[papplPrinterGetName(printer)] = stored;
  }
  AddPage(printer, "labels", "Labels", LabelsPage);
  AddPage(printer, "maintenance", "Maintenance", MaintenancePage);
  // Called after the entry is stored, so the user labels are among the media offered.
  OfferMedia(printer);
}

void PrinterEvent(pappl_system_t*, pappl_printer_t* printer, pappl_job_t*, pappl_event_t event, void*) {
  // Only deletion events are handled here.
  if (!printer || !(event & PAPPL_EVENT_PRINTER_DELETED)) return;
  // The library removes the printer's pages with it.
  std::string path;
  {
    std::lock_guard lock(gLock);
    const auto found = gPrinters.find(papplPrinterGetName(printer));
    if (found == gPrinters.end()) return;
    path = found->second.path;
    // Erased under the lock; the file is removed after the lock is released.
    gPrinters.erase(found);
  }
  // A file that was never written is not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s: %s", path.c_str(), std::strerror(errno));
}

bool UserLabelOfMedia(pappl_printer_t* printer, const char* mediaName, UserLabelChoice& choice) {
  const UserLabels labels = StoredLabels(printer).labels;
  // -1 when the media name belongs to no user label, and the caller keeps the media's own
  // settings.
  const int slot = SlotOfMedia(labels, mediaName);
  if (slot < 0) return false;
  choice = {slot, labels.slots[slot]};
  return true;
}

}  // namespace kv::app
