// The kvprint program: its command line becomes the job (items, pages and
// options in the fields that hold them), its output names what happened,
// and its exit code tells printed (0), failed (1) and usage errors (2).
#include <cstdio>
#include <fstream>

#include "e2e_fixture.h"
#include "peers.h"

namespace {

using e2e::EndToEndTest;

using e2e::ProgramRun;

// `environment`: assignments put before the command ("NAME=value ").
ProgramRun RunKvprint(const std::string& store, const std::string& arguments, const std::string& environment = "") {
  // The store path is put in single quotes so the shell passes it as one argument, and
  // `environment` must end in a space because its assignments go straight before the program path.
  // RunProgram merges standard error into the output, so the expected messages may come from
  // either stream.
  return e2e::RunProgram(environment + KVPRINT_PATH + " --store '" + store + "' " + arguments);
}

TEST_F(EndToEndTest, KvprintProgramPrintsWhatItsCommandLineDescribes) {
  if (!std::filesystem::exists(KVPRINT_PATH)) GTEST_SKIP() << "kvprint not built";
  kvtest::ServingPrinter serving(kvprinter::Model::Kv5200T, e2e::RawOptions());
  ASSERT_TRUE(serving.opened);
  AddPrinter(u"Shipping", 1, u"KV raw", fixture::TcpConfig(u"127.0.0.1", serving.server->data_port()));
  const std::string store = folder_ + "/spooler.db";
  // The test's own store connection is closed before the separate kvprint process opens the same
  // store file.
  platform::spooler::CloseStoreConnection();

  // Everything before `--page` makes label 1, and `--text 2,2,second` makes label 2. The single
  // quotes keep the Japanese font name and the text's spaces and commas each in one shell
  // argument.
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
  // The printer logs a stream's end a moment after the port monitor closes the connection, so the
  // records are read only once one stream has ended.
  ASSERT_EQ(e2e::Ended(printer, 1).size(), 1u);
  // The printer logs one PRS record per label, which makes two here.
  const auto pages = printer.records("PRS");
  ASSERT_EQ(pages.size(), 2u);
  const kvprinter::JsonValue& fields = *kvtest::member(pages[0], "fields");
  EXPECT_EQ(kvtest::number_of(fields, "labelWidth"), 720);  // 60 mm at 12 dots per mm
  // 40 mm at the same 12 dots per mm gives 480. `--landscape` and `--rotate 270` leave width and
  // length unswapped in these fields.
  EXPECT_EQ(kvtest::number_of(fields, "labelLength"), 480);
  EXPECT_EQ(kvtest::number_of(fields, "copies"), 3);
  // The shifts arrive unchanged as dots. The failure cases below bound them to -24..24 for this
  // model.
  EXPECT_EQ(kvtest::number_of(fields, "shiftDown"), -4);
  EXPECT_EQ(kvtest::number_of(fields, "shiftRight"), 7);
  const auto ends = printer.records("EOP");
  ASSERT_EQ(ends.size(), 2u);
  // The copies count is checked on the second label's end record, so it holds for every label, not
  // only the first.
  EXPECT_EQ(kvtest::number_of(ends[1], "copies"), 3);

  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  };
  // Errors found from the command line alone exit with 2. Errors that need the printer's limits or
  // a file exit with 1: for example, 200 x 40 mm exceeds 128 x 500 mm, and -25 dots falls just
  // past -24.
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
      // Labels with nothing on them are asked for, not made by mistake.
      {"--printer Shipping", 2, "kvprint: nothing to print (--blank prints a blank label)"},
      {"--printer Shipping --text 1,1,x --page", 2, "kvprint: --page at the end begins a label with nothing on it"},
      {"--printer Shipping --blank --text 1,1,x --page", 2, "kvprint: --page at the end begins a label"},
      {"--printer Shipping --page --text 1,1,x", 2, "kvprint: label 1 has nothing on it (--blank prints it blank)"},
      // Numbers that are no millimetres, or absurd ones.
      {"--printer Shipping --text nan,1,x", 2,
       "kvprint: bad value \"nan,1,x\" for --text (positions and sizes are millimetres from -1000 to 1000)"},
      {"--printer Shipping --text 1,-inf,x", 2, "kvprint: bad value \"1,-inf,x\" for --text"},
      {"--printer Shipping --bar 1,1,1e400,2", 2, "kvprint: bad value \"1,1,1e400,2\" for --bar"},
      {"--printer Shipping --box 1,1,2,nan", 2, "kvprint: bad value \"1,1,2,nan\" for --box"},
      {"--printer Shipping --image 1,1,1001,0,x.png", 2, "kvprint: bad value \"1,1,1001,0,x.png\" for --image"},
      {"--printer Shipping --font-size NaN --text 1,1,x", 2, "kvprint: bad value \"NaN\" for --font-size"},
      {"--printer Shipping --font-size infinity --text 1,1,x", 2, "kvprint: bad value \"infinity\" for --font-size"},
      {"--printer Shipping --label-size infx40 --text 1,1,x", 2, "kvprint: bad value \"infx40\" for --label-size"},
      {"--printer Shipping --copies 1e3 --text 1,1,x", 2, "kvprint: bad value \"1e3\" for --copies"},
      {"--printer Shipping --shift-down 99999999999 --text 1,1,x", 2, "kvprint: bad value \"99999999999\""},
      // Adjustments beyond the model's range would reach the printer cut to
      // three characters.
      {"--printer Shipping --shift-down 5000 --text 1,1,x", 1,
       "kvprint: a print-position adjustment of 5000 dots downwards is outside this printer's range (-24 to 24 "
       "dots)"},
      {"--printer Shipping --shift-right -25 --text 1,1,x", 1,
       "kvprint: a print-position adjustment of -25 dots to the right is outside this printer's range"},
      {"--printer Shipping --portrait --rotate 90 --text 1,1,x", 1,
       "kvprint: a landscape rotation has no effect on portrait labels"},
  };
  // Every failing run uses the same store and printer. The PRS count checked further down shows
  // that none of them reached the printer.
  for (const Case& c : failures) {
    SCOPED_TRACE(c.arguments);
    ProgramRun run = RunKvprint(store, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // Only the message's beginning is compared, because some messages go on; the text after
    // "/no/such.png: " is not fixed here.
    EXPECT_EQ(run.output.substr(0, std::strlen(c.message)), c.message) << run.output;
  }
  // A blank label asked for is printed, at the ends of the model's range.
  ProgramRun blank = RunKvprint(store, "--printer Shipping --blank --shift-down 24 --shift-right -24");
  EXPECT_EQ(blank.exitCode, 0) << blank.output;
  EXPECT_NE(blank.output.find(" printed, 1 label on \"Shipping\""), std::string::npos) << blank.output;
  // Two streams have ended by now: the first job's and this blank label's.
  ASSERT_EQ(e2e::Ended(printer, 2).size(), 2u);
  const auto blankPage = printer.records("PRS");
  // Three pages means two from the first job plus this one, so the blank label is the third
  // record.
  ASSERT_EQ(blankPage.size(), 3u);
  EXPECT_EQ(kvtest::number_of(*kvtest::member(blankPage[2], "fields"), "shiftDown"), 24);
  EXPECT_EQ(kvtest::number_of(*kvtest::member(blankPage[2], "fields"), "shiftRight"), -24);
}

