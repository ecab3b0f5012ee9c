// The printer stand-in on real sockets: raw jobs and requests, the status
// connection, LPR with both data-file sizes, the fault modes, and the
// program itself with its ready line, signals and offline decoding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "printer_test_support.h"
#include "server.h"

namespace {

using namespace kvtest;
using kvprinter::Model;
using kvprinter::model_info;

// A printer serving in a thread of the test, on free loopback ports, with
// LPR.
struct RunningPrinter : ServingPrinter {
  // nakAt says which LPR step the LprNak fault answers with a refusal; the first is 1.
  RunningPrinter(Model model, kvprinter::Fault fault = kvprinter::Fault::None, int nakAt = 1)
      : ServingPrinter(model, options(fault, nakAt)) {}
  static kvprinter::ServerOptions options(kvprinter::Fault fault, int nakAt) {
    kvprinter::ServerOptions options;
    // Port 0 lets the system pick free ports. The status port is expected at the data port + 1.
    options.dataPort = 0;
    options.lpr = true;
    options.lprPort = 0;
    options.fault = fault;
    options.nakAt = nakAt;
    return options;
  }
};

// One page of blank lines.
Bytes small_job(const kvprinter::ModelInfo& model) {
  // The total-lines field is set to 10 at its model's width, to match the 10 blank lines sent.
  const PageFields f = page_fields(model);
  return frame(spec_record(model, "PRS", {{f.totalLines, digits(10, f.totalLinesWidth)}})) +
         raster_block(model, blank_lines(model, 10)) + end_of_page(model, 1);
}

TEST(PrinterNetwork, PrintsARawJobAndAnswersOnBothConnections) {
  const auto& model = model_info(Model::Kv730Ne);
  RunningPrinter running(model.model);
  ASSERT_TRUE(running.opened);
  EXPECT_EQ(running.server->status_port(), running.server->data_port() + 1);

  Socket data(running.server->data_port());
  Socket status(running.server->status_port());
  ASSERT_TRUE(data.connected() && status.connected());
  // The job and a request share one data connection. The RTS reply is 1 + 4 + 10 + 1 = 16 bytes.
  ASSERT_TRUE(data.send(small_job(model) + request_frame(request(model, "RTS"))));
  EXPECT_EQ(data.receive(16), STX + Bytes("0010") + "73200RTS00" + ETX);
  ASSERT_TRUE(status.send(request_frame(request(model, "GMS", "0000000000"))));
  // A GMS reply frame is 27 bytes: 1 + 4 + 21 + 1. substr(5, 8) is its prefix and mnemonic.
  EXPECT_EQ(status.receive(27).substr(5, 8), "73200GMS");
  EXPECT_EQ(data.finish(), "");
  EXPECT_EQ(status.finish(), "");
  // Halting before reading records makes sure the server has logged both connections.
  running.halt();

  const auto pages = running.printer.records("EOP");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(text_of(pages[0], "channel"), "raw");
  EXPECT_TRUE(std::filesystem::exists(running.printer.dir.path() / text_of(pages[0], "png")));
  EXPECT_TRUE(running.printer.records("error").empty());
}

// The LPR conversation of one job; `size` is the data file's announced size.
struct LprJob {
  Bytes size;
  Bytes control = "Hhost\nPuser\nldfA007host\nUdfA007host\n";
  // The four commands before the data: receive job for the queue, the control file's size and
  // name, the control file with its closing NUL, and the data file's announced size and name.
  std::vector<Bytes> steps() const {
    return {"\x02queue\n",
            "\x02" + std::to_string(control.size()) + " cfA007host\n",
            control + Bytes(1, '\0'),
            "\x03" + size + " dfA007host\n"};
  }
};

TEST(PrinterNetwork, TakesLprJobsOfExactAndUnknownSize) {
  const auto& model = model_info(Model::Kv5200T);
  RunningPrinter running(model.model);
  ASSERT_TRUE(running.opened);
  const Bytes job = small_job(model);
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact size" : "unknown size");
    // The huge size stands for an unknown length. The data then ends when the connection ends, so
    // no closing NUL and acknowledgement follow.
    LprJob lpr{exact ? std::to_string(job.size()) : "125899906843000"};
    Socket socket(running.server->lpr_port());
    ASSERT_TRUE(socket.connected());
    for (const Bytes& step : lpr.steps()) {
      ASSERT_TRUE(socket.send(step));
      // Each accepted step is acknowledged with one NUL byte.
      EXPECT_EQ(socket.receive(1), Bytes(1, '\0'));
    }
    if (exact) {
      ASSERT_TRUE(socket.send(job + Bytes(1, '\0')));
      EXPECT_EQ(socket.receive(1), Bytes(1, '\0'));
    } else {
      ASSERT_TRUE(socket.send(job));
    }
    EXPECT_EQ(socket.finish(), "");
  }
  running.halt();

