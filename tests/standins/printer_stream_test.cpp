// The printer stand-in's reading of print jobs: spec records field by field,
// raster lines back to dots, the order of a job, and malformed streams.
#include <gtest/gtest.h>

#include "line_decoder.h"
#include "printer_test_support.h"

namespace {

using namespace kvtest;
using kvprinter::Model;
using kvprinter::model_info;

// One decoding case: texts are written at record offsets over the all-'0' record that spec_record
// builds, and expected lists the field values decode_spec_record must report. headWidth is
// expected even though no text sets it, because spec_record already places the model's head width,
// e.g. "0640" at offset 172 for KV-730Ne.
struct SpecCase {
  const char* name;
  Model model;
  std::map<int, std::string> texts;             // record offset → characters sent
  std::map<std::string, long long> expected;   // decoded field → value
};

// The same field sits at different offsets per model. totalLines is at 176 on KV-730Ne, 256 on
// KV-5200T and 257 on the 24 dpm variant, where labelLength and totalLines take five digits and
// gap moves to 17. Signed fields take a leading minus, as "-002" and "-40" show.
const SpecCase kSpecCases[] = {
    {"KV-730Ne label 257",
     Model::Kv730Ne,
     {{8, "0640"}, {12, "0440"}, {16, "016"}, {19, "100"}, {22, "058"}, {176, "0440"}, {36, "0012"}},
     {{"labelWidth", 640}, {"labelLength", 440}, {"gap", 16}, {"speed", 100}, {"density", 58}, {"totalLines", 440},
      {"copies", 12}, {"headWidth", 640}}},
    {"KV-730Ne negative in width",
     Model::Kv730Ne,
     {{83, "-002"}, {162, "1"}, {163, "015"}, {70, "1"}},
     {{"peelOffsetWide", -2}, {"forcedIssueExtRewinder", 1}, {"densityRateColdDirect", 15}, {"autoFeed", 1}}},
    {"KV-8800T cut fields",
     Model::Kv8800T,
     {{180, "1"}, {181, "999"}, {185, "07"}, {187, "0123"}, {200, "1"}, {205, "042"}, {134, "005"}},
     {{"cut", 1}, {"cutUnit", 999}, {"historyT0", 7}, {"autoCutterOffset", 123}, {"speedAdjust", 1},
      {"speedMinusCount", 42}, {"slowUpStepsTransfer", 5}, {"headWidth", 960}}},
    {"KV-5200T 801-unit label",
     Model::Kv5200T,
     {{12, "0961"}, {256, "0965"}, {197, "-40"}, {193, "16"}, {195, "58"}, {226, "05"}, {228, "45"}, {241, "1"}},
     {{"labelLength", 961}, {"totalLines", 965}, {"frontTorqueAdjust", -40}, {"frontTorqueMin", 16},
      {"frontTorqueMax", 58}, {"tempTorqueChange", 5}, {"rearTorqueStop", 45}, {"forcedIssueExtRewinder", 1}}},
    {"KV-5200T 24dpm widened fields",
     Model::Kv5200T24,
     {{8, "2688"}, {12, "06000"}, {17, "0048"}, {257, "06000"}, {154, "120"}, {157, "33"}, {243, "1"}, {250, "777"}},
     {{"labelWidth", 2688}, {"labelLength", 6000}, {"gap", 48}, {"totalLines", 6000}, {"backfeedAutoCut", 120},
      {"backfeedMaxLength", 33}, {"forcedIssueExtRewinder", 1}, {"saverDelayEnd", 777}, {"headWidth", 2688}}},
};

// Each record is decoded alone with 0 as its frame position. Every listed field must match by
// name, and a failed decode stops the case with the decoder's message.
TEST(PrinterSpecRecord, DecodesEveryModelFieldByField) {
  for (const SpecCase& c : kSpecCases) {
    SCOPED_TRACE(c.name);
    const auto& model = model_info(c.model);
    const Bytes record = spec_record(model, "PRS", c.texts);
    kvprinter::SpecRecord spec;
    const auto error = kvprinter::decode_spec_record(bytes_of(record), model, 0, spec);
    ASSERT_FALSE(error) << error->message();
    for (const auto& [name, value] : c.expected) EXPECT_EQ(spec.value(name), value) << name;
    // Constants are checked, not reported; every other field is.
    for (const auto& [name, value] : spec.fields) EXPECT_NE(name, "constant");
  }
}

// Each case spoils one text in an otherwise valid record and expects the error to point at that
// byte and to name the field, or the constant by its record offset. A well-formed number can still
// be wrong: "0640" at the KV-8800T head width offset and "1536" at the 24 dpm one both fail as
// headWidth, since each model expects its own width there.
TEST(PrinterSpecRecord, NamesTheFieldThatIsWrong) {
  struct Case {
    const char* name;
    Model model;
    int offset;
    std::string text;
    const char* in;
  };
  const Case cases[] = {
      {"letter in a field", Model::Kv730Ne, 19, "1A0", "PRS field speed"},
      {"minus in an unsigned field", Model::Kv8800T, 176, "-440", "PRS field totalLines"},
      {"space padding", Model::Kv5200T, 22, " 70", "PRS field density"},
      {"KV-730Ne constant 10", Model::Kv730Ne, 112, "000", "PRS constant at record offset 112"},
      {"KV-730Ne constant 50", Model::Kv730Ne, 135, "00", "PRS constant at record offset 135"},
      {"head width of another model", Model::Kv8800T, 172, "0640", "PRS field headWidth"},
      {"24dpm constant-free offset", Model::Kv5200T24, 253, "1536", "PRS field headWidth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& model = model_info(c.model);
    kvprinter::SpecRecord spec;
    const auto error = kvprinter::decode_spec_record(bytes_of(spec_record(model, "PRS", {{c.offset, c.text}})), model,
                                                     100, spec);
    // A spoiled record must produce an error; ASSERT ends the case before the error is
    // dereferenced.
    ASSERT_TRUE(error);
    // The 100 passed in is the frame's STX position, so the record starts one byte later; the bad
    // speed text at record offset 19 is expected at 100 + 1 + 19 = 120.
    EXPECT_EQ(error->offset, 100u + 1 + static_cast<unsigned>(c.offset));  // from the frame's STX
    EXPECT_EQ(error->in, c.in);
  }
}

// Checks decode_line against hand-built wire bytes, then raster_line against the same bytes, so
// the decoder and the test's encoder agree on one worked example.
TEST(PrinterRaster, ReversesTheLineEncoding) {
  // Composed: dots 0 and 15 (bytes 0 and 1), and dot 639 (last byte).
  const auto& model = model_info(Model::Kv730Ne);
  // 80 bytes hold the 640 dots of the KV-730Ne head, eight per byte, most significant bit first,
  // so 0x80 in byte 0 is dot 0 and 0x01 in byte 79 is dot 639.
  std::vector<std::uint8_t> composed(80, 0);
  composed[0] = 0x80;
  composed[1] = 0x01;
  composed[79] = 0x01;
  // On the wire the last pair comes first, its bytes in order, bit-reversed.
  std::vector<std::uint8_t> sent(80, 0);
  sent[1] = 0x80;   // R(C[79])
  sent[78] = 0x01;  // R(C[0])
  sent[79] = 0x80;  // R(C[1])
  // Filled with 0xFF so that any byte decode_line leaves unwritten shows as a mismatch instead of
  // passing as zero.
  std::vector<std::uint8_t> decoded(80, 0xFF);
  // The input is the 80 data bytes only; the two leading zero bytes of a wire line are not part of
  // it.
  kvprinter::decode_line(sent, decoded);
  EXPECT_EQ(decoded, composed);
  // substr(2) drops the two zero bytes that raster_line puts first; margin 0 leaves the composed
  // bytes unshifted.
  EXPECT_EQ(Bytes(raster_line(model, composed, 0)).substr(2), Bytes(sent.begin(), sent.end()));
}

// A page of `rows` rows 24 dots wide with one dot per row on the diagonal,
// behind a left margin, with top-margin lines and the padding of the model.
// The rows leave room on the right, so the margin's shift loses no dot.
struct DiagonalPage {
  // Rows of diagonal dots, the left margin in dots, and the blank lines above the picture.
  int rows, margin, top;
  // Lines added so that the page's line count is a multiple of the model's lineMultiple; the outer
  // % gives 0 when it already is one. With a multiple of 8, rows 12 and top 3 make 15 lines and
  // get (8 - 7) % 8 = 1 padding line, while 16 lines get 0.
  int padding(const kvprinter::ModelInfo& model) const {
    const int lines = rows + top;
    return (model.lineMultiple - lines % model.lineMultiple) % model.lineMultiple;
  }
  int total(const kvprinter::ModelInfo& model) const { return rows + top + padding(model); }

  // Lines go out bottom first: the padding, then the rows from the last up to row 0, then the
  // top-margin lines. That order is why the printed picture reads upright, with the margin at the
  // top and the padding at the foot.
  Bytes job(const kvprinter::ModelInfo& model, int copies) const {
    const PageFields f = page_fields(model);
    Bytes lines = blank_lines(model, padding(model));
    for (int y = rows - 1; y >= 0; --y) {
      std::vector<std::uint8_t> row(3, 0);
      // Dot y of a 24-dot row lies in byte y / 8 at bit 0x80 >> (y % 8); row 10 sets 0x20 in byte
      // 1, and raster_line then shifts it right by the margin.
      row[static_cast<std::size_t>(y / 8)] = static_cast<std::uint8_t>(0x80 >> (y % 8));
      lines += raster_line(model, row, margin);
    }
    lines += blank_lines(model, top);
    // The spec record sets only head width, total lines and copies; totalLines uses the model's
    // field width, which is five digits on the 24 dpm variant.
    return frame(spec_record(model, "PRS",
                             {{f.width, digits(model.headWidthDots, 4)},
                              {f.totalLines, digits(total(model), f.totalLinesWidth)},
                              {f.copies, digits(copies, 4)}})) +
           raster_block(model, lines) + end_of_page(model, copies);
  }
};

TEST(PrinterRaster, PutsEveryDotOfEveryModelWhereThePageHadIt) {
  const DiagonalPage page{12, 13, 3};
  for (const auto& model : kvprinter::all_models()) {
    SCOPED_TRACE(model.name);
    TestPrinter printer(model.model);
    printer.run(page.job(model, 2));
    ASSERT_FALSE(printer.error) << printer.error->message();

    // One page yields one DTI record, and its line count includes the padding.
    const auto rasters = printer.records("DTI");
    ASSERT_EQ(rasters.size(), 1u);
    EXPECT_EQ(number_of(rasters[0], "lines"), page.total(model));
    // The record names its PNG relative to the printer's folder.
    const auto picture = read_picture(printer.dir.path() / text_of(rasters[0], "png"));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, model.headWidthDots);
    ASSERT_EQ(picture->height, page.total(model));
    // Upright: the top-margin lines first, the padding lines last.
    for (int y = 0; y < picture->height; ++y)
      for (int x = 0; x < picture->width; ++x) {
        const int row = y - page.top;
        // Example: y 5 is row 2, which is black only at x 15; margin and padding lines are white
        // throughout.
        const bool printed = row >= 0 && row < page.rows && x == page.margin + row;
        ASSERT_EQ(picture->black(x, y), printed) << "x " << x << " y " << y;
      }
    const auto ends = printer.records("EOP");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(number_of(ends[0], "copies"), 2);
    // The EOP record points at the same picture the DTI record wrote.
    EXPECT_EQ(text_of(ends[0], "png"), text_of(rasters[0], "png"));
  }
}

// The label is 100 dots wide (offset 8) with 5 lines announced (offset 176). The 26-byte row
// carries dot 0 in byte 0 and dot 200 as 0x80 in byte 25.
TEST(PrinterRaster, CropsToTheLabelAndCountsDotsBeyondIt) {
  const auto& model = model_info(Model::Kv730Ne);
  TestPrinter printer(model.model);
  // A 100-dot label with a dot at 0 and one at 200, beyond the label.
  std::vector<std::uint8_t> row(26, 0);
  row[0] = 0x80;
  row[25] = 0x80;
  printer.run(frame(spec_record(model, "PRS", {{8, "0100"}, {176, "0005"}})) +
              raster_block(model, raster_line(model, row, 0) + blank_lines(model, 4)) + end_of_page(model, 1));
  ASSERT_FALSE(printer.error) << printer.error->message();
  const auto raster = printer.records("DTI").at(0);
  // The dot at 200 lies past the label width, so it is counted rather than drawn, and the picture
  // is cropped to 100 columns.
  EXPECT_EQ(number_of(raster, "dotsOutsideLabel"), 1);
  const auto picture = read_picture(printer.dir.path() / text_of(raster, "png"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 100);
  EXPECT_TRUE(picture->black(0, 4));  // the first line sent is the bottom row
}

// Runs two one-page jobs with 1 and 3 copies, then an FES spec record and a bare CTS command, all
// on KV-8800T.
TEST(PrinterJob, LogsEveryRecordOfATwoPageJobWithItsFeed) {
  const auto& model = model_info(Model::Kv8800T);
  TestPrinter printer(model.model);
  const DiagonalPage page{5, 0, 0};
  printer.run(page.job(model, 1) + page.job(model, 3) + frame(spec_record(model, "FES")) +
              frame(Bytes(model.prefix) + "CTS"));
  ASSERT_FALSE(printer.error) << printer.error->message();

  std::vector<std::string> order;
  // Every log line carries its record type and the model name; the log ends with an "end" record
  // after the last command.
  for (const auto& line : log_lines(printer.dir.path())) {
    order.push_back(text_of(line, "record"));
    EXPECT_EQ(text_of(line, "model"), "KV-8800T");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"PRS", "DTI", "EOP", "PRS", "DTI", "EOP", "FES", "CTS", "end"}));
  const auto ends = printer.records("EOP");
  // Pictures are numbered per page across the stream, one file per page whatever its copies.
  EXPECT_EQ(text_of(ends[0], "png"), "label-0001.png");
  EXPECT_EQ(text_of(ends[1], "png"), "label-0002.png");
  EXPECT_EQ(number_of(ends[1], "copies"), 3);
  EXPECT_EQ(number_of(printer.records("end").at(0), "labels"), 2);
  // The stream as a whole leaves exactly one cut counted in the printer state.
  EXPECT_EQ(printer.printer.state.cutCount, 1);
}

