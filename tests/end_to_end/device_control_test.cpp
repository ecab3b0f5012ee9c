// Every request of the maintenance command set, built by the maintenance
// library and sent over the network to the printer stand-in of every model
// as the device channel frames it
// (STX, the record's length in 4 digits, the record, ETX): each reply comes
// back framed the same way, its length in the frame the one the library
// reads for the command and model, with its header and a result character
// the library judges a success; the requests the library reads no reply to
// get none. (The printer stand-in's own tests check the reply fields.)
#include "commands.h"
#include "e2e_fixture.h"
#include "program_install.h"

namespace {

using kv::maintenance::Command;
using kv::maintenance::Request;
using kvtest::Bytes;
using kvtest::ServingPrinter;

// The label page's feed request: the model's default custom label.
Request Feed(int model) {
  kv::SettingsImage image{};
  kv::BuildDefaultSettings(image, nullptr, nullptr);
  image.device.modelIndex = model;
  return kv::maintenance::FeedRequest(image, kv::kCustomLabelId, -2, 5);
}

struct Case {
  Command command;
  Request (*build)(int model);  // the maintenance library's request
  int resultAt;                 // offset of the result character, -1 none
  const char* success;          // the result character(s) of success
};

using namespace kv::maintenance;

// The order matters where the printer keeps state: the motor runs inside
// the motor test, the program arrives in program-install mode.
const Case kCases[] = {
    {Command::STS, [](int m) { return SimpleRequest(Command::STS, m); }, -1, ""},  // below
    {Command::CDS, [](int m) { return CardTestRequest(m, '0'); }, 40, "0"},
    {Command::LRS, DistanceReadRequest, 31, "0"},
    {Command::LRS, [](int m) { return WarningDistanceRequest(m, 45); }, 31, "0"},
    {Command::HCS, HeadCheckRequest, 11, "0"},
    {Command::RBS, RibbonRequest, 11, "0"},
    {Command::CPS, [](int m) { return CutterRequest(m, kCutterRead, '0'); }, 11, "0"},
    {Command::CPS, [](int m) { return CutterRequest(m, kCutterMove, kTowardsBack); }, 11, "0"},
    {Command::PTS, [](int m) { return TestPrintRequest(m, {}); }, -1, ""},
    {Command::MIS, [](int m) { return SimpleRequest(Command::MIS, m); }, 8, "0"},
    {Command::MTS, [](int m) { return MotorRequest(m, 0, true); }, 8, "0"},
    {Command::MTS, [](int m) { return MotorRequest(m, 0, false); }, 8, "0"},
    {Command::MES, [](int m) { return SimpleRequest(Command::MES, m); }, 8, "0"},
    {Command::LES, [](int m) { return SimpleRequest(Command::LES, m); }, -1, ""},
    {Command::BZS, [](int m) { return SimpleRequest(Command::BZS, m); }, -1, ""},
    {Command::RTS, [](int m) { return SimpleRequest(Command::RTS, m); }, -1, ""},
    {Command::CMS, [](int m) { return SimpleRequest(Command::CMS, m); }, 8, "0"},
    {Command::INS, [](int m) { return SimpleRequest(Command::INS, m); }, 8, "000"},
    {Command::IDS, nullptr, -1, ""},  // the program frame (below)
    {Command::INE, [](int m) { return SimpleRequest(Command::INE, m); }, -1, ""},
    {Command::IP, [](int m) { return SimpleRequest(Command::IP, m); }, -1, ""},
    {Command::US, [](int m) { return SimpleRequest(Command::US, m); }, -1, ""},
    {Command::FES, Feed, -1, ""},
};

// A printer program of the model in its frame, as the installation sends
// it: 4 MiB with the model's tag near the end, or (KV-8800T) any size
// beginning with its tag.
Bytes ProgramFrame(int model) {
  Bytes program = model == 3 ? "KV88" + Bytes(4000, '\x5A') : Bytes(0x400000, '\x5A');
  if (model != 3) program.replace(0x3FFFF0, 7, model == 0 ? "KV73HNe" : "KV520Te");
  std::vector<BYTE> frame(program.size() + kProgramFrameOverhead);
  WriteProgramHeader(model, frame.data());
  std::memcpy(frame.data() + kProgramOffset, program.data(), program.size());
  CompleteProgramFrame(frame.data(), static_cast<DWORD>(program.size()));
  return Bytes(frame.begin(), frame.end());
}

TEST(DeviceControlEndToEnd, EveryRequestIsAnsweredInItsLayoutByEveryModel) {
  for (int index = 0; index < 4; ++index) {
    const kvprinter::ModelInfo& model = kvprinter::model_info(e2e::ModelOf(index));
    SCOPED_TRACE(model.name);
    kvprinter::PrinterState state = kvprinter::default_state(model);
    state.installMode = true;
    ServingPrinter serving(model.model, e2e::RawOptions(), &state);
    ASSERT_TRUE(serving.opened);
    kvtest::Socket data(serving.server->data_port());
    kvtest::Socket status(serving.server->status_port());
    ASSERT_TRUE(data.connected() && status.connected());

    for (const Case& c : kCases) {
      const std::string mnemonic(InfoOf(c.command).mnemonic, 3);
      SCOPED_TRACE(mnemonic);
      const Bytes wire = c.build ? kvtest::request_frame(Bytes(c.build(index).text())) : ProgramFrame(index);
      ASSERT_TRUE(data.send(wire));
      // The printer frames its reply with the reply's length: the length
      // the library reads must be that one.
      const DWORD length = ReplyLength(c.command, index);
      if (length == 0) continue;  // a reply that should not come shows up in the next one, or at the end
      const Bytes head = data.receive(5);
      ASSERT_EQ(head.size(), 5u) << "no reply";
      EXPECT_EQ(head[0], kvtest::STX);
      ASSERT_EQ(head.substr(1).find_first_not_of("0123456789"), Bytes::npos) << head;
      EXPECT_EQ(std::stoul(head.substr(1)), length) << "the library reads another length than the printer sends";
      const Bytes rest = data.receive(std::stoul(head.substr(1)) + 1);
      ASSERT_EQ(rest.size(), std::stoul(head.substr(1)) + 1) << "reply " << head << rest;
      EXPECT_EQ(rest.back(), kvtest::ETX);
      const Bytes record = rest.substr(0, rest.size() - 1);
      EXPECT_EQ(record.substr(0, 8), Bytes(model.prefix) + mnemonic);
      const bool status = c.command == Command::STS;
      const int resultAt = status ? (index == 1 || index == 2 ? 46 : 42) : c.resultAt;
      const Bytes success = status ? "0" : c.success;
      if (resultAt >= 0) {
        EXPECT_EQ(record.substr(static_cast<size_t>(resultAt), success.size()), success) << record;
      }
      kv::maintenance::Reply read{};
      std::memcpy(read.bytes, record.data(), record.size());
      read.length = static_cast<DWORD>(record.size());
      EXPECT_EQ(JudgeReply(c.command, index, read), Verdict::Accepted) << record;
    }
    // "GMS" travels on the status connection.
    ASSERT_TRUE(status.send(kvtest::request_frame(Bytes(SensorReadRequest(index).text()))));
    const Bytes sensors = status.receive(27);
    ASSERT_EQ(sensors.size(), 27u);
    EXPECT_EQ(sensors.substr(0, 13), kvtest::STX + Bytes("0021") + Bytes(model.prefix) + "GMS");
    EXPECT_EQ(sensors[25], '0');
    EXPECT_EQ(status.finish(), "");
    EXPECT_EQ(data.finish(), "") << "no reply to INE, IP, US and FES";
    serving.halt();

    const kvtest::TestPrinter& printer = serving.printer;
    EXPECT_TRUE(kvtest::member(printer.records("IDS").at(0), "accepted")->boolean);
    EXPECT_TRUE(kvtest::member(printer.records("INE").at(0), "installed")->boolean);
    const auto feeds = printer.records("FES");
    ASSERT_EQ(feeds.size(), 1u);
    const kvprinter::JsonValue& feed = *kvtest::member(feeds[0], "fields");
    EXPECT_EQ(kvtest::number_of(feed, "shiftRight"), -2);
    EXPECT_EQ(kvtest::number_of(feed, "shiftDown"), 5);
    EXPECT_EQ(printer.records("error").size(), 0u);
  }
}

}  // namespace
