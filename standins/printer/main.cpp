// kvprinter: plays a KV printer on the network, or decodes a saved job.
#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "server.h"
#include "session.h"

namespace {

using namespace kvprinter;

// Printed to standard output for --help and to standard error after every usage error, so it must
// list the same options parse_arguments accepts.
constexpr const char* kUsage = R"(usage:
  kvprinter --model MODEL --out DIR [--host ADDRESS] [--port N] [--status-port N]
            [--lpr] [--lpr-port N] [--state FILE] [--set KEY=VALUE]...
            [--fault MODE] [--once]
  kvprinter decode --model MODEL FILE --out DIR
  kvprinter control DIR COMMAND...
  kvprinter --help

Plays a KV label printer on the network, or decodes a saved job offline.
Every label printed becomes DIR/label-NNNN.png (one pixel per dot, black
where a dot is printed, the label upright) and every record a line of
DIR/records.jsonl.

  --model MODEL      "KV-730Ne", "KV-5200T", "KV-5200T 24dpm" or "KV-8800T"
  --out DIR          output folder, made when missing
  --host ADDRESS     IPv4 address to listen on (127.0.0.1)
  --port N           raw data port (10000); 0 picks a free pair of ports
  --status-port N    status port (the data port + 1)
  --lpr              also serve LPR (RFC 1179)
  --lpr-port N       LPR port (515); 0 picks a free one
  --state FILE       JSON object of printer state (values, "reject", "silent")
  --set KEY=VALUE    one state value; VALUE is JSON or else a string
  --fault MODE       refuse, stall, close-mid-job, lpr-nak or lpr-nak:N
  --once             stop after the first data or LPR connection

Once listening it prints one line naming the ports; SIGTERM or SIGINT stops
it. decode exits with 1 when the job is malformed.

While it serves, DIR/control takes commands from its owner (control):
  condition=NAME     the printer stops: headUp, ribbonOut, gapNotFound,
                     labelsOut, cutterJam, coverOpen, headBroken, ... as the
                     model has them (none: runs again)
  labelsLeft=N       the roll runs out after N more labels (-1 endless)
  refill             the roll is endless again; a labels-out stop ends
  take               the label waiting on the peel plate is taken
  clear              the stop ends
  mode               the MODE key: a test print stops
  KEY=VALUE          any other state value, as --set takes it
control exits with 1 when a command is refused or the printer is not there.
)";

// The parsed command line. decode selects offline decoding of `file`. `settings` keeps the --set
// texts in command-line order so they can be applied after the state file.
struct Arguments {
  bool decode = false;
  std::string model;
  std::string out;
  std::string file;
  std::string stateFile;
  std::vector<std::string> settings;
  ServerOptions server;
};

// Accepts a decimal number from 0 to 65535, the port range. Empty text, trailing characters as in
// "80x", and negatives all fail, leaving `value` unchanged.
bool number(const char* text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 65535) return false;
  value = static_cast<int>(parsed);
  return true;
}

// nullopt after --help or a usage error (`exitCode` tells which).
std::optional<Arguments> parse_arguments(int argc, char** argv, int& exitCode) {
  Arguments args;
  // Usage errors return with 2; only --help sets 0.
  exitCode = 2;
  int i = 1;
  // "decode" counts only as the very first argument, and it cuts the allowed options down to
  // --model, --out and one FILE.
  if (argc > 1 && std::strcmp(argv[1], "decode") == 0) {
    args.decode = true;
    ++i;
  }
  for (; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    // Every branch that calls value() handles an option starting with "--", and the hasValue check
    // before them has already refused such an option when it comes last. So value() never reads
    // past argv, and its ++i makes the loop skip the value it took.
    const auto value = [&] { return argv[++i]; };
    bool good = true;
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      exitCode = 0;
      return std::nullopt;
    } else if (option == "--lpr" && !args.decode) {
      args.server.lpr = true;
    } else if (option == "--once" && !args.decode) {
      args.server.once = true;
    } else if (!hasValue && option.starts_with("--")) {
      good = false;
    } else if (option == "--model") {
      args.model = value();
    } else if (option == "--out") {
      args.out = value();
    } else if (args.decode && !option.starts_with("--") && args.file.empty()) {
      args.file = option;
    } else if (args.decode) {
      good = false;
    } else if (option == "--host") {
      args.server.host = value();
    } else if (option == "--port") {
      good = number(value(), args.server.dataPort);
    } else if (option == "--status-port") {
      good = number(value(), args.server.statusPort);
    } else if (option == "--lpr-port") {
      good = number(value(), args.server.lprPort);
    } else if (option == "--state") {
      args.stateFile = value();
    } else if (option == "--set") {
      args.settings.push_back(value());
    } else if (option == "--fault") {
      // parse_fault decides which MODE texts are accepted and fills the fault settings of the
      // server options.
      good = parse_fault(value(), args.server);
    } else {
      good = false;
    }
    if (!good) {
      std::cerr << "kvprinter: bad argument \"" << option << "\"\n" << kUsage;
      return std::nullopt;
    }
  }
  // Required options are checked after the loop, so they may appear in any order.
  if (args.model.empty() || args.out.empty() || (args.decode && args.file.empty())) {
    std::cerr << "kvprinter: " << (args.decode ? "--model, FILE and --out" : "--model and --out")
              << " are needed\n" << kUsage;
    return std::nullopt;
  }
  return args;
}

