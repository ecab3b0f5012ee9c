// The kvprint program: its command line becomes the job (items, pages and
// options in the fields that hold them), its output names what happened,
// and its exit code tells printed (0), failed (1) and usage errors (2).
#include <cstdio>
#include <fstream>

#include "e2e_fixture.h"

namespace {

using e2e::EndToEndTest;

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};

ProgramRun RunKvprint(const std::string& store, const std::string& arguments) {
  ProgramRun run;
  std::string command = std::string(KVPRINT_PATH) + " --store '" + store + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(EndToEndTest, KvprintProgramPrintsWhatItsCommandLineDescribes) {
  if (!std::filesystem::exists(KVPRINT_PATH)) GTEST_SKIP() << "kvprint not built";
  kvtest::ServingPrinter serving(kvprinter::Model::Kv5200T, e2e::RawOptions());
  ASSERT_TRUE(serving.opened);
  AddPrinter(u"Shipping", 1, u"KV raw", fixture::TcpConfig(u"127.0.0.1", serving.server->data_port()));
  const std::string store = folder_ + "/spooler.db";
  platform::spooler::CloseStoreConnection();

  ProgramRun printed = RunKvprint(store,
                           "--printer Shipping --label-size 60x40 --landscape --rotate 270 --copies 3 --dither fine "
                           "--shift-down -4 --shift-right 7 --font 'ＭＳ ゴシック' --font-size 5 "
                           "--text '2,2,荷札, with commas, 12' --bar 2,10,30,1.5 --box 2,14,20,8,40 "
                           "--image '30,12,0,10," KVPRINT_SAMPLE_PNG "' --page --text 2,2,second");
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_NE(printed.output.find("kvprint: label 2 of 2"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("kvprint: job 1 printed, 2 labels on \"Shipping\""), std::string::npos)
      << printed.output;
  const kvtest::TestPrinter& printer = serving.printer;
  ASSERT_EQ(e2e::Ended(printer, 1).size(), 1u);
  const auto pages = printer.records("PRS");
  ASSERT_EQ(pages.size(), 2u);
  const kvprinter::JsonValue& fields = *kvtest::member(pages[0], "fields");
  EXPECT_EQ(kvtest::number_of(fields, "labelWidth"), 720);  // 60 mm at 12 dots per mm
  EXPECT_EQ(kvtest::number_of(fields, "labelLength"), 480);
  EXPECT_EQ(kvtest::number_of(fields, "copies"), 3);
  EXPECT_EQ(kvtest::number_of(fields, "shiftDown"), -4);
  EXPECT_EQ(kvtest::number_of(fields, "shiftRight"), 7);
  const auto ends = printer.records("EOP");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(kvtest::number_of(ends[1], "copies"), 3);

  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  };
  const Case failures[] = {
      {"--text 1,1,x", 2, "kvprint: --printer is missing"},
      {"--printer Shipping --bar 1,1,x,2", 2, "kvprint: bad value \"1,1,x,2\" for --bar"},
      {"--printer Shipping --box 1,1,2,2,101", 2, "kvprint: bad value \"1,1,2,2,101\" for --box"},
      {"--printer Shipping --rotate 180", 2, "kvprint: bad value \"180\" for --rotate"},
      {"--printer Shipping --dither grey", 2, "kvprint: bad value \"grey\" for --dither"},
      {"--printer Shipping --colour red --text 1,1,x", 2, "kvprint: unknown option \"--colour\""},
      {"--printer Shipping --image 1,1,5,5,/no/such.png", 1, "kvprint: /no/such.png: "},
      {"--printer Shipping --label-size 200x40 --text 1,1,x", 1,
       "kvprint: a label of 200 x 40 mm is too large for this printer (at most 128 x 500 mm)"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.arguments);
    ProgramRun run = RunKvprint(store, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(run.output.substr(0, std::strlen(c.message)), c.message) << run.output;
  }
}

}  // namespace

namespace {

// kvprint names what is wrong with the store, and a job that did not reach
// the printer is never reported printed.
TEST_F(EndToEndTest, KvprintSaysWhyAJobWasNotPrinted) {
  if (!std::filesystem::exists(KVPRINT_PATH)) GTEST_SKIP() << "kvprint not built";
  platform::spooler::DriverRecord driver;
  driver.name = kv::kModels[1].driverName;
  driver.driverPath = u"QDLBPDG7.dll";
  driver.configFile = u"QDLBPDU7.dll";
  ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
  platform::spooler::PrinterRecord kept;
  kept.name = u"Kept";
  kept.driverName = driver.name;
  kept.portName = u"FILE:";
  ASSERT_EQ(platform::spooler::AddPrinterRecord(kept), 0u);
  platform::spooler::CloseStoreConnection();
  const std::string damaged = folder_ + "/damaged.db";
  std::ofstream(damaged) << std::string(4096, 'x');

  struct Case {
    std::string store;
    const char* arguments;
    std::string message;
  };
  const Case cases[] = {
      {folder_ + "/missing/s.db", "--printer Kept --text 1,1,x",
       "kvprint: the store's folder " + folder_ + "/missing does not exist"},
      {damaged, "--printer Kept --text 1,1,x",
       "kvprint: the spooler store cannot be used: the spooler store is damaged"},
      {folder_ + "/spooler.db", "--printer Kept --text 1,1,x",
       "kvprint: job 1 is not printed yet: it waits in the queue of \"Kept\": no port monitor sends the jobs of "
       "port \"FILE:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramRun run = RunKvprint(c.store, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing"));
}

}  // namespace
