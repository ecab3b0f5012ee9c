// kvmaint: the printer maintenance utility on the command line. For a
// printer of the spooler store it shows the printer information, reads and
// changes the sensor settings, shows and clears the running distances, runs
// the tests and installs a printer program, through the same library and
// device channel as the utility's dialogs, with their texts and messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "device_channel.h"
#include "messages.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/spooler_store.h"
#include "platform/text.h"
#include "program_install.h"
#include "settings/settings.h"

namespace {

using namespace kv::maintenance;

constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr char16_t kLanguageMonitor[] = u"KV Language Monitor";
constexpr char16_t kLanguageMonitorLibrary[] = u"KVLANGMON.dll";

constexpr const char* kUsageText = R"(usage: kvmaint [--store PATH] PRINTER COMMAND [ARGUMENTS]
       kvmaint [--store PATH] setup PRINTER
       kvmaint --help

The maintenance functions of a KV printer of the spooler store, exchanged
with the printer through its queue and language monitor.

commands:
  info                         printer information ("STS")
  sensor                       gap and mark sensor settings
  sensor gap|mark [--mode auto|manual] [--level N] [--step up|down]
                               use the sensor and change its settings
  distance                     running distances and head-break warning
  distance clear-head          clear the head's running distance
  distance clear-body          clear the body's running distance
  distance warning KM          set the head-break warning distance
  head-check                   check the head for broken dots
  ribbon                       remaining ribbon
  cutter                       auto-cutter position and cuts
  cutter back|front            move the cut position one step
  cutter reset                 move the cut position back to its initial place
  cutter clear-count           clear the cut counter
  test-print [--pattern 0-6] [--position 0-3] [--mode 0-2] [--labels N]
  motor NUMBER                 run one motor briefly (motor test)
  led                          LED test
  buzzer                       buzzer test
  card [0|1|2]                 memory card test (0 built-in memory)
  rotary-switch                rotary switch position
  rs232c                       RS-232C loop-back test (up to 60 s)
  install FILE                 install a printer program

setup PRINTER registers the language monitor and names it in the
printer's driver, so that its maintenance requests are answered.
The spooler store is KV_SPOOL_STORE or --store. Exit status: 0 done,
1 the printer or the store failed (the message tells), 2 bad usage.
)";

struct Context {
  std::u16string printer;
  int model = 0;
};

void Say(std::string_view label, const std::u16string& value) {
  std::printf("%.*s%s\n", static_cast<int>(label.size()), label.data(), platform::Utf16ToUtf8(value).c_str());
}

// Shows a numbered message as the dialogs would (its text), on stderr.
int Fail(UINT message) {
  LPCWSTR text = MessageText(message);
  std::fprintf(stderr, "kvmaint: %s\n", text ? platform::Utf16ToUtf8(text).c_str() : "failed");
  return kFailed;
}

int UsageError(const char* what) {
  std::fprintf(stderr, "kvmaint: %s\n\n%s", what, kUsageText);
  return kUsage;
}

bool ParseNumber(std::string_view text, long low, long high, long& value) {
  std::string copy(text);
  char* end = nullptr;
  value = std::strtol(copy.c_str(), &end, 10);
  return !copy.empty() && *end == '\0' && value >= low && value <= high;
}

// "--name value" options after the command's words.
struct Options {
  std::vector<std::string_view> words;
  std::vector<std::pair<std::string_view, std::string_view>> named;
  bool Take(int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i) {
      std::string_view word = argv[i];
      if (!word.starts_with("--")) {
        words.push_back(word);
        continue;
      }
      if (i + 1 >= argc) return false;
      named.emplace_back(word, argv[++i]);
    }
    return true;
  }
  std::string_view Get(std::string_view name) const {
    for (const auto& [key, value] : named)
      if (key == name) return value;
    return {};
  }
};

// ---- the functions ----

int Info(const Context& c) {
  StatusDisplay status;
  UINT message = QueryStatus(c.printer.c_str(), c.model, status);
  Say("コントローラ: ", status.controllerVersion);
  Say("BIOS: ", status.biosVersion);
  Say("アプリケーション: ", status.applicationVersion);
  if (c.model == 3) Say("デバイスコントローラ: ", status.deviceControllerVersion);
  Say("ギャップセンサ: ", status.gapLevel);
  Say("マークセンサ: ", status.markLevel);
  Say("剥離センサ: ", status.peelLevel);
  Say("リボンセンサ: ", status.ribbonLevel);
  if (c.model == 3) Say("カッターユニット: ", status.cutterUnitLevel);
  Say("ヘッド抵抗: ", status.headResistance);
  Say("ヘッド: ", status.headState);
  if (c.model == 1 || c.model == 2) Say("カバー: ", status.coverState);
  Say("ヘッド温度: ", status.headTemperature);
  Say("外気温度: ", status.outsideTemperature);
  Say("用紙停止位置: ", status.stopPosition);
  if (c.model == 3) Say("", status.printerState);
  if (!status.statusLine.empty()) Say("", status.statusLine);
  return message == kMsgDataUnreadable ? kFailed : message ? Fail(message) : kOk;
}

