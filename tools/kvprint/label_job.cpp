// Printing a label job as an application does: the printer's DEVMODE from
// its user-interface driver, the options set in it and merged back by that
// driver, then CreateDCW, StartDocW, the drawing calls per page, EndDoc, and
// the job's fate read from the spooler.
#include "label_job.h"

#include <winddiui.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/spooler_monitors.h"
#include "platform/text.h"
#include "png_image.h"
#include "settings/catalogue.h"
#include "settings/settings_image.h"

namespace kvprint {
namespace {

// DC_PAPERNAMES fills one fixed slot of this many characters per label, so FindLabel finds the
// i-th name at i * kNameChars in its buffer.
constexpr int kNameChars = 64;  // a label name slot of DC_PAPERNAMES
// The paper size SetOptions writes when a custom width and length are given; it replaces any label
// chosen by name or number.
constexpr LONG kCustomLabel = kv::kCustomLabelId;
// Outline thickness of a box; DrawBox turns it into dots and never draws a line thinner than one
// dot.
constexpr double kBoxLineMm = 0.3;

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Reads GetLastError when called, so it must run before any other API call can change the thread's
// last error.
std::string WithError(std::string what) {
  return what + " (error " + std::to_string(GetLastError()) + ")";
}

// The printer's user-interface driver, loaded as the spooler's client side
// loads it for DocumentPropertiesW and DeviceCapabilitiesW.
class UiDriver {
 public:
  // Reads DRIVER_INFO_3W, asking for its size first. Takes the model from the driver name and the
  // two entry points from the configuration file, the user-interface module. Returns false with
  // `error` when the driver info, the module or either entry point is missing.
  bool Load(HANDLE printer, std::string& error) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    // Keeps the buffer at least one byte so data() is a valid pointer even when the size query
    // reports zero; the second call then fails and is reported.
    std::vector<BYTE> info(needed ? needed : 1);
    if (!GetPrinterDriverW(printer, nullptr, 3, info.data(), needed, &needed)) {
      error = WithError("cannot read the printer's driver");
      return false;
    }
    const auto& driverInfo = *reinterpret_cast<const DRIVER_INFO_3W*>(info.data());
    // Compares the driver name with each model's driver name; when several match the last one
    // wins, and model_ stays -1 when none does.
    for (int index = 0; index < kv::kModelCount; ++index)
      if (driverInfo.pName && std::u16string_view(driverInfo.pName) == kv::kModels[index].driverName) model_ = index;
    LPCWSTR configFile = driverInfo.pConfigFile;
    // Replaces any module held before; the function pointers are looked up only when this load
    // produced a module.
    module_.reset(configFile ? LoadLibraryW(configFile) : nullptr);
    if (module_) {
      // The cast through an integer turns the FARPROC from GetProcAddress into the typed pointer.
      properties_ = reinterpret_cast<decltype(properties_)>(
          reinterpret_cast<ULONG_PTR>(GetProcAddress(module_.get(), "DrvDocumentProperties")));
      capabilities_ = reinterpret_cast<decltype(capabilities_)>(
          reinterpret_cast<ULONG_PTR>(GetProcAddress(module_.get(), "DrvDeviceCapabilities")));
    }
    // Both entry points are needed: JobDevmode calls Properties, and FindLabel and CheckCustomSize
    // call Capabilities.
    if (!properties_ || !capabilities_) {
      error = WithError("cannot load the printer's user-interface driver " +
                        (configFile ? Narrow(configFile) : std::string("(none)")));
      return false;
    }
    return true;
  }

  // Passes no window, so the driver is asked without a dialog; `mode` is 0 for the size,
  // DM_OUT_BUFFER for the current settings, or both flags for a merge, as JobDevmode uses them.
  LONG Properties(HANDLE printer, LPWSTR name, DEVMODEW* out, DEVMODEW* in, DWORD mode) const {
    return properties_(nullptr, printer, name, out, in, mode);
  }
  DWORD Capabilities(HANDLE printer, LPWSTR name, WORD capability, void* out, DEVMODEW* devmode) const {
    return capabilities_(printer, name, capability, out, devmode);
  }
  // The model index of the printer's driver, -1 for a driver of no model.
  int Model() const { return model_; }

 private:
  struct Freer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
  };
  // Frees the module when the UiDriver is destroyed; properties_ and capabilities_ point into it,
  // so they may be called only while this object lives.
  std::unique_ptr<std::remove_pointer_t<HMODULE>, Freer> module_;
  decltype(&DrvDocumentProperties) properties_ = nullptr;
  decltype(&DrvDeviceCapabilities) capabilities_ = nullptr;
  int model_ = -1;
};

