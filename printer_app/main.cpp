// kvprinterapp: an IPP printer for each KV printer on the network. The
// server, web pages, jobs and devices are the library's; the drivers of the
// four models are ours.
#include <pappl/pappl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app_device.h"
#include "app_job.h"
#include "app_lpr_device.h"
#include "app_status.h"
#include "app_stop.h"
#include "app_web.h"
#include "labels/label_rules.h"

namespace {

using kv::app::LabelJob;

// Driver names, by model index.
pappl_pr_driver_t kDrivers[kv::kModelCount] = {
    {"kv730ne", "KV-730Ne", "MFG:HALBERN;MDL:KV-730Ne;", nullptr},
    {"kv5200t", "KV-5200T", "MFG:HALBERN;MDL:KV-5200T;", nullptr},
    {"kv5200t-24dpm", "KV-5200T 24dpm", "MFG:HALBERN;MDL:KV-5200T 24dpm;", nullptr},
    {"kv8800t", "KV-8800T", "MFG:HALBERN;MDL:KV-8800T;", nullptr},
};

// The media names of each model: its catalogue labels and the custom range,
// kept for the life of the program (the driver data points at them).
struct ModelMedia {
  // Indices below kCustomCatalogueIndex hold the catalogue names; kCustomCatalogueIndex holds the
  // custom minimum and the next index the custom maximum.
  std::string names[kv::kCustomCatalogueIndex + 2];
};
// Indexed by model; the driver data keeps c_str() pointers into these strings, so they must stay
// put after DriverCallback returns.
ModelMedia gMedia[kv::kModelCount];

// Compares against each driver name in kDrivers; -1 for an unknown name, which both DriverCallback
// and CreateSystem refuse.
int ModelOfDriver(const char* name) {
  for (int model = 0; model < kv::kModelCount; ++model)
    if (std::string(name) == kDrivers[model].name) return model;
  return -1;
}

// Tenths of a millimetre as text, with a decimal only when needed: 1005 gives "100.5", 500 gives
// "50".
std::string Millimetres(LONG tenths) {
  char text[32];
  if (tenths % 10) std::snprintf(text, sizeof text, "%ld.%ld", long{tenths / 10}, long{tenths % 10});
  else std::snprintf(text, sizeof text, "%ld", long{tenths / 10});
  return text;
}

// A self-describing media name whose size appears twice, e.g. prefix "oe_kv-", 500 by 305 tenths
// gives "oe_kv-50x30.5mm_50x30.5mm".
std::string MediaName(const char* prefix, LONG width, LONG length) {
  std::string size = Millimetres(width) + "x" + Millimetres(length) + "mm";
  return std::string(prefix) + size + "_" + size;
}

// The writer StartLabelJob is given: the context is the job's device, a negative write is failure,
// and `written` is only set on success.
BOOL WriteToDevice(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  ssize_t sent = papplDeviceWrite(static_cast<pappl_device_t*>(context), data, count);
  if (sent < 0) return FALSE;
  *written = static_cast<DWORD>(sent);
  return TRUE;
}

int ModelOfJob(pappl_job_t* job) { return kv::app::ModelOf(papplJobGetPrinter(job)); }

// A job without a format matches nothing.
bool IsFormat(pappl_job_t* job, const char* format) {
  const char* jobFormat = papplJobGetFormat(job);
  return jobFormat && std::strcmp(jobFormat, format) == 0;
}

// Stops the job with its reason shown to clients (as its state message) and
// in the log.
bool FailJob(pappl_job_t* job, const std::string& error,
             pappl_jreason_t reason = PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
  papplJobSetMessage(job, "%s", error.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  // Always false, so callers can end with `return ... || FailJob(...)`.
  return false;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // The label job belongs to the server's job through its data pointer until EndJob deletes it;
  // when starting fails it is deleted here and no data is set, so every later callback sees null.
  auto* labelJob = new LabelJob();
  std::string error;
  kv::app::UserLabelChoice userLabel;
  // The job's media size name picks a user label; when none matches, StartLabelJob gets a null
  // choice.
  const bool onUserLabel = kv::app::UserLabelOfMedia(papplJobGetPrinter(job), options->media.size_name, userLabel);
  if (!kv::app::StartLabelJob(*labelJob, ModelOfJob(job), *options, WriteToDevice, device, error,
                              onUserLabel ? &userLabel : nullptr)) {
    delete labelJob;
    return FailJob(job, error);
  }
  // Documents the server rasterizes itself come once per copy.
  labelJob->copiesRepeated = !IsFormat(job, "image/pwg-raster") && !IsFormat(job, "image/urf");
  // Stored only after a successful start.
  papplJobSetData(job, labelJob);
  return true;
}

// The job's label job, or null when starting it failed (the server may
// still end the job).
LabelJob* LabelJobOf(pappl_job_t* job) { return static_cast<LabelJob*>(papplJobGetData(job)); }

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  LabelJob* labelJob = LabelJobOf(job);
  // No label job means StartJob failed, so the page fails without a new message.
  if (!labelJob) return false;
  std::string error;
  return kv::app::StartLabelPage(*labelJob, *options, error) || FailJob(job, error);
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line) {
  LabelJob* labelJob = LabelJobOf(job);
  // Lines are dropped, and the job failed, when StartJob did not succeed.
  if (labelJob) kv::app::WriteLabelLine(*labelJob, y, line);
  return labelJob != nullptr;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  LabelJob* labelJob = LabelJobOf(job);
  if (!labelJob) return false;
  std::string error;
  // A page with missing lines is a format error, not an unprintable document.
  if (!kv::app::LabelPageComplete(*labelJob, error)) return FailJob(job, error, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
  // The page counter tells whether EndLabelPage sent anything.
  const unsigned sentBefore = labelJob->pages;
  if (!kv::app::EndLabelPage(*labelJob)) return false;
  if (labelJob->pages == sentBefore) return true;  // a copy the printer repeats: nothing sent, nothing to ask
  // An LPD has no way back: a printer behind one is not asked whether it stopped.
  return kv::app::IsLprDevice(papplPrinterGetDeviceURI(papplJobGetPrinter(job))) ||
         kv::app::AwaitPrinter(job, device, ModelOfJob(job), *labelJob);
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  LabelJob* labelJob = LabelJobOf(job);
  if (!labelJob) return false;
  // A job cancelled at a stop of the printer gets no end-of-job feed.
  const bool sent = papplJobIsCanceled(job) || kv::app::EndLabelJob(*labelJob);
  // Cleared before the delete so LabelJobOf returns null from here on instead of a freed pointer.
  papplJobSetData(job, nullptr);
  delete labelJob;
  // On a direct device the result is whether the end of the job went out.
  if (!kv::app::IsLprDevice(papplPrinterGetDeviceURI(papplJobGetPrinter(job)))) return sent;
  std::string error;
  // For an LPD the whole job is delivered only now, told whether its end was written; a failed
  // delivery is reported as aborted by the system.
  return kv::app::DeliverLprJob(job, device, sent, error) || FailJob(job, error, PAPPL_JREASON_ABORTED_BY_SYSTEM);
}

// The printer's stop as its state reasons, asked over its own connection
// while no job holds the device.
bool ReadStatus(pappl_printer_t* printer) {
  if (kv::app::IsLprDevice(papplPrinterGetDeviceURI(printer))) return true;  // an LPD has no way back
  const int model = kv::app::ModelOf(printer);
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (!device) return false;
  const kv::app::PrinterStop stop = kv::app::AskPrinter(device, model);
  // The device is closed before the answer is checked, so it is released on both paths.
  papplPrinterCloseDevice(printer);
  if (!stop.told) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "The printer did not tell its state.");
    return false;
  }
  // Stops are only shown when the printer answered.
  kv::app::ShowStopReasons(printer, kv::app::StopReasons(model, stop.message));
  return true;
}