// With a language monitor between the spooler and the port (as the
// maintenance road needs), kvprint still ends cleanly: every port and key it
// opened closed (the leak checker of a sanitized build watches), its line
// said, exit status 0.
TEST_F(EndToEndTest, KvprintThroughALanguageMonitorEndsCleanly) {
  if (!std::filesystem::exists(KVPRINT_PATH)) GTEST_SKIP() << "kvprint not built";
  kvtest::ServingPrinter serving(kvprinter::Model::Kv730Ne, e2e::RawOptions());
  ASSERT_TRUE(serving.opened);
  // The language monitor is registered on its own and then given as the printer's last argument,
  // so the spooler passes the job through it before the port.
  ASSERT_EQ(platform::spooler::RegisterPortMonitor(u"KV Language Monitor", u"KVLANGMON.dll"), 0u);
  fixture::AddPrinterOnPort(u"Shipping", kv::kModels[0].driverName, u"KV raw",
                            fixture::TcpConfig(u"127.0.0.1", serving.server->data_port()), u"KV Language Monitor");
  const std::string store = folder_ + "/spooler.db";
  platform::spooler::CloseStoreConnection();
  const ProgramRun printed = RunKvprint(store, "--printer Shipping --text 2,2,label",
                                        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ");
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_NE(printed.output.find("kvprint: job 1 printed, 1 label on \"Shipping\""), std::string::npos)
      << printed.output;
  EXPECT_EQ(printed.output.find("LeakSanitizer"), std::string::npos) << printed.output;
  EXPECT_EQ(e2e::Ended(serving.printer, 1).size(), 1u);
}

}  // namespace

