// Maintenance exchanges over the whole road, for every model: request bytes
// as the printer receives them, reply fields as the utility shows them, and
// the printer that rejects, stays silent, refuses or stalls.
#include "road_fixture.h"

#include "commands.h"
#include "device_channel.h"
#include "messages.h"
#include "program_install.h"

namespace {

using namespace kv::maintenance;
using road::LivePrinter;

// One model's printer, live, and the printer "KV" reaching it.
class EveryModel : public road::RoadTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    model = GetParam();
    printer = std::make_unique<LivePrinter>(model);
    ASSERT_TRUE(printer->opened);
    AddPrinter(model, printer->DataPort(), printer->StatusPort());
  }
  int model = 0;
  std::unique_ptr<LivePrinter> printer;
};

TEST_P(EveryModel, Status) {
  StatusDisplay status;
  EXPECT_EQ(QueryStatus(road::kPrinterName, model, status), 0u);
  EXPECT_EQ(StoredReply().size(), ReplyLength(Command::STS, model));
  EXPECT_EQ(status.controllerVersion, u"Ver. 2.10");
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::Range(0, 4));

}  // namespace