  // One LPR record per job, carrying the queue name and the control file text.
  const auto controls = running.printer.records("LPR");
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(text_of(controls[0], "queue"), "queue");
  EXPECT_EQ(text_of(controls[0], "control"), LprJob{}.control);
  const auto pages = running.printer.records("EOP");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(text_of(pages[1], "channel"), "lpr");
  EXPECT_TRUE(running.printer.records("error").empty());
}

TEST(PrinterNetwork, ReportsAnLprDataFileCutShort) {
  const auto& model = model_info(Model::Kv8800T);
  RunningPrinter running(model.model);
  ASSERT_TRUE(running.opened);
  const Bytes job = small_job(model);
  LprJob lpr{std::to_string(job.size())};
  Socket socket(running.server->lpr_port());
  for (const Bytes& step : lpr.steps()) {
    ASSERT_TRUE(socket.send(step));
    EXPECT_EQ(socket.receive(1), Bytes(1, '\0'));
  }
  // Only 100 bytes of the announced job are sent before the connection closes.
  ASSERT_TRUE(socket.send(job.substr(0, 100)));
  EXPECT_EQ(socket.finish(), "");
  running.halt();
  const auto errors = running.printer.records("error");
  // The shortfall is logged twice: once for the LPR file and once for the record cut off inside
  // it.
  ASSERT_EQ(errors.size(), 2u);  // the LPR file, and the record inside it
  EXPECT_EQ(text_of(errors[0], "in"), "LPR file dfA007host");
  EXPECT_EQ(text_of(errors[1], "in"), "PRS record");
  // Offset 100 is counted from the start of the data file, where the data stopped.
  EXPECT_EQ(number_of(errors[1], "offset"), 100);
}

TEST(PrinterNetwork, MisbehavesAsTold) {
  const auto& model = model_info(Model::Kv730Ne);
  {
    SCOPED_TRACE("refuse");
    RunningPrinter running(model.model, kvprinter::Fault::Refuse);
    ASSERT_TRUE(running.opened);
    // Under Refuse every port, LPR included, refuses connections.
    for (int port : {running.server->data_port(), running.server->status_port(), running.server->lpr_port()}) {
      Socket socket(port);
      EXPECT_FALSE(socket.connected());
      EXPECT_EQ(socket.error(), ECONNREFUSED);
    }
  }
  {
    SCOPED_TRACE("stall");
    RunningPrinter running(model.model, kvprinter::Fault::Stall);
    Socket socket(running.server->data_port());
    ASSERT_TRUE(socket.send(request_frame(request(model, "STS"))));
    running.halt();
    // The server is destroyed after the halt, which closes the stalled connection, so the receive
    // below sees end of stream.
    running.server.reset();
    EXPECT_EQ(socket.receive(1), "");  // closed at the end without a word
    // The stalled request is never logged.
    EXPECT_TRUE(running.printer.records("STS").empty());
  }
  {
    SCOPED_TRACE("close mid-job");
    RunningPrinter running(model.model, kvprinter::Fault::CloseMidJob);
    Socket socket(running.server->data_port());
    ASSERT_TRUE(socket.send(small_job(model)));
    EXPECT_EQ(socket.receive(1), "");
    running.halt();
    EXPECT_EQ(running.printer.records("fault").size(), 1u);
    // The print spec record was read and logged, but the connection closed before the end of page.
    EXPECT_EQ(running.printer.records("PRS").size(), 1u);
    EXPECT_TRUE(running.printer.records("EOP").empty());
  }
  for (int nakAt : {1, 3}) {
    SCOPED_TRACE("lpr-nak:" + std::to_string(nakAt));
    RunningPrinter running(model.model, kvprinter::Fault::LprNak, nakAt);
    Socket socket(running.server->lpr_port());
    const auto steps = LprJob{"1"}.steps();
    // The steps before nakAt are acknowledged normally. For nakAt 3, steps 1 and 2 get a NUL and
    // step 3 gets 0x01.
    for (int step = 1; step < nakAt; ++step) {
      ASSERT_TRUE(socket.send(steps[static_cast<std::size_t>(step - 1)]));
      EXPECT_EQ(socket.receive(1), Bytes(1, '\0'));
    }
    ASSERT_TRUE(socket.send(steps[static_cast<std::size_t>(nakAt - 1)]));
    // Asks for 2 bytes but gets 1, because the printer closes the connection after the refusal
    // byte.
    EXPECT_EQ(socket.receive(2), Bytes(1, '\x01'));  // then it hangs up
  }
}

