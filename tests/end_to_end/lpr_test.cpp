// Labels sent by LPR: the port monitor runs the RFC 1179 exchange with the
// printer stand-in, with the data file's exact size and with the unknown
// size, and the labels arrive as drawn.
#include "e2e_fixture.h"
#include "print_checks.h"

namespace {

using e2e::EndToEndTest;

// LPR uses the reserved ports 515 and 721-731; the stand-in listens on an
// address of its own so that a real LPD on 127.0.0.1 is not in the way.
constexpr char16_t kAddress16[] = u"127.0.0.61";
constexpr char kAddress[] = "127.0.0.61";

TEST_F(EndToEndTest, LabelsArriveByLprWithAndWithoutTheDataFileSize) {
  if (geteuid() != 0) GTEST_SKIP() << "LPR needs root for ports 515 and 721-731";
  kvprinter::ServerOptions options = e2e::RawOptions();
  options.host = kAddress;
  options.lpr = true;
  options.lprPort = 515;
  kvtest::ServingPrinter serving(kvprinter::Model::Kv8800T, options);
  ASSERT_TRUE(serving.opened);
  const kvtest::TestPrinter& printer = serving.printer;
  AddPrinter(u"By size", 3, u"LPR size", fixture::LprConfig(kAddress16, u"labels", true));
  AddPrinter(u"Unknown size", 3, u"LPR no size", fixture::LprConfig(kAddress16, u"labels", false));
  size_t labels = 0;
  for (const char16_t* name : {u"By size", u"Unknown size"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    kvprint::LabelJob job = e2e::KnownJob(name);
    job.pages.push_back(job.pages[0]);
    job.options.landscape = true;
    job.options.label = "259";  // a built-in label by identifier
    job.options.labelWidth = job.options.labelLength = 0;
    e2e::PageCapture capture;
    kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, capture.Progress());
    ASSERT_TRUE(outcome.printed) << outcome.message;
    labels += 2;
    auto ended = e2e::Ended(printer, labels / 2);
    ASSERT_EQ(ended.size(), labels / 2);
    EXPECT_EQ(kvtest::text_of(ended.back(), "channel"), "lpr");
    EXPECT_FALSE(kvtest::member(ended.back(), "malformed")->boolean);
    auto ends = printer.records("EOP");
    ASSERT_EQ(ends.size(), labels);
    for (size_t page = 0; page < 2; ++page)
      e2e::ExpectPictureOfPage(printer.dir.path() / kvtest::text_of(ends[labels - 2 + page], "png"),
                               capture.pages[page], 90, printer.records("PRS")[labels - 2 + page]);
    e2e::ExpectSettingsInSpecRecord(name, job.options, 3, printer.records("PRS").back());
  }
}

}  // namespace
