// kvmaint, the command-line maintenance utility, run as a program against
// a printer stand-in over the whole road: what it shows, its messages and
// its exit status.
#include <cstdio>

#include "road_fixture.h"

#include "device_channel.h"

namespace {

using road::LivePrinter;

// The status stays -1 when popen fails or the program doesn't exit normally.
struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr together
};

class Kvmaint : public road::RoadTest {
 protected:
  LivePrinter& Start(int model, kvprinter::PrinterState* state = nullptr,
                     kvprinter::Fault fault = kvprinter::Fault::None) {
    printer = std::make_unique<LivePrinter>(model, state, fault);
    EXPECT_TRUE(printer->opened);
    AddPrinter(model, printer->DataPort(), printer->StatusPort());
    return *printer;
  }
  Outcome Run(const std::string& arguments) {
    // Each run points at the fixture's spooler.db. The option 2>&1 merges stderr so Has sees error
    // messages. The arguments pass through the shell, so names with spaces need quotes, as in 'KV
    // busy'.
    const std::string command = std::string(KVMAINT_PATH) + " --store " + folder_ + "/spooler.db " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    // Reads to end of file before pclose, so all output is in hand before the exit status is
    // collected.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // A run ended by a signal reports -1, which no expectation accepts.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }
  static bool Has(const Outcome& outcome, const std::string& text) {
    return outcome.output.find(text) != std::string::npos;
  }
  std::unique_ptr<LivePrinter> printer;
};

TEST_F(Kvmaint, RunsTheMaintenanceFunctions) {
  kvprinter::PrinterState state = kvprinter::default_state(kvprinter::all_models()[3]);
  state.installMode = true;
  LivePrinter& live = Start(3, &state);
  Outcome info = Run("KV info");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_TRUE(Has(info, "コントローラ: Ver. 2.10")) << info.output;
  EXPECT_TRUE(Has(info, "ヘッド温度: 25.3℃"));
  EXPECT_TRUE(Has(info, "プリンタステータス：待機中(印刷指示待ち)"));

  struct Step {
    std::string arguments, shown;
  };
  const Step steps[] = {
      {"KV sensor mark --mode manual --level 33", "mark sensor: mode manual, level 33 %"},
      {"KV distance warning 7", "warning: 7 km"},
      {"KV distance clear-head", "head:    0 km 0 m 0 mm"},
      {"KV distance clear-body", "body:    0 km 0 m 0 mm"},
      {"KV head-check", "no broken dots"},
      {"KV ribbon", "share:     81 ％"},
      {"KV cutter front", "手前へ"},
      {"KV cutter clear-count", "cuts:     0"},
      {"KV test-print --pattern 3 --labels 2", "test print started"},
      {"KV motor 1", "motor 1 ran and stopped"},
      {"KV led", "LED test done"},
      {"KV buzzer", "buzzer test done"},
      {"KV card 0", "total:  8,388,608 bytes"},
      {"KV rotary-switch", "rotary switch: 0"},
      {"KV rs232c", "RS-232Cインタフェースは正常です。"},
  };
  for (const Step& step : steps) {
    const Outcome outcome = Run(step.arguments);
    EXPECT_EQ(outcome.status, 0) << step.arguments << "\n" << outcome.output;
    EXPECT_TRUE(Has(outcome, step.shown)) << step.arguments << "\n" << outcome.output;
  }

  const std::string path = folder_ + "/program.bin";
  std::string program = "KV88" + std::string(4 * 1024 * 1024 - 4, 'p');
  std::ofstream(path, std::ios::binary) << program;
  const Outcome install = Run("KV install " + path);
  EXPECT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(Has(install, "[4/4]")) << install.output;
  // Waits for the INE record before Halt, so the records read afterwards are complete.
  EXPECT_TRUE(live.AwaitRecord("INE"));
  live.Halt();
  const auto received = live.Records("IDS");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(LivePrinter::Member(received[0], "size")->integer, 4194304);
  EXPECT_EQ(live.Records("PTS").size(), 1u);
}

TEST_F(Kvmaint, ReportsFailuresWithTheUtilitysMessages) {
  kvprinter::PrinterState state = kvprinter::default_state(kvprinter::all_models()[0]);
  // Unanswered STS and PTS requests make info and test-print fail with status 1. A rejected CPS
  // makes the cutter command report a parameter error.
  state.silent = {"STS", "PTS"};
  state.rejected = {"CPS"};
  Start(0, &state);
  const Outcome silent = Run("KV info");
  EXPECT_EQ(silent.status, 1);
  EXPECT_TRUE(Has(silent, "プリンタが応答しません。")) << silent.output;
  // A test print the printer never answers was not started.
  const Outcome unanswered = Run("KV test-print");
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_TRUE(Has(unanswered, "プリンタが応答しません。")) << unanswered.output;
  EXPECT_FALSE(Has(unanswered, "started")) << unanswered.output;
  const Outcome rejected = Run("KV cutter");
  EXPECT_EQ(rejected.status, 1);
  EXPECT_TRUE(Has(rejected, "パラメータエラーです。")) << rejected.output;
  const Outcome wrong = Run("KV install " + folder_ + "/missing.bin");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(Has(wrong, "ファイルが見つかりません。")) << wrong.output;
  // An unknown printer name also ends with status 1.
  EXPECT_EQ(Run("nobody info").status, 1);
  // A queue holding a job, or paused, is not disturbed.
  AddFilePrinter(0, u"KV busy");
  // A raw request sent to the file printer leaves a job waiting, so the next run refuses to go
  // ahead.
  const BYTE record[] = {'7', '3', '2', '0', '0', 'S', 'T', 'S'};
  ASSERT_TRUE(kv::maintenance::SendDeviceRequest(u"KV busy", record, sizeof record));
  const Outcome busy = Run("'KV busy' info");
  EXPECT_EQ(busy.status, 1);
  EXPECT_TRUE(Has(busy, "jobs are waiting")) << busy.output;
  AddFilePrinter(0, u"KV paused", PRINTER_STATUS_PAUSED);
  const Outcome paused = Run("'KV paused' ribbon");
  EXPECT_EQ(paused.status, 1);
  EXPECT_TRUE(Has(paused, "スプーラが停止しています。")) << paused.output;
  // A bad argument exits with 2, apart from the failure status 1 and from --help's 0.
  EXPECT_EQ(Run("KV cutter sideways").status, 2);
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Has(help, "usage: kvmaint"));
}

// A printer that refuses connections fails each request alike: the failed
// request does not stay in the queue and turn every later one away.
TEST_F(Kvmaint, AFailedRequestDoesNotBlockTheNext) {
  Start(2, nullptr, kvprinter::Fault::Refuse);
  // The second attempt must see the same no-answer message. It must not see "jobs are waiting"
  // left over from the first failure.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const Outcome outcome = Run("KV ribbon");
    EXPECT_EQ(outcome.status, 1) << attempt;
    EXPECT_TRUE(Has(outcome, "プリンタが応答しません。")) << attempt << "\n" << outcome.output;
    EXPECT_FALSE(Has(outcome, "jobs are waiting")) << attempt << "\n" << outcome.output;
  }
}

}  // namespace
