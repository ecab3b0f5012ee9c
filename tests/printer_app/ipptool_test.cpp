// Jobs given to the application by ipptool, the IPP test client of Debian's
// cups-ipp-utils, as any IPP client gives them: PWG raster and PNG for every
// model, and bad documents, each with the status and job state it must end
// with. The printer stand-in decodes what arrives.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_fixture.h"

namespace {

using kvapptest::EndedStreams;
using kvapptest::RasterFile;
using kvapptest::RecordsOnceThere;

constexpr char kIpptool[] = "/usr/bin/ipptool";

// One run of label_job.test; `extra` are further "-d name=value" settings.
struct IpptoolRun {
  bool passed;
  std::string output;
};

IpptoolRun RunLabelJob(const std::filesystem::path& folder, const std::string& uri, const std::string& file,
                       const char* format, const char* media, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {kIpptool, "-L", "-T", "30", "-t", "-f", file, "-d", std::string("format=") + format,
                                   "-d", std::string("media=") + media};
  for (const std::string& setting : extra) args.insert(args.end(), {"-d", setting});
  args.insert(args.end(), {uri, KV_LABEL_JOB_TEST});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log = (folder / "ipptool.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  int status = -1;
  // ipptool's own time-out (-T) and the script's repeat limit bound the run.
  if (posix_spawn(&pid, kIpptool, &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(log);
  IpptoolRun run{false, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  // A script ipptool cannot read also ends with status 0: both tests must
  // have passed.
  run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               run.output.find("Summary: 2 tests, 2 passed") != std::string::npos;
  return run;
}

std::string MediaName(int widthMm, int lengthMm) {
  const std::string size = std::to_string(widthMm) + "x" + std::to_string(lengthMm) + "mm";
  return "oe_kv-" + size + "_" + size;
}

int LabelWidthOf(const kvprinter::JsonValue& spec) {
  return static_cast<int>(kvtest::number_of(*kvtest::member(spec, "fields"), "labelWidth"));
}

struct ModelCase {
  kvprinter::Model model;
  const char* driver;
  const char* printer;  // its name in the server's resource path
  int dpi;
  int firstLabelWidthMm;  // the catalogue's first label, the printer's ready media
};

constexpr ModelCase kModels[] = {
    {kvprinter::Model::Kv730Ne, "kv730ne", "KV-730Ne", 203, 80},
    {kvprinter::Model::Kv5200T, "kv5200t", "KV-5200T", 305, 128},
    {kvprinter::Model::Kv5200T24, "kv5200t-24dpm", "KV-5200T_24dpm", 610, 112},
    {kvprinter::Model::Kv8800T, "kv8800t", "KV-8800T", 305, 80},
};

class Ipptool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kIpptool, X_OK) != 0) GTEST_SKIP() << kIpptool << " is missing (Debian package cups-ipp-utils)";
  }
};

// Two catalogue labels as PWG raster and a picture the server rasterizes,
// for every model: each arrives whole, on its label.
TEST_F(Ipptool, PrintsRasterAndPictureJobsOfEveryModel) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.printer);
    kvapptest::AppOnStandIn printer(m.model, m.driver);
    ASSERT_TRUE(printer.serving.opened);
    auto& [serving, folder, app] = printer;
    const std::string uri = app.Uri(m.printer);
    const int dotsPerMm = kvprinter::model_info(m.model).dotsPerMm;

    IpptoolRun run = RunLabelJob(folder.path(), uri, RasterFile(folder.path(), 80, 55, m.dpi, 2), "image/pwg-raster",
                                 MediaName(80, 55).c_str());
    EXPECT_TRUE(run.passed) << run.output;
    run = RunLabelJob(folder.path(), uri, RasterFile(folder.path(), 40, 28, m.dpi, 1), "image/pwg-raster",
                      MediaName(40, 28).c_str());
    EXPECT_TRUE(run.passed) << run.output;
    run = RunLabelJob(folder.path(), uri, KV_SAMPLE_PNG, "image/png",
                      MediaName(m.firstLabelWidthMm, m.firstLabelWidthMm == 80 ? 55 : 60).c_str());
    EXPECT_TRUE(run.passed) << run.output;

    const auto ended = EndedStreams(serving.printer, 3);
    ASSERT_EQ(ended.size(), 3u);
    for (const auto& stream : ended) EXPECT_FALSE(kvtest::member(stream, "malformed")->boolean);
    const auto specs = serving.printer.records("PRS");
    ASSERT_EQ(specs.size(), 4u);
    EXPECT_EQ(LabelWidthOf(specs[0]), 80 * dotsPerMm);
    EXPECT_EQ(LabelWidthOf(specs[1]), 80 * dotsPerMm);
    EXPECT_EQ(LabelWidthOf(specs[2]), 40 * dotsPerMm);
    EXPECT_EQ(LabelWidthOf(specs[3]), m.firstLabelWidthMm * dotsPerMm);
  }
}