// The whole file; false with the system's reason (a folder, say) in
// `problem`.
bool read_file(const std::string& path, std::string& bytes, std::string& problem) {
  // O_CLOEXEC keeps the descriptor from leaking into any program this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  ssize_t got = 0;
  // Reads 64 KiB at a time until read returns 0 at end of file. An EINTR is retried, while any
  // other failure ends the loop with got < 0.
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  // errno is saved before close, which may overwrite it. On failure, `bytes` may already hold a
  // partial read.
  const int error = got < 0 ? errno : 0;
  ::close(fd);
  if (error) problem = std::strerror(error);
  return error == 0;
}

// The state file is applied first and then each --set in order, so a --set overrides the same key
// from the file. Any failure prints its reason and returns false, and run then exits with 2.
bool load_state(const Arguments& args, Printer& printer) {
  std::string error;
  if (!args.stateFile.empty()) {
    std::string text;
    if (!read_file(args.stateFile, text, error)) {
      std::cerr << "kvprinter: state file " << args.stateFile << " cannot be read: " << error << "\n";
      return false;
    }
    // parse_json and apply_state share `error`, so the message comes from whichever one failed.
    const std::optional<JsonValue> state = parse_json(text, error);
    if (!state || !apply_state(printer.state, *state, printer.model, error)) {
      std::cerr << "kvprinter: state file " << args.stateFile << ": " << error << "\n";
      return false;
    }
  }
  for (const std::string& setting : args.settings) {
    if (!apply_state_option(printer.state, setting, printer.model, error)) {
      std::cerr << "kvprinter: --set " << setting << ": " << error << "\n";
      return false;
    }
  }
  return true;
}

// The whole file goes to one Session on the File channel in a single feed before finish is called.
// It returns 2 when the file cannot be read, 1 when the session reports an error, and 0 otherwise.
int decode(const Arguments& args, Printer& printer) {
  std::string bytes, problem;
  if (!read_file(args.file, bytes, problem)) {
    std::cerr << "kvprinter: cannot read " << args.file << ": " << problem << "\n";
    return 2;
  }
  Session session(printer, Channel::File);
  session.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  session.finish();
  std::cout << args.file << ": " << session.frames() << " records, " << session.labels() << " labels";
  if (session.error()) std::cout << "; malformed at " << session.error()->message();
  std::cout << "\n";
  return session.error() ? 1 : 0;
}

int serve(const Arguments& args, Printer& printer) {
  // The stop signals must be blocked before signalfd. Otherwise their default action would end the
  // process instead of making stopFd readable for the server's loop.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  Server server(printer, args.server);
  std::string error;
  // A signalfd failure is only checked once the Server exists, and both kinds of failure exit with
  // 2 and one message.
  if (stopFd < 0 || !server.open(error)) {
    std::cerr << "kvprinter: " << (stopFd < 0 ? "cannot watch for signals" : error) << "\n";
    return 2;
  }
  // std::endl flushes, so a parent reading through a pipe sees the ports line as soon as the
  // sockets are open.
  std::cout << server.ready_line() << std::endl;
  server.run(stopFd);
  return 0;
}

// argv[1] is "control", argv[2] is the output folder, and the rest are commands. With no command
// it exits with 2; otherwise any answers are printed and it exits 0 or 1 according to
// send_control.
int control(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "kvprinter: control needs the output folder and at least one command\n" << kUsage;
    return 2;
  }
  const std::string path = std::string(argv[2]) + "/control";
  std::string answers;
  const bool done = send_control(path, std::vector<std::string>(argv + 3, argv + argc), answers);
  std::cout << answers;
  return done ? 0 : 1;
}

int run(int argc, char** argv) {
  // control is dispatched before parse_arguments, since its arguments follow a different form and
  // it needs no model.
  if (argc > 1 && std::strcmp(argv[1], "control") == 0) return control(argc, argv);
  int exitCode = 0;
  const std::optional<Arguments> args = parse_arguments(argc, argv, exitCode);
  if (!args) return exitCode;
  // The name must match a table entry exactly, including case and the space in "KV-5200T 24dpm".
  const std::optional<Model> model = model_by_name(args->model);
  if (!model) {
    std::cerr << "kvprinter: unknown model \"" << args->model
              << "\" (KV-730Ne, KV-5200T, KV-5200T 24dpm or KV-8800T)\n";
    return 2;
  }
  std::string error;
  // The folder and its log are opened before the state is loaded, so a decode run also creates DIR
  // and records.jsonl.
  std::optional<Output> output = Output::open(args->out, error);
  if (!output) {
    std::cerr << "kvprinter: " << error << "\n";
    return 2;
  }
  Arguments options = *args;
  // Only a serving printer takes commands through DIR/control.
  if (!options.decode) options.server.controlPath = (output->dir() / "control").string();
  Printer printer{model_info(*model), default_state(model_info(*model)), std::move(*output)};
  // The printer's own address is the one it listens on.
  std::string ignored;
  // The host is wrapped in quotes so parse_json reads it as a string. A host that parse_address
  // refuses, such as a name, leaves the state unchanged, because apply_state commits only when
  // every key succeeds. The state file and --set come later and can replace this address.
  apply_state_option(printer.state, "ipAddress=\"" + options.server.host + "\"", printer.model, ignored);
  if (!load_state(*args, printer)) return 2;
  return options.decode ? decode(options, printer) : serve(options, printer);
}

}  // namespace

// Any std::exception escaping run becomes exit code 2 with its message on standard error.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "kvprinter: " << error.what() << "\n";
    return 2;
  }
}
