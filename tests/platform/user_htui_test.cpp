// The colour-adjustment dialog of htui.dll, loaded by name and called as a
// driver calls it; a person edits the fields, then OK or Cancel.
#include <htui.h>

#include <cstring>
#include <future>

#include "platform/text.h"
#include "user_fixture.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

constexpr int kIlluminant = 1001, kRedGamma = 1002, kGreenGamma = 1003, kBlueGamma = 1004, kBlack = 1005,
              kWhite = 1006, kContrast = 1007, kBrightness = 1008, kColorfulness = 1009, kTint = 1010,
              kContrastSpin = 1011, kNegative = 1015, kDefaults = 1017;
constexpr char16_t kCaption[] = u"KV-730Ne - 色の調整";

constexpr COLORADJUSTMENT kGiven = {sizeof(COLORADJUSTMENT), 0, 2, 10000, 12000, 20000, 100, 9000, 10, -10, 5, 0};

class ColorAdjustmentTest : public WindowTest {
 protected:
  // Opens the dialog on a thread of its own; Finish() gives its answer.
  HWND Open(COLORADJUSTMENT& adjustment, BOOL monochrome = FALSE, BOOL permission = TRUE) {
    OnUiThread([this, &adjustment, monochrome, permission] {
      HMODULE library = LoadLibraryW(u"htui.dll");
      auto function = reinterpret_cast<PFNHTUICOLORADJUSTMENTW>(
          reinterpret_cast<void*>(GetProcAddress(library, "HTUI_ColorAdjustmentW")));
      WCHAR title[] = u"KV-730Ne";
      answer.set_value(function ? function(title, nullptr, nullptr, &adjustment, monochrome, permission) : -99);
    });
    dialog = WaitFor(kCaption);
    return dialog;
  }
  LONG Finish() {
    LONG result = answer.get_future().get();
    ui.join();
    return result;
  }
  HWND Control(int id) { return automation::FindControl(dialog, id); }
  void Retype(int id, const std::u16string& text) {
    SendMessageW(Control(id), EM_SETSEL, 0, -1);
    ASSERT_TRUE(automation::Type(Control(id), text));
    Idle();
  }
  void Press(int id) {
    ASSERT_TRUE(automation::Click(Control(id)));
    Idle();
  }
  std::promise<LONG> answer;
  HWND dialog = nullptr;
};

// The values handed in are shown; what a person types reaches the structure
// on OK, clamped to each field's range; text that is no number keeps the
// value; Cancel leaves the structure as it was.
TEST_F(ColorAdjustmentTest, EditsReachTheStructureOnOkClampedAndCancelKeepsIt) {
  struct Edit {
    int id;
    std::u16string text;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    int button;
    LONG result;
    COLORADJUSTMENT expected;
  };
  const Case cases[] = {
      {"unchanged", {}, IDOK, 1, kGiven},
      {"typed within range",
       {{kRedGamma, u"2.5"}, {kGreenGamma, u"0.75"}, {kBlack, u"400"}, {kWhite, u"6500"}, {kContrast, u"50"},
        {kBrightness, u"-20"}, {kColorfulness, u"-100"}, {kTint, u"100"}},
       IDOK, 1, {sizeof(COLORADJUSTMENT), 0, 2, 25000, 7500, 20000, 400, 6500, 50, -20, -100, 100}},
      {"typed out of range",
       {{kRedGamma, u"9"}, {kGreenGamma, u"0.1"}, {kBlueGamma, u"abc"}, {kBlack, u"5000"}, {kWhite, u"100"},
        {kContrast, u"250"}, {kBrightness, u"-"}, {kTint, u"-300"}},
       IDOK, 1, {sizeof(COLORADJUSTMENT), 0, 2, 65000, 2500, 20000, 4000, 6000, 100, -10, 5, -100}},
      {"cancelled", {{kRedGamma, u"3"}, {kContrast, u"70"}}, IDCANCEL, 0, kGiven},
      {"defaults", {{kContrast, u"70"}}, kDefaults, 1,
       {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    answer = {};
    COLORADJUSTMENT adjustment = kGiven;
    Open(adjustment);
    EXPECT_EQ(automation::Text(Control(kGreenGamma)), u"1.20");
    EXPECT_EQ(automation::Text(Control(kBrightness)), u"-10");
    for (const Edit& edit : test.edits) Retype(edit.id, edit.text);
    Press(test.button);
    if (test.button == kDefaults) {
      EXPECT_EQ(automation::Text(Control(kRedGamma)), u"1.00");
      Press(IDOK);
    }
    EXPECT_EQ(Finish(), test.result);
    EXPECT_EQ(std::memcmp(&adjustment, &test.expected, sizeof adjustment), 0)
        << adjustment.caRedGamma << " " << adjustment.caGreenGamma << " " << adjustment.caBlueGamma << " "
        << adjustment.caReferenceBlack << " " << adjustment.caReferenceWhite << " " << adjustment.caContrast << " "
        << adjustment.caBrightness << " " << adjustment.caColorfulness << " " << adjustment.caRedGreenTint;
  }
}

// The illuminant, the negative flag and the up-down arrows, as a person
// uses them; a picture of the dialog.
TEST_F(ColorAdjustmentTest, IlluminantFlagsAndArrows) {
  COLORADJUSTMENT adjustment = kGiven;
  Open(adjustment);
  EXPECT_TRUE(automation::DrawToPng(dialog, std::string(KV_TEST_OUTPUT) + "/color_adjustment.png"));
  ASSERT_TRUE(automation::SelectItem(Control(kIlluminant), 6));
  Press(kNegative);
  ASSERT_TRUE(automation::PressArrow(Control(kContrastSpin), true));
  Idle();
  Press(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(adjustment.caIlluminantIndex, 6);
  EXPECT_EQ(adjustment.caFlags, CA_NEGATIVE);
  EXPECT_EQ(adjustment.caContrast, 11);
}

// Monochrome output leaves out the colour fields; without permission
// nothing can be edited and OK changes nothing; a structure of another size
// is an error and shows nothing.
TEST_F(ColorAdjustmentTest, MonochromePermissionAndBadStructure) {
  COLORADJUSTMENT adjustment = kGiven;
  Open(adjustment, TRUE, TRUE);
  EXPECT_FALSE(automation::Type(Control(kColorfulness), u"1"));
  EXPECT_FALSE(automation::Type(Control(kTint), u"1"));
  EXPECT_TRUE(automation::Inspect(Control(kContrast))->enabled);
  Press(IDOK);
  EXPECT_EQ(Finish(), 1);

  answer = {};
  adjustment.caContrast = 500;  // out of range as handed in
  Open(adjustment, FALSE, FALSE);
  EXPECT_EQ(automation::Text(Control(kContrast)), u"100");
  for (int id : {kIlluminant, kRedGamma, kBlack, kContrast, kTint, kNegative, kDefaults})
    EXPECT_FALSE(automation::Inspect(Control(id))->enabled) << id;
  Press(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(adjustment.caContrast, 500);

  adjustment.caSize = sizeof adjustment - 2;
  HMODULE library = LoadLibraryW(u"htui.dll");
  auto function = reinterpret_cast<PFNHTUICOLORADJUSTMENTW>(
      reinterpret_cast<void*>(GetProcAddress(library, "HTUI_ColorAdjustmentW")));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function(nullptr, nullptr, nullptr, &adjustment, FALSE, TRUE), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(function(nullptr, nullptr, nullptr, nullptr, FALSE, TRUE), -1);
  FreeLibrary(library);
}

}  // namespace