// Views the DEVMODE buffer as the driver's record, whose member dm is the standard DEVMODEW;
// JobDevmode checks that the buffer is at least that large before this is used.
kv::DriverDevmode& Private(std::vector<BYTE>& devmode) { return *reinterpret_cast<kv::DriverDevmode*>(devmode.data()); }

// The label's identifier from its name or number, among the labels the
// driver lists; -1 with `error` naming the labels there are.
LONG FindLabel(const UiDriver& driver, HANDLE printer, LPWSTR name, DEVMODEW* devmode, const std::string& wanted,
               std::string& error) {
  // With no output buffer the call returns the label count, which sizes both buffers below.
  DWORD count = driver.Capabilities(printer, name, DC_PAPERS, nullptr, devmode);
  if (count == GDI_ERROR) {
    error = WithError("cannot list the printer's labels");
    return -1;
  }
  std::vector<WORD> ids(count);
  // The extra zeroed character ends the last name's text even when that name fills its whole slot.
  std::vector<WCHAR> names(static_cast<size_t>(count) * kNameChars + 1);
  driver.Capabilities(printer, name, DC_PAPERS, ids.data(), devmode);
  driver.Capabilities(printer, name, DC_PAPERNAMES, names.data(), devmode);
  char* end = nullptr;
  // A text such as "12" is numeric and matches identifier 12 as well as a label named "12"; "12a"
  // is compared with names only.
  long number = std::strtol(wanted.c_str(), &end, 10);
  bool numeric = !wanted.empty() && *end == '\0';
  std::string known;
  for (DWORD i = 0; i < count; ++i) {
    std::u16string labelName(names.data() + i * kNameChars);
    // The first label in the driver's order whose identifier or exact name matches wins.
    if ((numeric && ids[i] == number) || Narrow(labelName) == wanted) return ids[i];
    // Builds the list for the error text, e.g. 1 "Small", 12 "Large".
    known += (known.empty() ? "" : ", ") + std::to_string(ids[i]) + " \"" + Narrow(labelName) + "\"";
  }
  error = "the printer has no label \"" + wanted + "\" (its labels: " + known + ")";
  return -1;
}

// A custom size inside the model's limits, in 0.1 mm; false with `error`.
bool CheckCustomSize(const UiDriver& driver, HANDLE printer, LPWSTR name, DEVMODEW* devmode, LONG width,
                     LONG length, std::string& error) {
  // Both extents are in tenths of a millimetre, the unit of `width` and `length`.
  POINT smallest{}, largest{};
  driver.Capabilities(printer, name, DC_MINEXTENT, &smallest, devmode);
  driver.Capabilities(printer, name, DC_MAXEXTENT, &largest, devmode);
  // Formats tenths as millimetres: 625 becomes "62.5" and 600 becomes "60".
  auto mm = [](LONG tenths) { return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : ""); };
  std::string asked = mm(width) + " x " + mm(length) + " mm";
  // Too large is tested first, so a width above the maximum together with a length below the
  // minimum is reported as too large.
  if (width > largest.x || length > largest.y) {
    error = "a label of " + asked + " is too large for this printer (at most " + mm(largest.x) + " x " +
            mm(largest.y) + " mm)";
    return false;
  }
  if (width < smallest.x || length < smallest.y) {
    error = "a label of " + asked + " is too small for this printer (at least " + mm(smallest.x) + " x " +
            mm(smallest.y) + " mm)";
    return false;
  }
  return true;
}

