// The labels file of a printer: what is stored comes back; a file that is
// not a labels file of the model, or holds a label the page could not have
// made, is refused whole with a message.
#include "app_labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/catalogue.h"

namespace {

using kv::app::UserLabels;

// Starts from the model's built-in label attributes and overwrites only the name, width and
// length, so every other field is what the model itself would give. The copy takes the name's
// length plus one, which brings the terminator along; the name must fit in label.name.
kv::LabelRecord Label(int model, const char16_t* name, LONG width, LONG length) {
  kv::LabelRecord label = kv::BuiltInLabelAttributes(kv::kModels[model]);
  std::char_traits<char16_t>::copy(label.name, name, std::char_traits<char16_t>::length(name) + 1);
  label.width = width;
  label.length = length;
  return label;
}

// Each test gets its own folder and a labels file inside it, named after the random seed and the
// test's name so that two tests never share a file; TearDown removes the folder and everything in
// it.
class LabelsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kv-labels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "printer_labels").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string path_;
};

// The stored labels come back byte for byte, including the zeroed slots left empty. No ".new" file
// is left beside the labels file after saving.
TEST_F(LabelsFile, KeepsTheLabelsAndReplacesTheFileWhole) {
  UserLabels labels = {};
  labels.slots[0] = Label(kv::kModelKV5200T, u"Boxes", 500, 300);
  labels.slots[7] = Label(kv::kModelKV5200T, u"箱ラベル", 1000, 1500);
  std::string error;
  ASSERT_TRUE(kv::app::SaveUserLabels(path_, kv::kModelKV5200T, labels, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
  UserLabels loaded;
  ASSERT_TRUE(kv::app::LoadUserLabels(path_, kv::kModelKV5200T, loaded, error)) << error;
  EXPECT_EQ(std::memcmp(&loaded, &labels, sizeof labels), 0);
  // Slot 7, at 1000 by 1500, is expected to answer to "user8" at 100.0x150.0mm. A size off by one
  // millimetre matches no slot and gives -1.
  EXPECT_EQ(kv::app::SlotOfMedia(loaded, "oe_kv-user8_100.0x150.0mm"), 7);
  EXPECT_EQ(kv::app::SlotOfMedia(loaded, "oe_kv-user8_100.0x151.0mm"), -1);

  // No file yet: no labels, no complaint.
  std::filesystem::remove(path_);
  // A missing file loads as success and leaves every slot empty, so FreeSlot finds slot 0 free.
  ASSERT_TRUE(kv::app::LoadUserLabels(path_, kv::kModelKV5200T, loaded, error));
  EXPECT_EQ(kv::app::FreeSlot(loaded), 0);
}

// Each variant differs from the good labels in one way only: a repeated name, a width too large,
// an issue mode the model lacks, a name with no terminator, or labels saved for another model.
// Each must be refused with its own message.
TEST_F(LabelsFile, RefusesFilesThePageCouldNotHaveWritten) {
  UserLabels good = {};
  good.slots[2] = Label(kv::kModelKV730Ne, u"Good", 500, 300);
  UserLabels twins = good;
  twins.slots[3] = twins.slots[2];
  UserLabels wide = good;
  wide.slots[2].width = 1280;  // beyond the KV-730Ne's head
  UserLabels cutting = good;
  cutting.slots[2].issueMode = 3;  // the KV-730Ne has no cutter
  UserLabels unterminated = good;
  for (WCHAR& c : unterminated.slots[2].name) c = u'x';
  const struct {
    const UserLabels* labels;
    int savedModel, loadedModel;
    const char* why;
  } kCases[] = {
      {&twins, kv::kModelKV730Ne, kv::kModelKV730Ne, "a label of that name"},
      {&wide, kv::kModelKV730Ne, kv::kModelKV730Ne, "The width must be from"},
      {&cutting, kv::kModelKV730Ne, kv::kModelKV730Ne, "no such issue mode"},
      {&unterminated, kv::kModelKV730Ne, kv::kModelKV730Ne, "longer than 33"},
      {&good, kv::kModelKV8800T, kv::kModelKV730Ne, "another model"},
  };
  for (const auto& c : kCases) {
    std::string error;
    ASSERT_TRUE(kv::app::SaveUserLabels(path_, c.savedModel, *c.labels, error)) << error;
    UserLabels loaded;
    // Slot 0 is filled before loading, so a free slot 0 afterwards shows that a refused load
    // empties the labels rather than leaving old or partial contents.
    loaded.slots[0] = good.slots[2];
    EXPECT_FALSE(kv::app::LoadUserLabels(path_, c.loadedModel, loaded, error)) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(kv::app::FreeSlot(loaded), 0) << "nothing of a damaged file is kept";
  }
  // Cut short, or longer than a labels file.
  for (const size_t size : {size_t{20}, sizeof(kv::app::UserLabelsFile) + 1}) {
    std::string error;
    ASSERT_TRUE(kv::app::SaveUserLabels(path_, kv::kModelKV730Ne, good, error));
    std::filesystem::resize_file(path_, size);
    UserLabels loaded;
    EXPECT_FALSE(kv::app::LoadUserLabels(path_, kv::kModelKV730Ne, loaded, error));
    EXPECT_NE(error.find("is not a labels file"), std::string::npos) << error;
  }
}

}  // namespace