// IPP media-col sizes and margins are in hundredths of a millimetre, hence each value scaled by
// 10.
void SetMedia(pappl_media_col_t& media, const kv::SettingsImage& image, LONG labelId, const std::string& name) {
  const kv::LabelSize size = kv::LabelSizeAt(image, kv::LabelIndexOf(image, labelId));
  const kv::Margins margins = kv::LabelMargins(image, labelId);
  // Reset first so fields not set below are zero and the strings empty.
  media = {};
  media.size_width = size.width * 10;
  media.size_length = size.length * 10;
  media.left_margin = margins.left * 10;
  media.right_margin = margins.right * 10;
  media.top_margin = margins.top * 10;
  media.bottom_margin = margins.bottom * 10;
  media.top_offset = kv::LabelGap(image, labelId) * 10;
  // Sensor type 1 is a mark; any other value is treated as a gap.
  media.tracking = kv::LabelSensorType(image, labelId) == 1 ? PAPPL_MEDIA_TRACKING_MARK : PAPPL_MEDIA_TRACKING_GAP;
  // snprintf cuts the name to the fixed buffer.
  std::snprintf(media.size_name, sizeof media.size_name, "%s", name.c_str());
  std::snprintf(media.source, sizeof media.source, "main-roll");
  std::snprintf(media.type, sizeof media.type, "%s", kv::app::kDirectThermal);
}

bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attributes, void* context) {
  const int model = ModelOfDriver(driverName);
  if (model < 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unknown driver \"%s\".", driverName);
    return false;
  }
  const kv::ModelInfo& info = kv::kModels[model];
  kv::SettingsImage image;
  // The model's default settings give the custom size limits and the default label's size,
  // margins, gap and sensor.
  kv::BuildModelDefaultSettings(image, model, u"");

  // The model index travels in the extension pointer as an integer, not an address.
  data->extension = reinterpret_cast<void*>(static_cast<intptr_t>(model));
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", kDrivers[model].description);
  data->rstartjob_cb = StartJob;
  data->rstartpage_cb = StartPage;
  data->rwriteline_cb = WriteLine;
  data->rendpage_cb = EndPage;
  data->rendjob_cb = EndJob;
  data->status_cb = ReadStatus;
  data->format = "application/vnd.kv-label";
  data->kind = PAPPL_KIND_LABEL;
  data->ppm = 10;
  data->color_supported = PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_BLACK_1;
  data->num_resolution = 1;
  // One resolution, the model's own, in both directions.
  data->x_resolution[0] = data->y_resolution[0] = info.dpi;
  data->x_default = data->y_default = info.dpi;

  ModelMedia& media = gMedia[model];
  data->num_media = 0;
  // Catalogue labels come first in the media list, then the custom minimum and maximum.
  for (int i = 0; i < kv::kCustomCatalogueIndex; ++i) {
    media.names[i] = MediaName("oe_kv-", info.labels[i].width, info.labels[i].length);
    data->media[data->num_media++] = media.names[i].c_str();
  }
  const kv::SizeLimits limits = kv::CustomSizeLimits(image);
  media.names[kv::kCustomCatalogueIndex] = MediaName("custom_min_", limits.minWidth, limits.minLength);
  media.names[kv::kCustomCatalogueIndex + 1] = MediaName("custom_max_", limits.maxWidth, limits.maxLength);
  data->media[data->num_media++] = media.names[kv::kCustomCatalogueIndex].c_str();
  data->media[data->num_media++] = media.names[kv::kCustomCatalogueIndex + 1].c_str();
  // The first catalogue label is the default and also the one reported as loaded.
  SetMedia(data->media_default, image, info.labels[0].labelId, media.names[0]);
  data->media_ready[0] = data->media_default;
  data->num_source = 1;
  data->source[0] = "main-roll";
  // The printable-area margins follow the default label.
  data->left_right = data->media_default.left_margin;
  data->bottom_top = data->media_default.top_margin;
  data->tracking_supported = PAPPL_MEDIA_TRACKING_GAP | PAPPL_MEDIA_TRACKING_MARK | PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->top_offset_supported[0] = 0;
  // Top offsets range from zero to the longest custom label, in the same hundredths.
  data->top_offset_supported[1] = limits.maxLength * 10;
  data->num_type = 2;
  data->type[0] = kv::app::kDirectThermal;
  data->type[1] = kv::app::kThermalTransfer;

  const kv::LabelRecord builtIn = kv::BuiltInLabelAttributes(info);
  const kv::ui::FieldLimits& speed = kv::ui::kLabelFieldTables[model][kv::ui::kSpeed];
  data->speed_supported[0] = speed.minimum * 100;
  data->speed_supported[1] = speed.maximum * 100;
  // The built-in label's speed and density become the defaults, scaled like the field limits.
  data->speed_default = builtIn.speed * 100;
  // The number of darkness levels is the density field's maximum.
  data->darkness_supported = kv::ui::kLabelFieldTables[model][kv::ui::kDensity].maximum;
  data->darkness_configured = builtIn.density;
  data->darkness_default = 0;

  // Cutting is a finishing clients know; every issue mode is a vendor
  // attribute they show among the options.
  if (kv::ui::IssueModeCount(model) > kv::ui::kIssueCut) data->finishings = PAPPL_FINISHINGS_TRIM;
  // One vendor attribute: its -supported lists the first IssueModeCount(model) entries of
  // kIssueModes and its -default the first entry; trimming is offered only when the model has a
  // cut mode.
  data->num_vendor = 1;
  data->vendor[0] = kv::app::kIssueModeAttribute;
  *attributes = ippNew();
  const std::string supported = std::string(kv::app::kIssueModeAttribute) + "-supported";
  const std::string fallback = std::string(kv::app::kIssueModeAttribute) + "-default";
  ippAddStrings(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(), kv::ui::IssueModeCount(model),
                nullptr, kv::app::kIssueModes);
  ippAddString(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, fallback.c_str(), nullptr, kv::app::kIssueModes[0]);
  return true;
}