// The session must carry partial frames across feed calls, so feeding one byte per call gives the
// same result as feeding the whole stream.
TEST(PrinterJob, ReadsTheSameStreamFedOneByteAtATime) {
  const auto& model = model_info(Model::Kv5200T24);
  const DiagonalPage page{9, 5, 1};
  const Bytes job = page.job(model, 1) + frame(spec_record(model, "FES"));
  TestPrinter printer(model.model);
  kvprinter::Session session(printer.printer, kvprinter::Channel::File);
  for (char byte : job) session.feed(bytes_of(Bytes(1, byte)));
  session.finish();
  ASSERT_FALSE(session.error()) << session.error()->message();
  // Four frames: the PRS, DTI and EOP of the page, then the closing FES.
  EXPECT_EQ(session.frames(), 4);
  EXPECT_EQ(session.labels(), 1);
}

TEST(PrinterJob, ReportsMalformedStreamsWithOffsetAndRecord) {
  const auto& model = model_info(Model::Kv730Ne);
  // KV-730Ne spec records are 180 bytes, so the framed PRS takes 182 bytes and announces 5 lines
  // at offset 176.
  const Bytes prs = frame(spec_record(model, "PRS", {{176, "0005"}}));  // 182 bytes
  const Bytes lines = blank_lines(model, 5);
  const Bytes good = prs + raster_block(model, lines) + end_of_page(model, 1);
  struct Case {
    const char* name;
    Bytes stream;
    std::size_t offset;
    const char* in;
    const char* expected;  // part of what was expected
  };
  const Case cases[] = {
      {"no STX", "x" + good, 0, "frame", "STX"},
      {"no ETX after a record", prs.substr(0, 181) + "0" + prs, 181, "PRS record", "ETX"},
      {"short record", STX + spec_record(model, "PRS").substr(0, 179) + ETX, 180, "PRS record", "180-byte"},
      {"another model", frame(spec_record(model_info(Model::Kv8800T), "PRS")), 1, "PRS record header", "\"73200\""},
      {"unknown command", frame(Bytes(model.prefix) + "XYZ"), 6, "record header", "command"},
      {"garbage header", STX + Bytes("7x200p1x") + ETX, 1, "frame header", "4-digit request length"},
      {"truncated raster line", prs + raster_block(model, lines).substr(0, 13 + 82 * 2 + 40), 182 + 13 + 164 + 40,
       "DTI line 3", "82-byte raster line"},
      {"raster line without lead zeros", prs + raster_block(model, Bytes("\x01") + lines.substr(1)), 182 + 13,
       "DTI line 1", "0x00 0x00"},
      {"raster header not zero", prs + frame(Bytes(model.prefix) + "DTI" + "0000" + lines), 182 + 9, "DTI header",
       "four 0x00"},
      {"line count other than announced", prs + raster_block(model, blank_lines(model, 4)) + end_of_page(model, 1),
       182, "DTI record", "5 raster lines"},
      {"image without a page", raster_block(model, lines), 0, "DTI record", "PRS"},
      {"page never ended", prs + raster_block(model, lines), 182 + 13 + 410 + 1, "end of the job", "EOP"},
      {"copies not digits", prs + raster_block(model, lines) + frame(Bytes(model.prefix) + "EOP00x1"),
       182 + 424 + 9, "EOP field copies", "4 zero-padded"},
      {"stream cut in a header", good + STX + "732", good.size() + 4, "frame header", "record header"},
      {"more lines than a page can have", prs + raster_block(model, blank_lines(model, 65536)),
       182 + 13 + 65535 * 82, "DTI line 65536", "at most 65535 lines"},
  };
  // Each malformed stream must stop with one error, also logged as a single "error" record
  // carrying the same offset and message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPrinter printer(model.model);
    printer.run(c.stream);
    ASSERT_TRUE(printer.error);
    EXPECT_EQ(printer.error->offset, c.offset) << printer.error->message();
    EXPECT_EQ(printer.error->in, c.in);
    // expected is matched as a substring of the error's text.
    EXPECT_NE(printer.error->expected.find(c.expected), std::string::npos) << printer.error->expected;
    const auto errors = printer.records("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(number_of(errors[0], "offset"), static_cast<long long>(c.offset));
    EXPECT_EQ(text_of(errors[0], "message"), printer.error->message());
  }
}

}  // namespace