void ShowSensors(const SensorReply& s) {
  const auto mode = [](char m) -> std::u16string { return m == '1' ? u"manual" : u"auto"; };
  Say("gap sensor:  mode ", mode(s.gapMode) + u", level " + platform::Utf8ToUtf16(std::to_string(s.gapReference)) +
                                u" %, resistance " + platform::Utf8ToUtf16(std::to_string(s.gapResistance)));
  Say("mark sensor: mode ", mode(s.markMode) + u", level " + platform::Utf8ToUtf16(std::to_string(s.markReference)) +
                                u" %, resistance " + platform::Utf8ToUtf16(std::to_string(s.markResistance)));
}

int Sensor(const Context& c, const Options& o) {
  SensorReply sensors;
  if (UINT message = ReadSensors(c.printer.c_str(), c.model, sensors)) return Fail(message);
  if (o.words.size() < 2) {
    ShowSensors(sensors);
    return kOk;
  }
  const bool gap = o.words[1] == "gap";
  if (!gap && o.words[1] != "mark") return UsageError("sensor: gap or mark");
  SensorSettings settings = SettingsOf(sensors);
  char& mode = gap ? settings.gapMode : settings.markMode;
  int& level = gap ? settings.gapReference : settings.markReference;
  char& step = gap ? settings.gapStep : settings.markStep;
  const std::string_view modeText = o.Get("--mode"), levelText = o.Get("--level"), stepText = o.Get("--step");
  long value = 0;
  if (!modeText.empty()) {
    if (modeText != "auto" && modeText != "manual") return UsageError("--mode: auto or manual");
    mode = modeText == "manual" ? '1' : '0';
  }
  if (!levelText.empty()) {
    if (!ParseNumber(levelText, 0, 99, value)) return UsageError("--level: 0 to 99");
    level = static_cast<int>(value);
  }
  if (!stepText.empty()) {
    if (stepText != "up" && stepText != "down") return UsageError("--step: up or down");
    step = stepText == "up" ? '+' : '-';
  }
  if (UINT message = WriteSensors(c.printer.c_str(), c.model, gap ? kGapSensor : kMarkSensor, settings, sensors))
    return Fail(message);
  ShowSensors(sensors);
  return kOk;
}

int Distances(const Context& c, const Options& o) {
  Request request = DistanceReadRequest(c.model);
  const std::string_view what = o.words.size() > 1 ? o.words[1] : "";
  long km = 0;
  if (what == "clear-head") {
    request = ClearHeadDistanceRequest(c.model);
  } else if (what == "clear-body") {
    request = ClearBodyDistanceRequest(c.model);
  } else if (what == "warning") {
    if (o.words.size() < 3 || !ParseNumber(o.words[2], 0, 999, km)) return UsageError("distance warning: 0 to 999 km");
    request = WarningDistanceRequest(c.model, static_cast<int>(km));
  } else if (!what.empty()) {
    return UsageError("distance: clear-head, clear-body or warning KM");
  }
  DistanceReply distances;
  if (UINT message = DistanceExchange(c.printer.c_str(), c.model, request, distances)) return Fail(message);
  Say("head:    ", DistanceText(distances.head));
  Say("body:    ", DistanceText(distances.body));
  Say("warning: ", platform::Utf8ToUtf16(std::to_string(distances.warningKm)) + u" km" +
                       (HeadBelowWarning(distances) ? u"" : u" (the head has run past it)"));
  return kOk;
}

int HeadCheck(const Context& c) {
  HeadCheckReply check;
  if (UINT message = CheckHead(c.printer.c_str(), c.model, check)) return Fail(message);
  if (check.count == 0) std::printf("no broken dots\n");
  for (int i = 0; i < check.count; ++i) std::printf("broken dot at %d (from the right end)\n", check.dots[static_cast<size_t>(i)]);
  return kOk;
}

int Ribbon(const Context& c) {
  RibbonDisplay ribbon;
  if (UINT message = ReadRibbon(c.printer.c_str(), c.model, ribbon)) return Fail(message);
  Say("remaining: ", ribbon.remaining);
  Say("length:    ", ribbon.length);
  Say("share:     ", ribbon.share);
  return kOk;
}