TEST(PrinterFaults, ParsesFaultNames) {
  kvprinter::ServerOptions options;
  EXPECT_TRUE(kvprinter::parse_fault("lpr-nak:4", options));
  EXPECT_EQ(options.fault, kvprinter::Fault::LprNak);
  EXPECT_EQ(options.nakAt, 4);
  EXPECT_TRUE(kvprinter::parse_fault("close-mid-job", options));
  EXPECT_EQ(options.fault, kvprinter::Fault::CloseMidJob);
  // A count is required after "lpr-nak:", and 0 is refused.
  for (const char* bad : {"lpr-nak:", "lpr-nak:0", "lpr-nakx", "lpr-nak:x", "slow"})
    EXPECT_FALSE(kvprinter::parse_fault(bad, options)) << bad;
}

#ifdef KVPRINTER_PATH
// Runs the program with its output on a pipe; the caller reads and waits.
struct Program {
  pid_t pid = -1;
  FILE* out = nullptr;

  explicit Program(std::vector<std::string> args) {
    int pipeFds[2];
    // If the pipe fails, pid stays -1 and out stays null.
    if (::pipe(pipeFds) != 0) return;
    pid = ::fork();
    // In the child, standard output goes to the pipe's write end. 127 is the exit code when execv
    // fails.
    if (pid == 0) {
      ::dup2(pipeFds[1], 1);
      ::close(pipeFds[0]);
      // argv[0] is the program path. The pointers go into args, which stays alive until execv
      // replaces the process.
      std::vector<char*> argv{const_cast<char*>(KVPRINTER_PATH)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(KVPRINTER_PATH, argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    out = ::fdopen(pipeFds[0], "r");
  }
  ~Program() {
    if (out) std::fclose(out);
  }
  std::string line() {
    char text[512] = {};
    // Reads one line of at most 511 characters, or "" at end of file.
    return std::fgets(text, sizeof text, out) ? text : "";
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run killed by a signal reports 128 + its number, so it cannot be mistaken for an exit code
    // below 128.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

int port_after(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  // atoi reads the digits right after the label; -1 means the label is missing.
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + label.size());
}

TEST(PrinterProgram, ServesUntilTheJobEndsOrASignalComes) {
  if (!std::filesystem::exists(KVPRINTER_PATH)) GTEST_SKIP() << "kvprinter not built";
  const auto& model = model_info(Model::Kv5200T24);
  TempDir dir;
  {
    // With --once the program exits 0 after serving a single connection.
    Program program({"--model", "KV-5200T 24dpm", "--port", "0", "--out", dir.path().string(), "--once",
                     "--set", "installMode=true"});
    const std::string ready = program.line();
    ASSERT_NE(ready.find("KV-5200T 24dpm ready on 127.0.0.1"), std::string::npos) << ready;
    Socket socket(port_after(ready, "data port "));
    ASSERT_TRUE(socket.send(request_frame(request(model, "INS"))));
    // The 24dpm model answers with its own prefix; the frame is 1 + 4 + 11 + 1 = 17 bytes.
    EXPECT_EQ(socket.receive(17), STX + Bytes("0011") + "5F200INS000" + ETX);
    socket.finish();
    EXPECT_EQ(program.wait(), 0);
  }
  {
    Program program({"--model", "KV-730Ne", "--port", "0", "--out", dir.path().string()});
    ASSERT_NE(program.line().find("ready"), std::string::npos);
    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 0);
  }
  {
    Program program({"--model", "KV-999", "--out", dir.path().string()});
    // An unknown model exits with status 2.
    EXPECT_EQ(program.wait(), 2);
  }
}

// The control socket: only its owner may use it; each command is answered,
// a refused one stops the rest; the program's "control" sends them.
TEST(PrinterProgram, TakesControlCommandsFromItsOwner) {
  if (!std::filesystem::exists(KVPRINTER_PATH)) GTEST_SKIP() << "kvprinter not built";
  TempDir dir;
  Program program({"--model", "KV-8800T", "--port", "0", "--out", dir.path().string()});
  const std::string ready = program.line();
  ASSERT_NE(ready.find("ready"), std::string::npos) << ready;
  const std::string control = (dir.path() / "control").string();
  struct stat info {};
  ASSERT_EQ(::stat(control.c_str(), &info), 0);
  // No group or other permission bits on the control socket.
  EXPECT_EQ(info.st_mode & 077, 0u) << "owner only";

  std::string answers;
  // Each accepted command is answered with one "ok" line.
  EXPECT_TRUE(kvprinter::send_control(control, {"condition=cutterUnitOpen", "labelsLeft=3"}, answers));
  EXPECT_EQ(answers, "ok\nok\n");
  answers.clear();
  // The refused condition stops the batch, so take is never applied and only one answer line comes
  // back.
  EXPECT_FALSE(kvprinter::send_control(control, {"condition=jam", "take"}, answers));
  EXPECT_EQ(answers.substr(0, 23), "error: \"condition\" must") << answers;
  EXPECT_EQ(answers.find('\n'), answers.size() - 1) << "nothing after a refusal";

  Socket socket(port_after(ready, "data port "));
  ASSERT_TRUE(socket.send(request_frame(request(model_info(Model::Kv8800T), "ERS"))));
  // The condition set through the control socket shows in the ERS reply.
  EXPECT_EQ(socket.receive(32), STX + Bytes("0026") + "8T200ERS" "263" "0" "0" "00000000" "0" "0000" + ETX);
  socket.finish();

  const auto run = [&](const std::string& arguments) {
    // Output and errors are merged, and only the first line is kept.
    FILE* pipe = ::popen((std::string(KVPRINTER_PATH) + " control " + arguments + " 2>&1").c_str(), "r");
    char text[512] = {};
    const std::string said = std::fgets(text, sizeof text, pipe) ? text : "";
    return std::make_pair(WEXITSTATUS(::pclose(pipe)), said);
  };
  EXPECT_EQ(run(dir.path().string() + " clear refill"), std::make_pair(0, std::string("ok\n")));
  // A control directory with no socket makes the control command exit 1.
  EXPECT_EQ(run(dir.path().string() + "/nowhere take").first, 1);
  ::kill(program.pid, SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(control)) << "the socket goes with the printer";
}

TEST(PrinterProgram, DecodesASavedJob) {
  if (!std::filesystem::exists(KVPRINTER_PATH)) GTEST_SKIP() << "kvprinter not built";
  const auto& model = model_info(Model::Kv730Ne);
  TempDir dir;
  for (const bool malformed : {false, true}) {
    SCOPED_TRACE(malformed ? "malformed" : "good");
    const auto job = dir.path() / "job.bin";
    // The malformed job is the good job with one stray byte after it.
    std::ofstream(job, std::ios::binary) << small_job(model) + (malformed ? "x" : "");
    Program program({"decode", "--model", "KV-730Ne", job.string(), "--out", (dir.path() / "out").string()});
    const std::string summary = program.line();
    // Trailing garbage makes the decode exit 1, yet the summary still counts the 3 records and 1
    // label before it.
    EXPECT_EQ(program.wait(), malformed ? 1 : 0) << summary;
    EXPECT_NE(summary.find("3 records, 1 labels"), std::string::npos) << summary;
  }
  // Checked after both decodes wrote into the same output directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "label-0002.png"));
}
#endif

}  // namespace