namespace {

// kvprint names what is wrong with the store, and a job that did not reach
// the printer is never reported printed: one still being sent when its wait
// ends goes on in the queue, and kvprint says so.
TEST_F(EndToEndTest, KvprintSaysWhyAJobWasNotPrinted) {
  if (!std::filesystem::exists(KVPRINT_PATH)) GTEST_SKIP() << "kvprint not built";
  // The driver record is written straight into the store. This gives "Kept" a driver without
  // needing a port of the monitor.
  platform::spooler::DriverRecord driver;
  driver.name = kv::kModels[1].driverName;
  driver.driverPath = u"QDLBPDG7.dll";
  driver.configFile = u"QDLBPDU7.dll";
  ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
  platform::spooler::PrinterRecord kept;
  kept.name = u"Kept";
  kept.driverName = driver.name;
  // No port monitor serves "FILE:", so a job for "Kept" stays in its queue; the third case expects
  // this.
  kept.portName = u"FILE:";
  ASSERT_EQ(platform::spooler::AddPrinterRecord(kept), 0u);
  // The stalled sink holds the connection without completing it. A job sent to it is still being
  // sent when `--wait 1` runs out.
  peers::RawSink stalled(peers::SinkMode::Stall);
  fixture::AddPrinterOnPort(u"Stalled", driver.name, u"Stalled", fixture::TcpConfig(u"127.0.0.1", stalled.Port()));
  platform::spooler::CloseStoreConnection();
  const std::string damaged = folder_ + "/damaged.db";
  // 4096 'x' bytes are not a usable store, which gives the "damaged" message.
  std::ofstream(damaged) << std::string(4096, 'x');

  struct Case {
    std::string store;
    const char* arguments;
    std::string message;
  };
  // The first two cases never reach a valid store and queue nothing. The job numbers 1 and 2 count
  // from this test's own store.
  const Case cases[] = {
      {folder_ + "/missing/s.db", "--printer Kept --text 1,1,x",
       "kvprint: the store's folder " + folder_ + "/missing does not exist"},
      {damaged, "--printer Kept --text 1,1,x",
       "kvprint: the spooler store cannot be used: the spooler store is damaged"},
      {folder_ + "/spooler.db", "--printer Kept --text 1,1,x",
       "kvprint: job 1 is not printed yet: it waits in the queue of \"Kept\": no port monitor sends the jobs of "
       "port \"FILE:\""},
      {folder_ + "/spooler.db", "--printer Stalled --text 1,1,x --wait 1",
       "kvprint: job 2 is not printed yet: it goes on in the queue (kvspool show-job 2): the spooler is sending it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramRun run = RunKvprint(c.store, c.arguments);
    // Every case here exits with 1, because the command lines are valid and only the store or the
    // printer stops the job.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // kvprint reports a missing store folder but does not create it.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing"));
}

}  // namespace