// The folder of the server's state and spool: "state-directory", else
// $XDG_STATE_HOME/kvprinterapp, else ~/.local/state/kvprinterapp.
std::string StateDirectory(int count, cups_option_t* options) {
  // The option wins over the environment; without HOME the path is relative to the working folder.
  if (const char* folder = cupsGetOption("state-directory", count, options)) return folder;
  if (const char* state = std::getenv("XDG_STATE_HOME")) return std::string(state) + "/kvprinterapp";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/state/kvprinterapp";
}

pappl_loglevel_t LogLevel(const char* name) {
  // A missing or unknown name, "warn" included, gives the warning level.
  if (!name) return PAPPL_LOGLEVEL_WARN;
  const std::string level = name;
  return level == "debug" ? PAPPL_LOGLEVEL_DEBUG
         : level == "info" ? PAPPL_LOGLEVEL_INFO
         : level == "error" ? PAPPL_LOGLEVEL_ERROR
                            : PAPPL_LOGLEVEL_WARN;
}

// Set by CreateSystem before the save callback is registered; SaveState writes to it.
std::string gStateFile;

bool SaveState(pappl_system_t* system, void*) { return papplSystemSaveState(system, gStateFile.c_str()); }

// The server of "kvprinterapp server": its state in a folder of its own,
// listening on "listen-hostname" (loopback unless given) and "server-port"
// (8631 unless given). "kv-model" and "kv-device" add a printer of that
// driver on that device when the state has none, so that one command
// serves a printer.
pappl_system_t* CreateSystem(int count, cups_option_t* options, void* context) {
  const std::string folder = StateDirectory(count, options);
  const std::string spool = folder + "/spool";
  // A failure such as an existing folder is ignored; 0700 limits the folder to its owner.
  mkdir(folder.c_str(), 0700);
  mkdir(spool.c_str(), 0700);
  gStateFile = folder + "/kvprinterapp.state";
  const char* portText = cupsGetOption("server-port", count, options);
  const char* logFile = cupsGetOption("log-file", count, options);
  // Several queues, the web interface and its log page; a log file of "-" is the library's
  // standard error.
  pappl_system_t* system = papplSystemCreate(
      static_cast<pappl_soptions_t>(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG),
      "KV Printer Application", portText ? std::atoi(portText) : 8631, "_print,_universal", spool.c_str(),
      logFile ? logFile : "-", LogLevel(cupsGetOption("log-level", count, options)), nullptr, false);
  if (!system) return nullptr;
  const char* listen = cupsGetOption("listen-hostname", count, options);
  papplSystemAddListeners(system, listen ? listen : "localhost");
  // Set before any printer is created below, from saved state or from kv-model and kv-device,
  // since the printer-created callback loads each printer's labels from this folder.
  kv::app::SetLabelsFolder(folder);
  papplSystemSetPrinterDrivers(system, kv::kModelCount, kDrivers, nullptr, kv::app::PrinterCreated, DriverCallback,
                               nullptr);
  papplSystemSetFooterHTML(system, "KV label printers");
  papplSystemSetSaveCallback(system, SaveState, nullptr);
  kv::app::WatchForTermination(system);
  papplSystemSetEventCallback(system, kv::app::PrinterEvent, nullptr);
  // On a first run there is no state file; only then do kv-model and kv-device add a printer, and
  // a loaded state ignores them.
  const bool loaded = papplSystemLoadState(system, gStateFile.c_str());
  const char* model = cupsGetOption("kv-model", count, options);
  const char* device = cupsGetOption("kv-device", count, options);
  if (!loaded && model && device) {
    const int index = ModelOfDriver(model);
    // An unknown model leaves no half-made system behind.
    if (index < 0) {
      std::fprintf(stderr, "kvprinterapp: unknown model \"%s\" (kv730ne, kv5200t, kv5200t-24dpm, kv8800t)\n", model);
      papplSystemDelete(system);
      return nullptr;
    }
    pappl_printer_t* printer =
        papplPrinterCreate(system, 0, kDrivers[index].description, model, kDrivers[index].device_id, device);
    if (!printer) {
      papplSystemDelete(system);
      return nullptr;
    }
    // The new printer becomes the default.
    papplSystemSetDefaultPrinterID(system, papplPrinterGetID(printer));
  }
  return system;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Registered before papplMainloop starts any server or subcommand.
  kv::app::AddLprScheme();
  // CreateSystem builds the server; DriverCallback fills each printer's driver data.
  return papplMainloop(argc, argv, "1.0", nullptr, kv::kModelCount, kDrivers, nullptr, DriverCallback, nullptr, nullptr,
                       CreateSystem, nullptr, nullptr);
}