// Sets the options in the fields that hold them; false with `error`.
bool SetOptions(const UiDriver& driver, HANDLE printer, LPWSTR name, std::vector<BYTE>& devmode,
                const JobOptions& options, std::string& error) {
  // Standard fields go to dm and private fields to the rest of the same record; the driver sees
  // both when JobDevmode merges the buffer.
  kv::DriverDevmode& dm = Private(devmode);
  DEVMODEW* standard = &dm.dm;
  // The label is looked up among the driver's own labels, so an unknown name is refused here with
  // the list of known ones.
  if (!options.label.empty()) {
    LONG id = FindLabel(driver, printer, name, standard, options.label, error);
    if (id < 0) return false;
    standard->dmFields |= DM_PAPERSIZE;
    standard->dmPaperSize = static_cast<short>(id);
  }
  // Runs after the label, so a custom size replaces a label given by name or number. Millimetres
  // become tenths: 62.5 mm is 625, and 1000 mm, the most main accepts, is 10000, which fits the
  // short fields.
  if (options.labelWidth > 0 || options.labelLength > 0) {
    LONG width = std::lround(options.labelWidth * 10), length = std::lround(options.labelLength * 10);
    if (!CheckCustomSize(driver, printer, name, standard, width, length, error)) return false;
    standard->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    standard->dmPaperSize = static_cast<short>(kCustomLabel);
    standard->dmPaperWidth = static_cast<short>(width);
    standard->dmPaperLength = static_cast<short>(length);
  }
  // A rotation only turns landscape pages: asking for one asks for landscape.
  if (options.rotation && options.landscape == false) {
    error = "a landscape rotation has no effect on portrait labels";
    return false;
  }
  // A rotation with no orientation sets landscape, since value_or(true) turns an unset landscape
  // into DMORIENT_LANDSCAPE; an explicit portrait with a rotation was refused above.
  if (options.landscape || options.rotation) {
    standard->dmFields |= DM_ORIENTATION;
    standard->dmOrientation = options.landscape.value_or(true) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  }
  // Any rotation other than 270 stores 0, so 90 gives 0 and 270 gives 1.
  if (options.rotation) dm.landscapeRotation = *options.rotation == 270 ? 1 : 0;
  if (options.copies) {
    // The range is checked here because main accepts any integer for copies.
    if (*options.copies < 1 || *options.copies > kv::kMaxCopies) {
      error = "copies must be 1 to " + std::to_string(kv::kMaxCopies);
      return false;
    }
    standard->dmFields |= DM_COPIES;
    standard->dmCopies = static_cast<short>(*options.copies);
  }
  // Halftone wins: with both given, the dither pattern keeps what the printer's settings hold.
  if (options.halftone) {
    dm.graphicsMode = 2;
  } else if (options.dither) {
    dm.graphicsMode = 1;
    dm.ditherPattern = *options.dither;
  }
  // The record carries three characters of each adjustment: a value beyond
  // the model's range would arrive cut, not refused.
  const LONG limit = driver.Model() >= 0 ? kv::kPositionLimits[driver.Model()] : 0;
  const std::pair<const std::optional<int>&, const char*> adjustments[] = {{options.shiftDown, "downwards"},
                                                                           {options.shiftRight, "to the right"}};
  for (const auto& [value, direction] : adjustments) {
    // With a limit of 16, -16 and 16 pass and 17 is refused; with no known model the limit is 0,
    // so only 0 passes.
    if (value && (*value < -limit || *value > limit)) {
      error = "a print-position adjustment of " + std::to_string(*value) + " dots " + direction +
              " is outside this printer's range (" + std::to_string(-limit) + " to " + std::to_string(limit) +
              " dots)";
      return false;
    }
  }
  if (options.shiftDown) dm.shiftDown = *options.shiftDown;
  if (options.shiftRight) dm.shiftRight = *options.shiftRight;
  return true;
}

// Millimetres of the label as device dots.
struct Scale {
  // Dots per millimetre, from the device's horizontal resolution in PrintLabelJob.
  double dotsPerMm;
  // Rounds to the nearest dot: at 8 dots per mm, 3 mm is 24 dots and 0.3 mm is 2.4, giving 2.
  int operator()(double mm) const { return static_cast<int>(std::lround(mm * dotsPerMm)); }
};

bool DrawText(HDC hdc, const Scale& dots, const Item& item) {
  // A negative height asks GDI for that character height rather than cell height, matching
  // Item::size.
  HFONT font = CreateFontW(-dots(item.size), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, item.font.c_str());
  if (!font) return false;
  HGDIOBJ old = SelectObject(hdc, font);
  // Transparent mode stops the text from painting a background rectangle over what was drawn
  // before it.
  SetBkMode(hdc, TRANSPARENT);
  // With the DC's default alignment, x,y places the top left corner of the text.
  bool drawn = TextOutW(hdc, dots(item.x), dots(item.y), item.text.c_str(), static_cast<int>(item.text.size()));
  // The font is deselected before it is deleted, since GDI does not delete a font still selected
  // into a DC.
  SelectObject(hdc, old);
  DeleteObject(font);
  return drawn;
}

bool DrawImage(HDC hdc, const Scale& dots, const Item& item, std::string& error) {
  DibImage image;
  if (!ReadPng(item.file, image, error)) return false;
  double width = item.width, height = item.height;
  // Example: a 400 x 200 pixel picture with width 0 and height 10 mm gets a width of 20 mm; with
  // both 0 at 8 dots per mm it gets 50 x 25 mm, one pixel per dot.
  if (width <= 0 && height <= 0) {
    width = image.width() / dots.dotsPerMm;  // a pixel a dot
    height = image.height() / dots.dotsPerMm;
  } else if (width <= 0) {
    width = height * image.width() / image.height();
  } else if (height <= 0) {
    height = width * image.height() / image.width();
  }
  // Stretches all of the picture's pixels onto the scaled rectangle; a return of 0 means nothing
  // was drawn.
  if (StretchDIBits(hdc, dots(item.x), dots(item.y), dots(width), dots(height), 0, 0, image.width(), image.height(),
                    image.bits.data(), image.bitmapInfo(), DIB_RGB_COLORS, SRCCOPY) == 0) {
    error = WithError(item.file + ": the picture could not be drawn");
    return false;
  }
  return true;
}

