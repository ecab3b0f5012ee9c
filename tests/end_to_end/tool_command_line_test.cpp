// The tools' command lines that lack what they need: the usage and exit
// status 2, never a crash; and input that is no file is refused plainly.
#include <stdlib.h>

#include <filesystem>

#include "e2e_fixture.h"

namespace {

using e2e::RunProgram;

// Each case runs a tool whose command line lacks something it needs; every run must exit with
// status 2 and print the text in "shown", so a crash or any other status fails that case.
TEST(ToolCommandLines, WithoutTheirCommandWordTheyShowTheUsage) {
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern has to be a writable array
  // rather than a string literal.
  char pattern[] = "/tmp/kv-tool-lines-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  // The leading space lets the store option be appended straight after a program path.
  const std::string store = " --store " + folder + "/spooler.db";
  struct Case {
    std::string command;
    const char* shown;
  };
  // Several tools appear more than once with more arguments each time, so the usage must still be
  // shown once the store or other options are given.
  const Case cases[] = {
      {KVMAINT_PATH, "usage: kvmaint"},
      {KVMAINT_PATH + store, "usage: kvmaint"},
      {KVMAINT_PATH + store + " KV --mode manual", "usage: kvmaint"},
      {KVMAINT_PATH + store + " setup", "usage: kvmaint"},
      {KVPRINT_PATH, "usage: kvprint"},
      {KVPRINT_PATH + store + " --printer KV", "kvprint: nothing to print"},
      {KVSPOOL_PATH, "usage: kvspool"},
      {KVSPOOL_PATH + store, "usage: kvspool"},
      {KVPRINTER_PATH, "usage:\n  kvprinter"},
      {KVPRINTER_PATH + std::string(" decode"), "usage:\n  kvprinter"},
      {KVPRINTER_PATH + std::string(" decode --model KV-730Ne --out ") + folder, "usage:\n  kvprinter"},
      {KVRENDER_PATH, "usage: kvrender-reference"},
      {KVRC_PATH, "usage: kvrc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const e2e::ProgramRun run = RunProgram(c.command);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
  }
  std::filesystem::remove_all(folder);
}

// A folder passed where a file is read must end with status 2 and the system's "Is a directory"
// text, for decode's input and for the state file alike.
TEST(ToolCommandLines, AFolderGivenAsAFileIsRefusedPlainly) {
  char pattern[] = "/tmp/kv-tool-lines-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const e2e::ProgramRun decode =
      RunProgram(std::string(KVPRINTER_PATH) + " decode --model KV-730Ne " + folder + " --out " + folder + "/out");
  EXPECT_EQ(decode.exitCode, 2) << decode.output;
  EXPECT_NE(decode.output.find("kvprinter: cannot read " + folder + ": Is a directory"), std::string::npos)
      << decode.output;
  const e2e::ProgramRun state =
      RunProgram(std::string(KVPRINTER_PATH) + " --model KV-730Ne --state " + folder + " --out " + folder + "/out");
  EXPECT_EQ(state.exitCode, 2) << state.output;
  EXPECT_NE(state.output.find("cannot be read: Is a directory"), std::string::npos) << state.output;
  // This also removes anything the runs left in the folder.
  std::filesystem::remove_all(folder);
}

}  // namespace
