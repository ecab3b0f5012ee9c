// kvspool: the spooler's admin program. Printers, printer data and jobs of
// the spooler store, for users and tests.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "commands.h"
#include "platform/settings.h"

namespace kvspool {
namespace {

// Every file of commands: list its table here.
constexpr std::span<const Command> (*kCommandTables[])() = {PrinterCommands, DataCommands,     JobCommands,
                                                             PortCommands,    SettingsCommands, ServiceCommands};

// Searches the tables in kCommandTables order and returns the first match, so if two tables share
// a name, the later one is never reached.
const Command* FindCommand(std::string_view name) {
  for (auto table : kCommandTables)
    for (const auto& command : table())
      if (command.name == name) return &command;
  return nullptr;
}

// Prints the store path currently in effect, so a --store given before --help shows up here.
void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: kvspool [--store PATH] <command> [arguments]\n\n"
               "The spooler store is %s\n(--store or KV_SPOOL_STORE choose another).\n\ncommands:\n",
               platform::SpoolerStorePath().c_str());
  // Commands are listed in table order, with names padded to 16 characters.
  for (auto table : kCommandTables)
    for (const auto& command : table())
      std::fprintf(out, "  %-16.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                   static_cast<int>(command.summary.size()), command.summary.data());
  std::fprintf(out, "\n`kvspool <command> --help` describes one command.\n");
}

void PrintCommandUsage(const Command& command, FILE* out) {
  std::fprintf(out, "usage: kvspool %.*s %.*s\n%.*s\n", static_cast<int>(command.name.size()), command.name.data(),
               static_cast<int>(command.usage.size()), command.usage.data(),
               static_cast<int>(command.summary.size()), command.summary.data());
}

// Whether the command takes the option, and whether with a value.
bool TakesOption(const Command& command, std::string_view option, bool& withValue) {
  // The list is split on single spaces. For "--host= --byte-count", asking for "--host" gives true
  // with a value, and "--byte-count" gives true without one.
  std::string_view list = command.options;
  while (!list.empty()) {
    size_t end = list.find(' ');
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    // withValue is set for every entry checked, so after a false return it holds the last entry's
    // flag and means nothing.
    withValue = entry.ends_with('=');
    if (withValue) entry.remove_suffix(1);
    if (entry == option) return true;
  }
  return false;
}

// Splits the command's arguments into options ("--name value",
// "--name=value", "--flag") and positional arguments; "--" ends the options.
bool ParseArguments(const Command& command, int argc, char** argv, Arguments& arguments, std::string& problem) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    // A bare "--" and words with a single dash, such as "-" for standard input, are positional;
    // after the first "--" every word is positional.
    if (optionsEnded || !word.starts_with("--") || word.size() == 2) {
      // Only the first "--" ends the options; a later one is kept as a positional argument.
      if (word == "--" && !optionsEnded) optionsEnded = true;
      else arguments.positional.emplace_back(word);
      continue;
    }
    // "--wait=30" splits into the name "--wait" and the value "30"; without '=', the name is the
    // whole word.
    size_t equals = word.find('=');
    std::string_view name = word.substr(0, equals);
    bool withValue = false;
    if (!TakesOption(command, name, withValue)) {
      problem = "unknown option " + std::string(name);
      return false;
    }
    if (!withValue && equals != std::string_view::npos) {
      problem = "option " + std::string(name) + " takes no value";
      return false;
    }
    std::string value;
    if (withValue && equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (withValue) {
      if (i + 1 >= argc) {
        problem = "option " + std::string(name) + " needs a value";
        return false;
      }
      // "--wait 30" takes the next word as the value, even if that word starts with "--".
      value = argv[++i];
    }
    // A repeated option keeps its last value. A flag is stored with an empty value, so callers
    // test for it with Has.
    arguments.options[std::string(name)] = value;
  }
  size_t count = arguments.positional.size();
  // The counts are checked only after every option is parsed, so an unknown option is reported
  // before a missing argument.
  if (count < command.minPositional || count > command.maxPositional) {
    problem = count < command.minPositional ? "missing arguments" : "too many arguments";
    return false;
  }
  return true;
}

// A store is never made in a folder that is not there: a mistyped --store
// would otherwise leave a new empty store behind.
bool StoreFolderExists(const std::string& store) {
  // A bare file name has no parent folder and is accepted; the current directory is assumed to
  // exist.
  std::filesystem::path folder = std::filesystem::path(store).parent_path();
  std::error_code failed;
  // The error_code overload does not throw; a folder that cannot be checked is treated as missing.
  if (folder.empty() || std::filesystem::is_directory(folder, failed)) return true;
  std::fprintf(stderr, "kvspool: the store's folder %s does not exist\n", folder.c_str());
  return false;
}

int Run(int argc, char** argv) {
  int at = 1;
  // Global options come before the command name; the first word without a leading '-' is taken as
  // the command.
  while (at < argc && std::string_view(argv[at]).starts_with("-")) {
    std::string_view option = argv[at];
    if (option == "--help" || option == "-h") {
      PrintUsage(stdout);
      return kOk;
    }
    // "--store" as the last word has no value and falls through to the unknown-option message.
    if ((option == "--store" && at + 1 < argc) || option.starts_with("--store=")) {
      // 8 is the length of "--store=", so "--store=/x/s.db" gives "/x/s.db".
      std::string store = option == "--store" ? argv[++at] : std::string(option.substr(8));
      // The folder is checked before the path is set, so a mistyped path never takes effect.
      if (!StoreFolderExists(store)) return kFailed;
      platform::SetSpoolerStorePath(store);
      ++at;
      continue;
    }
    std::fprintf(stderr, "kvspool: unknown option %s\n", argv[at]);
    return kUsage;
  }
  if (at >= argc) {
    PrintUsage(stderr);
    return kUsage;
  }
  std::string_view name = argv[at];
  if (name == "help") {
    // "help CMD" shows one command's usage; "help" alone, or with an unknown name, shows the full
    // list.
    const Command* command = at + 1 < argc ? FindCommand(argv[at + 1]) : nullptr;
    if (command) PrintCommandUsage(*command, stdout);
    else PrintUsage(stdout);
    return kOk;
  }
  const Command* command = FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "kvspool: unknown command \"%s\" (kvspool --help lists them)\n", argv[at]);
    return kUsage;
  }
  // --help is looked for before parsing so it works even when required arguments are missing;
  // after "--" it is left as a positional argument.
  for (int i = at + 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--") break;
    if (word == "--help" || word == "-h") {
      PrintCommandUsage(*command, stdout);
      return kOk;
    }
  }
  Arguments arguments;
  std::string problem;
  // Only the words after the command name are passed on, so the command name never counts as a
  // positional argument.
  if (!ParseArguments(*command, argc - at - 1, argv + at + 1, arguments, problem)) {
    std::fprintf(stderr, "kvspool %s: %s\n", argv[at], problem.c_str());
    PrintCommandUsage(*command, stderr);
    return kUsage;
  }
  // The handler's return value becomes the process exit status through main.
  return command->run(arguments);
}

}  // namespace
}  // namespace kvspool

int main(int argc, char** argv) {
  // Nothing a command meets may end the program without its message.
  try {
    // kvspool::kFailed is returned after either catch, so a thrown failure still exits as a
    // failure.
    return kvspool::Run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kvspool: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "kvspool: unexpected failure\n");
  }
  return kvspool::kFailed;
}