int Cutter(const Context& c, const Options& o) {
  const std::string_view what = o.words.size() > 1 ? o.words[1] : "";
  char operation = kCutterRead, direction = '0';
  if (what == "back" || what == "front") {
    operation = kCutterMove;
    direction = what == "back" ? kTowardsBack : kTowardsFront;
  } else if (what == "reset") {
    operation = kCutterReset;
  } else if (what == "clear-count") {
    operation = kCutterClearCount;
  } else if (!what.empty()) {
    return UsageError("cutter: back, front, reset or clear-count");
  }
  CutterDisplay cutter;
  if (UINT message = CutterExchange(c.printer.c_str(), c.model, operation, direction, cutter)) return Fail(message);
  Say("position: ", cutter.position + u" dots");
  Say("offset:   ", cutter.offset + u" mm " + cutter.directionText);
  Say("cuts:     ", cutter.cuts);
  return kOk;
}

int TestPrintCommand(const Context& c, const Options& o) {
  TestPrint print;
  long value = 0;
  struct Field {
    const char* option;
    long low, high;
    int* target;
  };
  for (const Field& f : {Field{"--pattern", 0, 6, &print.pattern}, Field{"--position", 0, 3, &print.position},
                         Field{"--mode", 0, 2, &print.mode}, Field{"--labels", 1, 9999, &print.labels}}) {
    const std::string_view text = o.Get(f.option);
    if (text.empty()) continue;
    if (!ParseNumber(text, f.low, f.high, value)) return UsageError(f.option);
    *f.target = static_cast<int>(value);
  }
  if (UINT message = RunTestPrint(c.printer.c_str(), c.model, print)) return Fail(message);
  std::printf("test print started\n");
  return kOk;
}

int Motor(const Context& c, const Options& o) {
  long motor = 0;
  if (o.words.size() < 2 || !ParseNumber(o.words[1], 0, 9, motor)) return UsageError("motor: the motor's number");
  if (UINT message = MotorExchange(c.printer.c_str(), c.model, SimpleRequest(Command::MIS, c.model)))
    return Fail(message);
  UINT message = MotorExchange(c.printer.c_str(), c.model, MotorRequest(c.model, static_cast<int>(motor), true));
  if (!message) message = MotorExchange(c.printer.c_str(), c.model, MotorRequest(c.model, static_cast<int>(motor), false));
  // The test ends whatever became of the motor.
  UINT ending = MotorExchange(c.printer.c_str(), c.model, SimpleRequest(Command::MES, c.model));
  if (message || ending) return Fail(message ? message : ending);
  std::printf("motor %ld ran and stopped\n", motor);
  return kOk;
}

int Simple(const Context& c, Command command, const char* done) {
  if (UINT message = SimpleTest(c.printer.c_str(), c.model, command)) return Fail(message);
  std::printf("%s\n", done);
  return kOk;
}

int Card(const Context& c, const Options& o) {
  const std::string_view which = o.words.size() > 1 ? o.words[1] : "0";
  if (which != "0" && which != "1" && which != "2") return UsageError("card: 0, 1 or 2");
  CardDisplay card;
  if (UINT message = TestCard(c.printer.c_str(), c.model, which[0], card)) return Fail(message);
  Say("files:  ", card.files);
  Say("total:  ", card.totalBytes + u" bytes");
  Say("usable: ", card.freeBytes + u" bytes");
  return kOk;
}

int RotarySwitch(const Context& c) {
  char position = 0;
  if (UINT message = ReadRotarySwitch(c.printer.c_str(), c.model, position)) return Fail(message);
  std::printf("rotary switch: %c\n", position ? position : '?');
  return kOk;
}

int LoopBack(const Context& c) {
  bool good = false;
  if (UINT message = RunLoopBackTest(c.printer.c_str(), c.model, good)) return Fail(message);
  std::printf("%s\n", platform::Utf16ToUtf8(good ? kTextLoopBackGood : kTextLoopBackBad).c_str());
  return good ? kOk : kFailed;
}

void ShowProgress(void*, InstallStep step, DWORD size) {
  static constexpr const char* kSteps[] = {"file checked", "printer ready", "program sent", "installation handed over"};
  const int index = static_cast<int>(step);
  std::printf("\rinstalling %lu bytes: [%d/4] %-26s", static_cast<unsigned long>(size), index + 1, kSteps[index]);
  if (step == InstallStep::Ended) std::printf("\n");
  std::fflush(stdout);
}

int Install(const Context& c, const Options& o) {
  if (o.words.size() < 2) return UsageError("install: the program file");
  const std::u16string path = platform::Utf8ToUtf16(o.words[1]);
  const InstallResult result = InstallProgram(c.printer.c_str(), c.model, path.c_str(), ShowProgress, nullptr);
  if (result.message) {
    std::printf("\n");
    return Fail(result.message);
  }
  if (!result.installed) {
    std::fprintf(stderr, "\nkvmaint: the printer did not take the program\n");
    return kFailed;
  }
  return kOk;
}

