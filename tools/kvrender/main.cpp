// kvrender-reference: draws the reference page through CreateDCW, StartDoc,
// StartPage, the drawing calls and EndPage onto a printer of the spooler
// store, once for each dither pattern, and writes the page bitmaps the
// driver drew into (before it sends them) as one PNG.
//
//   kvrender-reference OUTPUT.png [--printer NAME] [--model 0-3]
//
// Without --printer a printer of the model (default 3, KV-8800T) is made in
// a store of its own, removed afterwards.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/gdi.h"
#include "platform/settings.h"
#include "platform/spooler_store.h"
#include "platform/text.h"
#include "reference.h"
#include "settings/settings.h"

namespace {

using kvrender::Picture;

constexpr const char16_t* kPatternNames[] = {u"single threshold", u"coarse", u"fine", u"line art"};

// The page bitmap as grey pixels, placed at its band's origin.
void Capture(const SURFOBJ& page, POINTL band, int width, int height, std::vector<unsigned char>& grey) {
  for (LONG y = 0; y < page.sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<const BYTE*>(page.pvScan0) + static_cast<ptrdiff_t>(y) * page.lDelta;
    LONG py = y + band.y;
    if (py < 0 || py >= height) continue;
    for (LONG x = 0; x < page.sizlBitmap.cx && x + band.x < width; ++x) {
      unsigned char value;
      switch (page.iBitmapFormat) {
        case BMF_1BPP: value = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0; break;
        case BMF_8BPP: value = row[x]; break;
        default: value = static_cast<unsigned char>((row[3 * x] * 29 + row[3 * x + 1] * 150 + row[3 * x + 2] * 77) >> 8);
      }
      grey[static_cast<size_t>(py) * width + x + band.x] = value;
    }
  }
}

// One job of one page with a dither pattern; the page is added to the
// picture.
bool RenderPage(const std::u16string& printer, int pattern, Picture& picture) {
  bool rampOnly = pattern != 1;
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &handle, &access)) return false;
  kv::SettingsImage image;
  kv::LoadPrinterSettings(image, handle, printer.c_str());
  ClosePrinter(handle);
  // A custom label big enough for the page: 100 x 115 mm, or a strip for a
  // ramp of another pattern.
  image.devmode.ditherPattern = pattern;
  image.devmode.dm.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  image.devmode.dm.dmPaperSize = 256;
  image.devmode.dm.dmPaperWidth = 1000;
  image.devmode.dm.dmPaperLength = rampOnly ? 250 : 1150;
  HDC hdc = CreateDCW(nullptr, printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(&image.devmode));
  if (!hdc) return false;
  int width = GetDeviceCaps(hdc, HORZRES), height = GetDeviceCaps(hdc, VERTRES);
  std::vector<unsigned char> grey(static_cast<size_t>(width) * height, 255);
  platform::gdi::SetPageObserver([&](const SURFOBJ& page, POINTL band) { Capture(page, band, width, height, grey); });
  DOCINFOW document = {sizeof(DOCINFOW), u"reference page", nullptr, nullptr, 0};
  std::u16string caption = std::u16string(u"ディザ ") + kPatternNames[pattern];
  bool drawn = StartDocW(hdc, &document) > 0 && StartPage(hdc) > 0 && kvrender::DrawReferencePage(hdc, caption, rampOnly) &&
               EndPage(hdc) > 0 && EndDoc(hdc) > 0;
  platform::gdi::SetPageObserver(nullptr);
  DeleteDC(hdc);
  if (drawn) picture.Append(width, height, grey);
  return drawn;
}

// A store of its own with one printer of the model.
std::u16string MakePrinter(int model, std::string& folder) {
  char path[] = "/tmp/kvrender-XXXXXX";
  if (!mkdtemp(path)) return {};
  folder = path;
  platform::SetSpoolerStorePath(folder + "/spooler.db");
  platform::SetCurrentUser("reference", true);
  platform::spooler::DriverRecord driver;
  driver.name = kv::kModels[model].driverName;
  driver.driverPath = u"QDLBPDG7.dll";
  driver.configFile = u"QDLBPDU7.dll";
  platform::spooler::PrinterRecord printer;
  printer.name = u"Reference";
  printer.driverName = driver.name;
  printer.portName = u"LPT1:";  // no monitor serves it: the job stays in the store
  if (platform::spooler::WriteDriverRecord(driver) != ERROR_SUCCESS ||
      platform::spooler::AddPrinterRecord(printer) != ERROR_SUCCESS)
    return {};
  return printer.name;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, printerName, folder;
  int model = 3;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--printer") && i + 1 < argc) {
      printerName = argv[++i];
    } else if (!std::strcmp(argv[i], "--model") && i + 1 < argc) {
      model = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-' && output.empty()) {
      output = argv[i];
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty() || model < 0 || model >= kv::kModelCount) {
    std::fprintf(stderr, "usage: kvrender-reference OUTPUT.png [--printer NAME] [--model 0-3]\n");
    return 2;
  }
  std::u16string printer = printerName.empty() ? MakePrinter(model, folder) : platform::Utf8ToUtf16(printerName);
  Picture picture;
  bool ok = !printer.empty();
  for (int pattern : {1, 0, 2, 3})  // the coarse pattern's page carries everything
    ok = ok && RenderPage(printer, pattern, picture);
  if (!folder.empty()) {
    platform::spooler::CloseStoreConnection();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  if (!ok) {
    std::fprintf(stderr, "kvrender-reference: drawing failed (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  if (!kvrender::WritePng(picture, output)) {
    std::fprintf(stderr, "kvrender-reference: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s: %d x %d\n", output.c_str(), picture.width, picture.height);
  return 0;
}
