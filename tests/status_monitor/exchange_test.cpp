// The status channel under load: two processes, 100,000 requests and
// replies, none lost or doubled.
#include <string>

#include "status_exchange.h"

namespace status_test {
namespace {

class StatusExchangeTest : public StoreTest {};

TEST(StatusObjectNames, CarryThePortAndAreCutToTheirBuffer) {
  WCHAR name[STATUS_OBJECT_NAME_UNITS];
  FormatStatusObjectName(name, STATUS_MEMORY_NAME, u"IP_10.0.0.1");
  EXPECT_EQ(std::u16string(name), u"Global\\$QDSMEMORY$IP_10.0.0.1");
  FormatStatusObjectName(name, STATUS_INSTANCE_MUTEX_NAME, u"");
  EXPECT_EQ(std::u16string(name), u"Global\\$QDSUIMUTEX$");
  std::u16string longPort(400, u'p');
  FormatStatusObjectName(name, STATUS_REPLY_EVENT_NAME, longPort.c_str());
  std::u16string cut(name);
  EXPECT_EQ(cut.size(), static_cast<size_t>(STATUS_OBJECT_NAME_UNITS - 1));
  EXPECT_EQ(cut.substr(0, 18), u"Global\\$QDSEVENTA$");
}

// A port name with path characters still names a channel of its own.
TEST_F(StatusExchangeTest, HostilePortNamesStillOpenAChannel) {
  StatusChannel channel;
  ASSERT_TRUE(OpenStatusChannel(channel, u"../../etc/passwd"));
  Peer peer(u"../../etc/passwd");
  ASSERT_TRUE(peer.Ready());
  CloseStatusChannel(channel);
}

TEST_F(StatusExchangeTest, HundredThousandRepliesArriveOnceEachInOrder) {
  EXPECT_EQ(ExchangeRequests(kPort, 100000), 0);
}

}  // namespace
}  // namespace status_test
