// Arbitrary DEVMODE bytes and sizes through the user-interface driver's
// conversion and capability queries, for a printer of each model. Every
// buffer is exactly as large as its size says, so a read or write beyond it
// is caught; capability outputs are as large as the count the driver gave.
// Now and then the bytes are also stored as the printer's device settings.
#include <stdlib.h>
#include <winddiui.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/settings.h"
#include "platform/spooler_store.h"
#include "settings/settings.h"

namespace {

using namespace platform::spooler;

const char16_t* const kPrinters[kv::kModelCount] = {u"KV730", u"KV5200", u"KV5200 24", u"KV8800"};
HANDLE printers[kv::kModelCount];

constexpr DWORD kHeaderBytes = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

using Buffer = std::unique_ptr<BYTE[]>;
// Exactly size zeroed bytes (a unique pointer even for none).
Buffer Exact(size_t size) { return Buffer(new BYTE[size]()); }

// Bytes of output a capability may write for the count it answered.
size_t OutputBytes(WORD capability, DWORD count) {
  switch (capability) {
    case DC_PAPERS:
    case DC_BINS: return count * sizeof(WORD);
    case DC_PAPERSIZE:
    case DC_ENUMRESOLUTIONS: return count * sizeof(POINT);
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
    case DC_MEDIATYPENAMES: return count * 64 * sizeof(WCHAR);
    case DC_BINNAMES: return count * 24 * sizeof(WCHAR);
    case DC_MEDIATYPES: return count * sizeof(DWORD);
    case DC_MINEXTENT:
    case DC_MAXEXTENT: return sizeof(POINT);
    default: return 0;
  }
}

// A caller's DEVMODE of exactly the bytes its header declares (at least the
// header itself), filled from the input and zeros.
Buffer CallersDevmode(const BYTE* data, size_t size) {
  DEVMODEW header = {};
  std::memcpy(&header, data, std::min<size_t>(size, kHeaderBytes));
  size_t declared = std::max<size_t>(DWORD{header.dmSize} + header.dmDriverExtra, kHeaderBytes);
  Buffer devmode = Exact(declared);
  std::memcpy(devmode.get(), data, std::min(size, declared));
  return devmode;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/kv-ui-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  platform::SetSpoolerStorePath(std::string(folder) + "/spooler.db");
  platform::SetCurrentUser("fuzzer", true);
  PRINTPROCESSOR_CAPS_1 caps = {1, 0b1011, REVERSE_PRINT | BOOKLET_PRINT, 100};
  WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY, {reinterpret_cast<BYTE*>(&caps), sizeof caps});
  for (int model = 0; model < kv::kModelCount; ++model) {
    DriverRecord driver;
    driver.name = kv::kModels[model].driverName;
    driver.driverPath = u"QDLBPDG7.dll";
    driver.configFile = u"QDLBPDU7.dll";
    WriteDriverRecord(driver);
    PrinterRecord printer;
    printer.name = kPrinters[model];
    printer.driverName = driver.name;
    printer.portName = u"LPT1:";
    // The driver's own default DEVMODE, so that stored device settings count.
    kv::SettingsImage image;
    kv::BuildDefaultSettings(image, nullptr, kPrinters[model]);
    image.device.modelIndex = model;
    image.devmode.signature = kv::kDevmodeSignature;
    const auto* bytes = reinterpret_cast<const BYTE*>(&image.devmode);
    printer.devMode.assign(bytes, bytes + sizeof image.devmode);
    if (AddPrinterRecord(printer) != ERROR_SUCCESS) abort();
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinters[model]), &printers[model], &access)) abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kControl = 6;
  if (size < kControl) return 0;
  int model = data[0] & 3;
  bool storeAsDeviceSettings = (data[0] & 0x1C) == 0x1C;
  DWORD convertMode = (data[0] >> 5) & 7;
  WORD capability = data[1];
  LONG outputSize = static_cast<int16_t>(data[2] | data[3] << 8);
  DWORD nameChars = data[4] | (data[5] & 0x0F) << 8;
  data += kControl;
  size -= kControl;
  LPWSTR name = const_cast<LPWSTR>(kPrinters[model]);
  HANDLE printer = printers[model];

  if (storeAsDeviceSettings) {
    // Stored settings of the right size, whatever they hold.
    Buffer device = Exact(kv::kDeviceSettingsSize);
    std::memcpy(device.get(), data, std::min<size_t>(size, kv::kDeviceSettingsSize));
    SetPrinterDataW(printer, const_cast<LPWSTR>(kv::kPrivateDevmodeValue), REG_BINARY, device.get(),
                    kv::kDeviceSettingsSize);
  }

  Buffer input = CallersDevmode(data, size);
  auto* devmode = reinterpret_cast<PDEVMODEW>(input.get());

  Buffer output = Exact(static_cast<size_t>(std::max<LONG>(outputSize, 0)));
  LONG sizeInOut = outputSize;
  if (DrvConvertDevMode(name, devmode, reinterpret_cast<PDEVMODEW>(output.get()), &sizeInOut, convertMode)) {
    // What the driver said it wrote lies inside the buffer and is a DEVMODE of that size.
    const auto* written = reinterpret_cast<const DEVMODEW*>(output.get());
    if (sizeInOut > outputSize || DWORD{written->dmSize} + written->dmDriverExtra != static_cast<DWORD>(sizeInOut))
      __builtin_trap();
  }

  DWORD count = DrvDeviceCapabilities(printer, name, capability, nullptr, devmode);
  Buffer answer = Exact(count == GDI_ERROR ? 0 : OutputBytes(capability, count));
  DrvDeviceCapabilities(printer, name, capability, answer.get(), devmode);

  Buffer names = Exact(nameChars * sizeof(WCHAR));
  DrvSplDeviceCaps(printer, name, capability & 1 ? DC_PAPERNAMES : DC_MEDIAREADY, nameChars ? names.get() : nullptr,
                   nameChars, devmode);

  if (storeAsDeviceSettings) DeletePrinterDataW(printer, const_cast<LPWSTR>(kv::kPrivateDevmodeValue));
  return 0;
}