// ---- the printer ----

// The model index of the printer's settings, or -1 when there is no such
// printer.
int ModelOfPrinter(const std::u16string& name) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, nullptr)) return -1;
  auto image = std::make_unique<kv::SettingsImage>();
  kv::LoadPrinterSettings(*image, printer, name.c_str());
  ClosePrinter(printer);
  return static_cast<int>(&kv::ModelOf(*image) - kv::kModels);
}

// Registers the language monitor and names it in the printer's driver.
int Setup(const std::u16string& name) {
  using namespace platform::spooler;
  PrinterRecord printer;
  DriverRecord driver;
  DWORD error = FindPrinterRecord(name, printer);
  if (!error) error = FindDriverRecord(printer.driverName, driver);
  if (!error) error = RegisterPortMonitor(kLanguageMonitor, kLanguageMonitorLibrary);
  driver.monitorName = kLanguageMonitor;
  if (!error) error = WriteDriverRecord(driver);
  if (error) {
    std::fprintf(stderr, "kvmaint: setup: error %lu\n", static_cast<unsigned long>(error));
    return kFailed;
  }
  std::printf("the language monitor serves %s\n", platform::Utf16ToUtf8(name).c_str());
  return kOk;
}

// Functions that talk to the printer first check its queue, as the
// utility does: a paused queue shows 504; waiting jobs stop it.
bool QueueReady(const Context& c) {
  if (PrinterIsPaused(c.printer.c_str())) {
    Fail(kMsgSpoolerStopped);
    return false;
  }
  const LONG jobs = PendingJobCount(c.printer.c_str());
  if (jobs != 0) {
    std::fprintf(stderr, "kvmaint: %s\n", jobs < 0 ? "the printer's queue cannot be read" : "jobs are waiting in the printer's queue");
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  int at = 1;
  for (; at < argc && std::string_view(argv[at]).starts_with("-"); ++at) {
    const std::string_view option = argv[at];
    if (option == "--help" || option == "-h") {
      std::printf("%s", kUsageText);
      return kOk;
    }
    if (option == "--store" && at + 1 < argc) {
      platform::SetSpoolerStorePath(argv[++at]);
    } else {
      return UsageError("unknown option");
    }
  }
  if (at < argc && std::string_view(argv[at]) == "setup")
    return at + 1 < argc ? Setup(platform::Utf8ToUtf16(argv[at + 1])) : UsageError("setup: the printer's name");
  if (argc - at < 2) return UsageError("a printer and a command are needed");
  Context c;
  c.printer = platform::Utf8ToUtf16(argv[at]);
  Options o;
  if (!o.Take(argc, argv, at + 1)) return UsageError("an option lacks its value");
  if (o.words.empty()) return UsageError("a command is needed after the printer");
  c.model = ModelOfPrinter(c.printer);
  if (c.model < 0) {
    std::fprintf(stderr, "kvmaint: no printer \"%s\" in the spooler store\n", argv[at]);
    return kFailed;
  }
  const std::string_view command = o.words[0];
  struct Entry {
    std::string_view name;
    int (*run)(const Context&, const Options&);
  };
  static constexpr Entry kEntries[] = {
      {"info", [](const Context& c, const Options&) { return Info(c); }},
      {"sensor", Sensor},
      {"distance", Distances},
      {"head-check", [](const Context& c, const Options&) { return HeadCheck(c); }},
      {"ribbon", [](const Context& c, const Options&) { return Ribbon(c); }},
      {"cutter", Cutter},
      {"test-print", TestPrintCommand},
      {"motor", Motor},
      {"led", [](const Context& c, const Options&) { return Simple(c, Command::LES, "LED test done"); }},
      {"buzzer", [](const Context& c, const Options&) { return Simple(c, Command::BZS, "buzzer test done"); }},
      {"card", Card},
      {"rotary-switch", [](const Context& c, const Options&) { return RotarySwitch(c); }},
      {"rs232c", [](const Context& c, const Options&) { return LoopBack(c); }},
      {"install", Install},
  };
  for (const Entry& entry : kEntries) {
    if (entry.name != command) continue;
    if (!QueueReady(c)) return kFailed;
    return entry.run(c, o);
  }
  return UsageError("unknown command");
}

}  // namespace

int main(int argc, char** argv) {
  int status = kFailed;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvmaint: %s\n", error.what());
  }
  // The monitors the spooler loaded for this process leave with it.
  platform::spooler::UnloadPortMonitors();
  std::fflush(stdout);
  return status;
}
