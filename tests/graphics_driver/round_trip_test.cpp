// A known pattern drawn onto the page comes back, dot for dot, from the
// raster lines of the image block, for every model and orientation.
#include "driver_fixture.h"
#include "raster_reference.h"

namespace driver_test {
namespace {

using namespace raster_reference;

struct Orientation {
  const char* name;
  LONG orientation, landscapeRotation;
  int degrees;
};

constexpr Orientation kOrientations[] = {
    {"portrait", DMORIENT_PORTRAIT, 0, 0},
    {"landscape 90", DMORIENT_LANDSCAPE, 0, 90},
    {"landscape 270", DMORIENT_LANDSCAPE, 1, 270},
};

TEST_F(DriverTest, DrawnPatternsComeBackFromTheRasterLines) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    for (const Orientation& o : kOrientations) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", " << o.name);
      // 60 x 40 mm with uneven margins, so that rows start at odd bits.
      kv::SettingsImage image = Configure(model, [&](kv::SettingsImage& settings) {
        // Selecting the custom label id is what makes the width, length and margins below take
        // effect; the same id is passed to PageLineCount further down, so the two must change
        // together.
        settings.devmode.labelId = kv::kCustomLabelId;
        kv::LabelRecord& label = settings.devmode.customLabel;
        label.width = 600;
        label.length = 400;
        // The left margin of 13 is fed to LabelDots again below to place each row, so a change
        // here has to be made there as well.
        label.marginLeft = 13;
        label.marginTop = 21;
        label.marginRight = 7;
        label.marginBottom = 11;
        settings.devmode.orientation = o.orientation;
        settings.devmode.landscapeRotation = o.landscapeRotation;
      });
      Context context(*this);
      ASSERT_TRUE(context.Enable(model));
      ULONG width = context.GdiInfo().ulHorzRes, height = context.GdiInfo().ulVertRes;
      Bitmap page(width, height);
      // The seed is derived from the model and the rotation, e.g. model 2 at 270 degrees gives 2 *
      // 7 + 270 = 284, so each combination draws its own pattern and a failure can be reproduced.
      page.Randomize(model * 7 + o.degrees);
      context.StartDoc();
      context.StartPage();
      context.Draw(page.bits, width, height);
      context.SendPage();
      context.EndDoc();

      std::vector<Record> records = context.JobRecords();
      // Exactly four records are expected, so index 1 is the image block whose raster lines hold
      // the page.
      ASSERT_EQ(Commands(records), "PRS DTI EOP FES");
      const Record& block = records[1];
      ULONG headBytes = static_cast<ULONG>(kv::HeadWidthDots(image)) / 8;
      kv::PageLines lines = kv::PageLineCount(image, kv::kCustomLabelId);
      std::vector<Dots> rows = ExpectedRows(page, o.degrees);
      // The block holds padding lines first, then one line per expected row, then the top-margin
      // lines; this is why row r is read at lines.padding + r.
      ASSERT_EQ(block.lines.size(), lines.padding + rows.size() + lines.topMargin);
      ULONG leftDots = static_cast<ULONG>(kv::LabelDots(image, 13));
      // When the page is turned, a printed row runs along the height of the drawn page.
      ULONG fullWidth = o.degrees == 0 ? width : height;
      // The visible row is capped at the head width and rounded up to whole bytes, e.g. a full
      // width of 473 dots under a 512-dot head gives (473 + 7) / 8 * 8 = 480 bits.
      ULONG rowBits = (std::min<ULONG>(fullWidth, headBytes * 8) + 7) / 8 * 8;
      for (size_t r = 0; r < rows.size(); ++r) {
        // ASSERT stops at the first row that differs, so one misplaced shift reports one row and
        // not hundreds.
        ASSERT_EQ(DecodeLine(block.lines[lines.padding + r].data(), headBytes),
                  PlaceRow(rows[r], rowBits, leftDots, headBytes))
            << "row line " << r;
      }
    }
  }
}

}  // namespace
}  // namespace driver_test