namespace {

// Each byte of a KV-730Ne job followed by two requests is replaced in turn by ETX and by '-'.
// Decoding may fail, but any reported offset must stay within the changed stream.
TEST(PrinterJob, SurvivesEveryByteOfAJobChanged) {
  const auto& model = kvprinter::model_info(kvprinter::Model::Kv730Ne);
  const DiagonalPage page{5, 3, 0};
  // request_frame puts a four-digit length after STX, unlike frame.
  const Bytes job = page.job(model, 1) + request_frame(request(model, "CPS", "1+")) +
                    request_frame(request(model, "HCS", "000106400020"));
  TestPrinter printer(model.model);
  // Image bytes after the first line are only dots; every other byte counts.
  const std::size_t image = 182 + 13 + model.rasterLineSize();
  const std::size_t imageEnd = 182 + 13 + 5 * model.rasterLineSize();
  for (std::size_t at = 0; at < job.size(); at = at + 1 == image ? imageEnd : at + 1) {
    for (const char value : {'\x03', '-'}) {
      Bytes changed = job;
      changed[at] = value;
      // A new session per changed stream, each on the same printer object.
      kvprinter::Session session(printer.printer, kvprinter::Channel::File);
      session.feed(bytes_of(changed));
      session.finish();
      if (session.error()) {
        EXPECT_LE(session.error()->offset, changed.size()) << "byte " << at;
      }
    }
  }
}

}  // namespace