bool DrawBox(HDC hdc, const Scale& dots, const Item& item) {
  // Right and bottom are computed from x + width and y + height in millimetres before rounding, so
  // boxes that meet in millimetres meet in dots.
  RECT box = {dots(item.x), dots(item.y), dots(item.x + item.width), dots(item.y + item.height)};
  bool drawn = true;
  if (item.grey >= 0) {
    // Percent black becomes a grey level with rounding: 0 gives 255 (white), 50 gives 255 - 128 =
    // 127, 100 gives 0 (black).
    BYTE level = static_cast<BYTE>(255 - (item.grey * 255 + 50) / 100);
    HBRUSH brush = CreateSolidBrush(RGB(level, level, level));
    drawn = FillRect(hdc, &box, brush) != 0;
    DeleteObject(brush);
  }
  // The outline lies inside the box.
  int line = std::max(1, dots(kBoxLineMm));
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Each edge is a strip `line` dots wide along one side; the corners are filled twice.
  const RECT edges[] = {{box.left, box.top, box.right, box.top + line},
                        {box.left, box.bottom - line, box.right, box.bottom},
                        {box.left, box.top, box.left + line, box.bottom},
                        {box.right - line, box.top, box.right, box.bottom}};
  // `drawn` comes second so every edge is filled even after one fails.
  for (const RECT& edge : edges) drawn = FillRect(hdc, &edge, black) && drawn;
  return drawn;
}

// Draws one item; for each kind but images a failure gets the common error text below.
bool DrawItem(HDC hdc, const Scale& dots, const Item& item, std::string& error) {
  bool drawn = true;
  switch (item.kind) {
    case Item::Kind::Text: drawn = DrawText(hdc, dots, item); break;
    // Returns at once so the image's own error text is not replaced by the generic one.
    case Item::Kind::Image: return DrawImage(hdc, dots, item, error);
    case Item::Kind::Bar: {
      RECT bar = {dots(item.x), dots(item.y), dots(item.x + item.width), dots(item.y + item.height)};
      drawn = FillRect(hdc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0;
      break;
    }
    case Item::Kind::Box: drawn = DrawBox(hdc, dots, item); break;
  }
  if (!drawn) error = WithError("drawing failed");
  return drawn;
}

// The job's fate once the spooler has sent it (or the wait ended), as the
// spooler recorded it: printed only when the printer took all of it.
JobOutcome Settle(DWORD jobId, int waitSeconds) {
  JobOutcome outcome;
  outcome.jobId = jobId;
  std::string detail;
  // The wait is in milliseconds: 120 seconds is 120000, and a day, the most main allows, is
  // 86400000, which fits a DWORD.
  platform::spooler::JobFate fate =
      platform::spooler::AwaitJobFate(jobId, static_cast<DWORD>(waitSeconds) * 1000, detail);
  const std::string job = "job " + std::to_string(jobId);
  switch (fate) {
    case platform::spooler::JobFate::Printed: outcome.printed = true; break;
    // A failed job stays in the queue, so the message names the commands that retry or delete it.
    case platform::spooler::JobFate::Failed:
      outcome.message = job + " was not printed: " + detail + "; it stays in the queue (kvspool retry-job " +
                        std::to_string(jobId) + ", kvspool delete-job " + std::to_string(jobId) + ")";
      break;
    case platform::spooler::JobFate::Waiting: outcome.message = job + " is not printed yet: " + detail; break;
    case platform::spooler::JobFate::Deleted: outcome.message = job + " was not printed: " + detail; break;
    case platform::spooler::JobFate::Unknown: outcome.message = job + " may not have been printed: " + detail; break;
  }
  return outcome;
}

// Closes the printer handle on every return from PrintLabelJob, early errors included.
struct PrinterHandle {
  HANDLE handle = nullptr;
  ~PrinterHandle() {
    if (handle) ClosePrinter(handle);
  }
};

}  // namespace

