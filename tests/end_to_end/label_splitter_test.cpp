// The language monitor's cut of a print job into labels, however the
// spooler's writes divide the bytes.
#include <gtest/gtest.h>

#include "label_splitter.h"
#include "printer_test_support.h"

namespace {

using kvtest::Bytes;

// Builds one label as the printer's framing carries it: a framed PRS spec record whose field 27 is
// "1" when peel is set and "0" otherwise, then a raster block of three blank lines and one line of
// zeros, then an end-of-page record. The splitter is expected to report the same peel flag for the
// label.
Bytes Label(const kvprinter::ModelInfo& model, bool peel) {
  const Bytes lines = kvtest::blank_lines(model, 3) + Bytes(model.rasterLineSize(), '\0');
  Bytes image = kvtest::raster_block(model, lines);
  image[13 + 5] = '\x03';  // an ETX inside a raster line is image data
  return kvtest::frame(kvtest::spec_record(model, "PRS", {{27, peel ? "1" : "0"}})) + image +
         kvtest::end_of_page(model, 1);
}

// One cut as the splitter yields it; label is false for bytes handed on as they are, such as a
// request, the cut command or pass-through data.
struct Piece {
  Bytes bytes;
  bool label, peel;
};

// Feeds the job in writes of `step` bytes and drains every finished piece after each write, so a
// piece comes out as soon as its last byte arrives. For a job of 20 bytes and step 7 the writes
// are 7, 7 and 6 bytes, since substr stops at the end. Whatever the splitter still holds after the
// last write is returned in `rest`.
std::vector<Piece> Split(const Bytes& job, size_t step, Bytes& rest) {
  langmon::LabelSplitter splitter;
  std::vector<Piece> pieces;
  for (size_t at = 0; at < job.size(); at += step) {
    const Bytes part = job.substr(at, step);
    splitter.feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    while (auto piece = splitter.next()) pieces.push_back({piece->bytes, piece->label, piece->peel});
  }
  rest = splitter.rest();
  return pieces;
}

TEST(LabelSplitter, CutsLabelsAndRecordsWhateverTheWrites) {
  const auto& model = kvprinter::model_info(kvprinter::Model::Kv730Ne);
  const Bytes first = Label(model, false), second = Label(model, true);
  // The cut and the status request are framed commands of their own, expected as separate
  // non-label pieces between the labels.
  const Bytes cut = kvtest::frame(Bytes(model.prefix) + "CTS");
  const Bytes request = kvtest::request_frame(Bytes(model.prefix) + "STS");
  struct Case {
    const char* name;
    Bytes job;
    std::vector<Piece> pieces;
    Bytes rest;
  };
  // A second label broken off after 300 bytes never completes, so it stays in rest and only the
  // first label is cut. A job that does not open with the printer's framing, or whose header
  // announces more than any label holds, is passed on rather than held back.
  const Case cases[] = {
      {"labels, a request and the cut", first + request + second + cut,
       {{first, true, false}, {request, false, false}, {second, true, true}, {cut, false, false}}, ""},
      {"not the printer's framing", "%!PS-Adobe" + first, {{"%!PS-Adobe" + first, false, false}}, ""},
      {"a label cut short", first + second.substr(0, 300), {{first, true, false}}, second.substr(0, 300)},
      {"a program larger than any", Bytes("\x02" "73200IDS\x7F\xFF\xFF\xFF", 13) + "KV",
       {{Bytes("\x02" "73200IDS\x7F\xFF\xFF\xFF", 13) + "KV", false, false}}, ""},
  };
  for (const Case& c : cases) {
    // One byte at a time, seven at a time, and the whole job in a single write, so every cut must
    // survive any split of the bytes.
    for (size_t step : {size_t{1}, size_t{7}, c.job.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", writes of " + std::to_string(step));
      Bytes rest;
      std::vector<Piece> pieces = Split(c.job, step, rest);
      // Pass-through may come in several writes; together they are the job.
      if (!c.pieces.empty() && !c.pieces[0].label && c.pieces.size() == 1) {
        Bytes all;
        for (const Piece& piece : pieces) all += piece.bytes;
        EXPECT_EQ(all + rest, c.job);
        continue;
      }
      // ASSERT rather than EXPECT, so that the loop below never indexes past either vector.
      ASSERT_EQ(pieces.size(), c.pieces.size());
      for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes, c.pieces[i].bytes) << i;
        EXPECT_EQ(pieces[i].label, c.pieces[i].label) << i;
        EXPECT_EQ(pieces[i].peel, c.pieces[i].peel) << i;
      }
      EXPECT_EQ(rest, c.rest);
    }
  }
}

}  // namespace
