// The status channel under load: two processes, 100,000 requests and
// replies, none lost or doubled.
#include "status_exchange.h"

namespace status_test {
namespace {

class StatusExchangeTest : public StoreTest {};

TEST_F(StatusExchangeTest, HundredThousandRepliesArriveOnceEachInOrder) {
  EXPECT_EQ(ExchangeRequests(kPort, 100000), 0);
}

}  // namespace
}  // namespace status_test