// Loads the driver for each call, then asks it three times in order: the DEVMODE size, the
// printer's current DEVMODE, and the merge of the edited copy.
std::vector<BYTE> JobDevmode(HANDLE printer, const std::u16string& printerName, const JobOptions& options,
                             std::string& error) {
  UiDriver driver;
  if (!driver.Load(printer, error)) return {};
  // A writable copy, because the driver calls take a non-const name.
  std::u16string name = printerName;
  LONG size = driver.Properties(printer, name.data(), nullptr, nullptr, 0);
  // A buffer smaller than the driver's record would let Private reach past its end, so such a size
  // counts as no DEVMODE.
  if (size < static_cast<LONG>(sizeof(kv::DriverDevmode))) {
    error = WithError("the printer's driver gives no DEVMODE");
    return {};
  }
  // The merge writes into a separate buffer, so the edited input stays unchanged while the driver
  // reads it.
  std::vector<BYTE> devmode(static_cast<size_t>(size)), merged(static_cast<size_t>(size));
  auto* out = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (driver.Properties(printer, name.data(), out, nullptr, DM_OUT_BUFFER) < 0) {
    error = WithError("the printer's driver gives no DEVMODE");
    return {};
  }
  // The options are checked and written between the read and the merge; on failure `error` already
  // holds the reason.
  if (!SetOptions(driver, printer, name.data(), devmode, options, error)) return {};
  // DM_IN_BUFFER has the driver take the edited fields and DM_OUT_BUFFER returns its settled
  // result in `merged`, the DEVMODE CreateDCW gets.
  if (driver.Properties(printer, name.data(), reinterpret_cast<DEVMODEW*>(merged.data()), out,
                        DM_IN_BUFFER | DM_OUT_BUFFER) < 0) {
    error = WithError("the printer's driver refused the job's settings");
    return {};
  }
  return merged;
}

JobOutcome PrintLabelJob(const LabelJob& job, const Progress& progress) {
  JobOutcome outcome;
  PrinterHandle printer;
  std::u16string name = job.printer;
  // Asks only for use access, enough to read the driver and print.
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &printer.handle, &access)) {
    DWORD error = GetLastError();
    // An unknown printer name gets its own message; any other error is explained with the
    // spooler's error text.
    outcome.message = error == ERROR_INVALID_PRINTER_NAME
                          ? "there is no printer \"" + Narrow(job.printer) + "\" in the spooler store"
                          : "the spooler store cannot be used: " + platform::spooler::SpoolerErrorText(error) +
                                " (error " + std::to_string(error) + ")";
    return outcome;
  }
  // JobDevmode writes its reason straight into outcome.message; an empty buffer means it failed.
  std::vector<BYTE> devmode = JobDevmode(printer.handle, job.printer, job.options, outcome.message);
  if (devmode.empty()) return outcome;
  HDC hdc = CreateDCW(nullptr, job.printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!hdc) {
    outcome.message = WithError("the printer's graphics driver did not start");
    return outcome;
  }
  // Uses the horizontal resolution for both axes: 203 dots per inch is about 7.99 dots per mm.
  Scale dots{GetDeviceCaps(hdc, LOGPIXELSX) / 25.4};
  DOCINFOW document = {sizeof(DOCINFOW), job.document.c_str(), nullptr, nullptr, 0};
  // StartDocW returns the spooler's job identifier, positive on success; Settle looks the job up
  // by it.
  int jobId = StartDocW(hdc, &document);
  bool drawn = jobId > 0;
  if (!drawn) outcome.message = WithError("the job could not be started");
  const int pages = static_cast<int>(job.pages.size());
  // Stops after the first failed page; within a page, items after a failure are skipped but
  // EndPage still runs.
  for (int page = 0; drawn && page < pages; ++page) {
    if (progress) progress(page + 1, pages);
    drawn = StartPage(hdc) > 0;
    // DrawItem runs only while `drawn` holds, so the message keeps the first item's error.
    for (const Item& item : job.pages[page].items) drawn = drawn && DrawItem(hdc, dots, item, outcome.message);
    drawn = EndPage(hdc) > 0 && drawn;
    // Fills the message only when no item set one, so the first error is the one reported.
    if (!drawn && outcome.message.empty()) outcome.message = WithError("page " + std::to_string(page + 1) + " failed");
  }
  if (drawn) {
    drawn = EndDoc(hdc) > 0;
    if (!drawn) outcome.message = WithError("the job could not be ended");
  } else if (jobId > 0) {
    AbortDoc(hdc);
  }
  // The DC is deleted on every path once created, before waiting on the spooler.
  DeleteDC(hdc);
  if (!drawn) return outcome;
  // Only a job ended with EndDoc is waited for; its printed flag comes from the spooler's record.
  return Settle(static_cast<DWORD>(jobId), job.waitSeconds);
}

}  // namespace kvprint
