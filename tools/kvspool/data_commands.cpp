// kvspool's data commands: printer data through the spooler's own calls (so
// its access rules hold), and the print processor's capabilities.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "winspool.h"

namespace kvspool {
namespace {

using namespace platform::spooler;

// The data type used by the caps commands when --datatype is not given.
constexpr std::string_view kDefaultDataType = "NT EMF 1.006";

// Spaces, colons and commas are skipped, so "01 02 ff", "01:02:ff" and "0102ff" all give three
// bytes; bytes are appended to what is already in bytes.
bool ParseHex(std::string_view text, Bytes& bytes) {
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == ',') continue;
    int digit = HexDigit(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<BYTE>(high << 4 | digit));
      high = -1;
    }
  }
  // An odd count of digits leaves a half byte and fails: "abc" is rejected.
  return high < 0;
}

Bytes StringBytes(std::u16string_view text) {
  // Sized for one extra char16_t, left zero, so REG_SZ data carries its terminator: "ab" becomes 6
  // bytes.
  Bytes bytes((text.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
  return bytes;
}

// The value given by set-data's one type option; false with a message.
bool ValueFromOptions(const Arguments& arguments, DWORD& type, Bytes& data) {
  // The bools add as 0 or 1, so the count rejects both no type option and more than one.
  int given = arguments.Has("--dword") + arguments.Has("--string") + arguments.Has("--binary-file") +
              arguments.Has("--hex");
  if (given != 1) {
    Fail("set-data: give one of --dword, --string, --binary-file, --hex");
    return false;
  }
  if (arguments.Has("--dword")) {
    uint64_t number = 0;
    // The bound keeps the narrowing to DWORD lossless; the value is then copied in host byte
    // order.
    if (!ParseNumber(arguments.Get("--dword"), 0xFFFFFFFFu, number)) {
      Fail("set-data: --dword takes a number up to 4294967295 (decimal or 0x...)");
      return false;
    }
    DWORD value = static_cast<DWORD>(number);
    type = REG_DWORD;
    data.resize(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
  } else if (arguments.Has("--string")) {
    type = REG_SZ;
    data = StringBytes(Wide(arguments.Get("--string")));
  } else if (arguments.Has("--hex")) {
    type = REG_BINARY;
    if (!ParseHex(arguments.Get("--hex"), data)) {
      Fail("set-data: --hex takes pairs of hex digits, e.g. \"01 02 ff\"");
      return false;
    }
  } else {
    type = REG_BINARY;
    std::string problem;
    if (!ReadRegularFile(arguments.Get("--binary-file"), data, problem)) {
      Fail("set-data: cannot read \"" + arguments.Get("--binary-file") + "\": " + problem);
      return false;
    }
  }
  return true;
}

int GetData(const Arguments& arguments) {
  const std::string& printerName = arguments.positional[0];
  std::u16string name = Wide(arguments.positional[1]);
  // Protected values answer only a handle opened to administer the printer.
  OpenedPrinter printer(printerName, IsProtectedValue(name) ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE);
  if (printer.error) return FailWith("get-data: \"" + printerName + "\"", printer.error);
  DWORD type = 0, needed = 0;
  // A size query with no buffer; only ERROR_MORE_DATA leads to the second call, any other error is
  // reported, and success leaves data at the reported size.
  DWORD error = GetPrinterDataW(printer.handle, name.data(), &type, nullptr, 0, &needed);
  Bytes data(needed);
  if (error == ERROR_MORE_DATA) error = GetPrinterDataW(printer.handle, name.data(), &type, data.data(), needed, &needed);
  if (error) return FailWith("get-data: \"" + arguments.positional[1] + "\"", error);
  // Strings and a 4-byte DWORD print on the header line; any other type or size starts on the next
  // line.
  bool blockValue = type != REG_SZ && type != REG_EXPAND_SZ && !(type == REG_DWORD && needed == sizeof(DWORD));
  std::printf("%s: %s, %u bytes%s%s", arguments.positional[1].c_str(), TypeName(type).c_str(), needed,
              blockValue ? "\n" : " ", DescribeValue(type, data, true).c_str());
  // One-line values and REG_MULTI_SZ get a closing newline here; other block descriptions end as
  // DescribeValue leaves them.
  if (!blockValue || type == REG_MULTI_SZ) std::printf("\n");
  return kOk;
}

int SetData(const Arguments& arguments) {
  DWORD type = REG_NONE;
  Bytes data;
  if (!ValueFromOptions(arguments, type, data)) return kFailed;
  // SetPrinterDataW takes the size as a DWORD, so a larger value would be cut short by the cast
  // below.
  if (data.size() > 0xFFFFFFFFu) return Fail("set-data: the value is too large");
  // Writing needs a handle opened to administer the printer.
  OpenedPrinter printer(arguments.positional[0], PRINTER_ALL_ACCESS);
  if (printer.error) return FailWith("set-data: \"" + arguments.positional[0] + "\"", printer.error);
  std::u16string name = Wide(arguments.positional[1]);
  if (DWORD error = SetPrinterDataW(printer.handle, name.data(), type, data.data(), static_cast<DWORD>(data.size())))
    return FailWith("set-data: \"" + arguments.positional[1] + "\"", error);
  return kOk;
}

int DeleteData(const Arguments& arguments) {
  // Deleting needs the same administer access as writing.
  OpenedPrinter printer(arguments.positional[0], PRINTER_ALL_ACCESS);
  if (printer.error) return FailWith("delete-data: \"" + arguments.positional[0] + "\"", printer.error);
  std::u16string name = Wide(arguments.positional[1]);
  if (DWORD error = DeletePrinterDataW(printer.handle, name.data()))
    return FailWith("delete-data: \"" + arguments.positional[1] + "\"", error);
  return kOk;
}

int ListData(const Arguments& arguments) {
  PrinterRecord printer;
  // Works on the store's printer id directly; no spooler handle is opened.
  if (!FindPrinter(arguments.positional[0], printer)) return kFailed;
  std::vector<RegistryValue> values;
  if (DWORD error = ListPrinterValues(printer.id, values)) return FailWith("list-data", error);
  if (values.empty()) std::printf("no printer data\n");
  // The list comes from the store itself, past the spooler's access rules:
  // protected values keep their contents to themselves here.
  for (const auto& value : values)
    std::printf("%-28s %-14s %6zu  %s\n", Narrow(value.name).c_str(), TypeName(value.type).c_str(), value.data.size(),
                IsProtectedValue(value.name) ? "(protected: read with get-data as an administrator)"
                                                      : DescribeValue(value.type, value.data, false).c_str());
  return kOk;
}

std::u16string CapsValueName(const Arguments& arguments) {
  // The value name is the data type behind a fixed prefix, e.g. "PrintProcCaps_NT EMF 1.006" by
  // default.
  return u"PrintProcCaps_" + Wide(arguments.Get("--datatype", kDefaultDataType));
}

int SetProcessorCaps(const Arguments& arguments) {
  PRINTPROCESSOR_CAPS_1 caps{};
  uint64_t number = 0;
  // Level and copies default to 1 and take any 32-bit number.
  if (!ParseNumber(arguments.Get("--level", "1"), 0xFFFFFFFFu, number))
    return Fail("set-proc-caps: --level takes a number");
  caps.dwLevel = static_cast<DWORD>(number);
  if (!ParseNumber(arguments.Get("--copies", "1"), 0xFFFFFFFFu, number))
    return Fail("set-proc-caps: --copies takes a number");
  caps.dwNumberOfCopies = static_cast<DWORD>(number);
  std::string nup = arguments.Get("--nup", "1");
  // Splits on commas, one number per piece; "1,2,4" sets bits 0, 1 and 3, giving 0xB.
  for (size_t at = 0; at <= nup.size();) {
    size_t end = std::min(nup.find(',', at), nup.size());
    // Zero is rejected because it would shift by -1; 32 is the highest, setting bit 31.
    if (!ParseNumber(std::string_view(nup).substr(at, end - at), 32, number) || number == 0)
      return Fail("set-proc-caps: --nup takes pages per sheet from 1 to 32, e.g. 1,2,4,6,9,16");
    caps.dwNupOptions |= 1u << (number - 1);
    at = end + 1;
  }
  if (arguments.Has("--reverse")) caps.dwPageOrderFlags |= REVERSE_PRINT;
  if (arguments.Has("--booklet")) caps.dwPageOrderFlags |= BOOKLET_PRINT;
  // The value goes under the named processor, WinPrint unless --processor is given.
  std::u16string processor = Wide(arguments.Get("--processor", "WinPrint"));
  // The whole struct is stored as REG_BINARY bytes, so readers must expect exactly this layout.
  if (DWORD error = WriteProcessorValue(processor, CapsValueName(arguments), REG_BINARY,
                                        {reinterpret_cast<const BYTE*>(&caps), sizeof caps}))
    return FailWith("set-proc-caps", error);
  return kOk;
}

int DeleteProcessorCaps(const Arguments& arguments) {
  std::u16string processor = Wide(arguments.Get("--processor", "WinPrint"));
  if (DWORD error = DeleteProcessorValue(processor, CapsValueName(arguments))) return FailWith("delete-proc-caps", error);
  return kOk;
}

// The positional counts here are what GetData, SetData, DeleteData and ListData rely on when they
// index positional[0] and [1] without checking.
constexpr Command kCommands[] = {
    {"get-data", "PRINTER VALUE", "show a printer-data value (type and contents)", "", 2, 2, GetData},
    {"set-data", "PRINTER VALUE (--dword N | --string TEXT | --binary-file FILE | --hex HEX)",
     "write a printer-data value", "--dword= --string= --binary-file= --hex=", 2, 2, SetData},
    {"delete-data", "PRINTER VALUE", "delete a printer-data value", "", 2, 2, DeleteData},
    {"list-data", "PRINTER", "list a printer's printer-data values", "", 1, 1, ListData},
    {"set-proc-caps", "[--processor WinPrint] [--datatype \"NT EMF 1.006\"] [--nup 1,2,4] [--reverse] [--booklet] "
                      "[--copies N] [--level 1]",
     "store a print processor's capabilities (\"PrintProcCaps_<data type>\")",
     "--processor= --datatype= --nup= --reverse --booklet --copies= --level=", 0, 0, SetProcessorCaps},
    {"delete-proc-caps", "[--processor WinPrint] [--datatype \"NT EMF 1.006\"]",
     "delete a print processor's capabilities", "--processor= --datatype=", 0, 0, DeleteProcessorCaps},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const Command> DataCommands() { return kCommands; }

}  // namespace kvspool