// A copy of a raster file with its bytes from `at` on cut off.
std::string Truncated(const std::string& file, size_t at) {
  const std::string path = file + ".truncated";
  std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(path, at);
  return path;
}

// A copy of a raster file with one byte changed.
std::string Patched(const std::string& file, size_t at, char value) {
  const std::string path = file + ".patched";
  std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(at));
  out.put(value);
  return path;
}

// Bad documents and options end as the table says, and disturb nothing: the
// printer gets whole pages only, and the next job prints.
TEST_F(Ipptool, BadInputEndsWithAClearStatusAndTheNextJobPrints) {
  kvapptest::AppOnStandIn printer(kvprinter::Model::Kv730Ne, "kv730ne");
  ASSERT_TRUE(printer.serving.opened);
  auto& [serving, folder, app] = printer;
  const std::string uri = app.Uri("KV-730Ne");
  const std::string label = MediaName(80, 55);
  const std::string twoPages = RasterFile(folder.path(), 80, 55, 203, 2);
  // The first page header's cupsBitsPerColor, big-endian, after the sync word.
  constexpr size_t kBitsPerColor = 4 + 384;
  std::ofstream(folder.path() / "noise.pwg") << "this is not a raster document at all";

  const struct {
    const char* what;
    std::string file;
    const char* format;
    std::string media;
    std::vector<std::string> expect;  // settings of label_job.test
    size_t labels;                    // whole labels that reach the printer
  } kCases[] = {
      {"document cut within its second page", Truncated(twoPages, std::filesystem::file_size(twoPages) * 3 / 4),
       "image/pwg-raster", label, {"reason=document-format-error"}, 1},
      {"page header of 3 bits per colour", Patched(twoPages, kBitsPerColor + 3, 3), "image/pwg-raster", label,
       {"reason=document-format-error"}, 0},
      {"no raster at all", (folder.path() / "noise.pwg").string(), "image/pwg-raster", label,
       {"reason=aborted-by-system"}, 0},
      // The server leaves out the media it does not know, tells the client
      // so, and prints on the printer's ready label.
      {"media of no label", RasterFile(folder.path(), 80, 55, 203, 1), "image/pwg-raster", "oe_huge_300x55mm",
       {"substituted=1"}, 1},
      // The library hands the driver the label's page header, not the
      // document's, and the lines beyond the label are left out: the page
      // is printed cropped to the label.
      {"page larger than the label", RasterFile(folder.path(), 200, 100, 203, 1), "image/pwg-raster", label, {}, 1},
      {"the next job", RasterFile(folder.path(), 60, 40, 203, 1), "image/pwg-raster", MediaName(60, 40), {}, 1},
  };
  size_t labels = 0;
  for (const auto& c : kCases) {
    const IpptoolRun run = RunLabelJob(folder.path(), uri, c.file, c.format, c.media.c_str(), c.expect);
    EXPECT_TRUE(run.passed) << c.what << "\n" << run.output;
    labels += c.labels;
    EXPECT_EQ(RecordsOnceThere(serving.printer, "EOP", labels).size(), labels) << c.what;
  }
  const auto specs = serving.printer.records("PRS");
  ASSERT_EQ(specs.size(), labels);
  EXPECT_EQ(LabelWidthOf(specs.back()), 60 * 8);
  for (const auto& stream : serving.printer.records("end")) EXPECT_FALSE(kvtest::member(stream, "malformed")->boolean);
}

}  // namespace
