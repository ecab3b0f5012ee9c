// The port-name rules both port libraries apply.
#include <gtest/gtest.h>

#include <string>

#include "port_name.h"

namespace {

TEST(PortName, RefusesEveryNoncharacterAndBrokenText) {
  struct Case {
    std::u16string name;
    bool valid;
  };
  const Case cases[] = {
      {u"IP_10.0.0.1", true},
      {u"\U00020BB7野家", true},           // a pair of the second plane
      {u"a\U0001FFFDb", true},             // the last character before a plane's noncharacters
      {u"a\uFDD0b", false},
      {u"a\uFDEFb", false},
      {u"a\uFFFEb", false},
      {u"a\uFFFFb", false},
      {u"a\U0001FFFEb", false},
      {u"a\U0001FFFFb", false},
      {u"a\U0002FFFEb", false},
      {u"a\U0010FFFEb", false},
      {u"a\U0010FFFF", false},
      {std::u16string{u'a', char16_t(0xD800)}, false},          // half a pair at the end
      {std::u16string{u'a', char16_t(0xDC00), u'b'}, false},    // a second half alone
      {u"a/b", false},
      {u"", false},
      {std::u16string(63, u'n'), true},
      {std::u16string(64, u'n'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidPortName(c.name.c_str()) != FALSE, c.valid) << testing::PrintToString(c.name);
  }
}

}  // namespace
