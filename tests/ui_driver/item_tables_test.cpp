// The option-item tables of a sheet: capacities, counted additions, the
// build error that refuses everything after it, and the texts of its box.
#include "sheets/item_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kv::ui;

class ItemTablesTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseTables(tables_); }
  std::u16string ErrorText() {
    WCHAR text[128];
    BuildErrorText(tables_, text);
    return text;
  }
  ItemTables tables_{};
};

// Items fit one per dialog page; texts given by number take no slot, other
// texts need slots this product never gives them.
TEST_F(ItemTablesTest, OverflowSetsTheErrorAndCountsEveryAddition) {
  ASSERT_TRUE(AllocateTables(tables_, 2));
  AddPlaceholderItem(tables_, 0);
  AddPlaceholderItem(tables_, 1);
  EXPECT_EQ(tables_.error, kBuildOk);
  const auto* items = reinterpret_cast<const OPTITEM*>(tables_.table[kItems].base);
  EXPECT_EQ(items[1].UserItemID, 101);
  EXPECT_EQ(items[1].pName, MAKEINTRESOURCEW(64734));
  EXPECT_EQ(tables_.table[kTexts].attempts, 0) << "a string number takes no slot";

  EXPECT_EQ(AddItem(tables_), nullptr);
  EXPECT_EQ(tables_.error, kItemTableFull);
  EXPECT_EQ(AddText(tables_, u"Etikett"), nullptr) << "refused after the error";
  EXPECT_EQ(AddItem(tables_), nullptr);
  EXPECT_EQ(tables_.table[kItems].attempts, 4);
  EXPECT_EQ(tables_.table[kTexts].attempts, 1);
  EXPECT_EQ(ErrorText(), u"ItemTable OverFlow!!\n( 4 )");
}

TEST_F(ItemTablesTest, EachErrorHasItsText) {
  ASSERT_TRUE(AllocateTables(tables_, 1));
  struct Case {
    LONG error;
    int attempts;  // of the table the error names
    std::u16string text;
  } cases[] = {{kTypeTableFull, 2, u"TypeTable OverFlow!!\n( 2 )"},
               {kTextTableFull, 1, u"TextTable OverFlow!!\n( 1 )"},
               {kPushButtonTableFull, 3, u"ExtPushButtonTable OverFlow!!\n( 3 )"},
               {kParamsOutstanding, 0, u"NotEqual AddParam!!\n"},
               {kItemNotFound, 0, u"Invalid Parameter!!\n"},
               {42, 0, u"Internal Error!!\n( 42 )"}};
  for (const Case& c : cases) {
    tables_.error = c.error;
    if (c.error <= kPushButtonTableFull) tables_.table[c.error - 1].attempts = c.attempts;
    EXPECT_EQ(ErrorText(), c.text);
  }
}

// An item added while parameters are outstanding is refused; string
// numbers still pass, as they take no slot.
TEST_F(ItemTablesTest, TextsAndOutstandingParameters) {
  ASSERT_TRUE(AllocateTables(tables_, 1));
  tables_.outstandingParams = 1;
  EXPECT_EQ(AddItem(tables_), nullptr);
  EXPECT_EQ(tables_.error, kParamsOutstanding);
  EXPECT_EQ(AddText(tables_, MAKEINTRESOURCEW(7)), MAKEINTRESOURCEW(7)) << "numbers pass even now";
}

}  // namespace
