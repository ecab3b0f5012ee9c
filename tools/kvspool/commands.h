// kvspool's subcommands and what their handlers share.
//
// Adding subcommands: write them in a file of your own with a table
// (std::span<const Command> YourCommands()), declare that function below,
// list it in kCommandTables in main.cpp and add the file to CMakeLists.txt.
#pragma once
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler_store.h"

namespace kvspool {

// The command line of one subcommand, checked against its Command.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // "--port" → value; "" for a flag

  bool Has(std::string_view option) const { return options.find(option) != options.end(); }
  std::string Get(std::string_view option, std::string_view fallback = {}) const;
};

struct Command {
  std::string_view name;
  std::string_view usage;    // what follows the name, for the help text
  std::string_view summary;  // one line
  // Options it takes, separated by spaces; a name ending in '=' takes a
  // value ("--port= --reverse").
  std::string_view options;
  size_t minPositional;
  size_t maxPositional;
  int (*run)(const Arguments& arguments);
};

// The tables of the command files.
std::span<const Command> PrinterCommands();
std::span<const Command> DataCommands();
std::span<const Command> JobCommands();
std::span<const Command> PortCommands();
std::span<const Command> SettingsCommands();
std::span<const Command> ServiceCommands();

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kWaiting = 3;  // a job spooled (or marked) but not printed (or gone) yet

// Prints "kvspool: <message>" to standard error; returns kFailed.
int Fail(std::string_view message);
// Prints "kvspool: <what>: <reason> (error <code>)"; returns kFailed.
int FailWith(std::string_view what, DWORD error);

std::u16string Wide(std::string_view utf8);
std::string Narrow(std::u16string_view text);
// A printer of the store by name, or a message and false.
bool FindPrinter(std::string_view name, platform::spooler::PrinterRecord& printer);
// The bytes of a plain file (not a folder, not a device); false with the
// reason.
bool ReadRegularFile(const std::string& path, platform::spooler::Bytes& data, std::string& problem);
// The value of a hex digit, or -1.
int HexDigit(char c);
// A number in decimal or 0x-prefixed hex; false when it is not one or is
// larger than maximum.
bool ParseNumber(std::string_view text, uint64_t maximum, uint64_t& value);

// A printer handle opened through the spooler, closed at the end of scope;
// error tells why it could not be opened.
struct OpenedPrinter {
  HANDLE handle = nullptr;
  DWORD error = ERROR_SUCCESS;

  OpenedPrinter(std::string_view name, ACCESS_MASK access);
  ~OpenedPrinter();
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
};

// Writes the bytes to a new or replaced file; false with the reason.
bool WriteWholeFile(const std::string& path, std::span<const BYTE> data, std::string& problem);

// Registry value types by name ("REG_BINARY") and their data as text.
std::string TypeName(DWORD type);
std::string DescribeValue(DWORD type, std::span<const BYTE> data, bool multiLine);

}  // namespace kvspool
