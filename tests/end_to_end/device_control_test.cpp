// Every request of the maintenance command set, sent over the network to
// the printer stand-in of every model as the device channel frames it
// (STX, the record's length in 4 digits, the record, ETX): each reply comes
// back framed the same way, in its length for the model, with its header
// and a result character of success; the requests without a reply get
// none. (The printer stand-in's own tests check the reply fields.)
#include "e2e_fixture.h"

namespace {

using kvtest::Bytes;
using kvtest::ServingPrinter;

struct Command {
  const char* mnemonic;  // three characters ("IP\xFF", "US\xFF" included)
  Bytes parameters;      // after the header; "#" stands for the model's head width
  int replyLength[4];    // per model; 0: no reply
  int resultAt;          // offset of the result character, -1 none
  const char* success;   // the result character(s) of success
};

// The order matters where the printer keeps state: the motor runs inside
// the motor test, the program arrives in program-install mode.
const Command kCommands[] = {
    {"STS", "", {46, 47, 47, 53}, -1, ""},  // its result character moves with the model (below)
    {"CDS", "0", {41, 41, 41, 41}, 40, "0"},
    {"LRS", "0030" "0" "030030030", {32, 32, 32, 32}, 31, "0"},
    {"LRS", "1045" "0" "030030030", {32, 32, 32, 32}, 31, "0"},
    {"HCS", "0001#0020", {217, 217, 217, 217}, 11, "0"},
    {"RBS", "0", {21, 21, 21, 21}, 11, "0"},
    {"CPS", "00", {36, 35, 36, 35}, 11, "0"},
    {"CPS", "1+", {36, 35, 36, 35}, 11, "0"},
    {"PTS", "000" "0001", {15, 15, 15, 15}, -1, ""},
    {"MIS", "", {9, 9, 9, 9}, 8, "0"},
    {"MTS", "01", {9, 9, 9, 9}, 8, "0"},
    {"MTS", "00", {9, 9, 9, 9}, 8, "0"},
    {"MES", "", {9, 9, 9, 9}, 8, "0"},
    {"LES", "", {9, 9, 9, 9}, -1, ""},
    {"BZS", "", {9, 9, 9, 9}, -1, ""},
    {"RTS", "", {10, 10, 10, 10}, -1, ""},
    {"CMS", "", {10, 10, 10, 10}, 8, "0"},
    {"INS", "", {11, 11, 11, 11}, 8, "000"},
    {"IDS", "", {0, 0, 0, 0}, -1, ""},  // the program frame (below)
    {"INE", "", {0, 0, 0, 0}, -1, ""},
    {"IP\xFF", "", {0, 0, 0, 0}, -1, ""},
    {"US\xFF", "", {0, 0, 0, 0}, -1, ""},
    {"FES", "", {0, 0, 0, 0}, -1, ""},  // the label page's spec record (below)
};

// A printer program of the model: 4 MiB with the model's tag near the end,
// or (KV-8800T) any size beginning with its tag.
Bytes Program(kvprinter::Model model) {
  if (model == kvprinter::Model::Kv8800T) return "KV88" + Bytes(4000, '\x5A');
  Bytes program(0x400000, '\x5A');
  program.replace(0x3FFFF0, 7, model == kvprinter::Model::Kv730Ne ? "KV73HNe" : "KV520Te");
  return program;
}

// What goes on the wire for a command: a request frame, or the program
// frame of "IDS" (its size as a 32-bit big-endian number after the
// header), or the spec record of "FES" in a request frame.
Bytes Wire(const kvprinter::ModelInfo& model, const Command& command) {
  const Bytes mnemonic(command.mnemonic, 3);
  if (mnemonic == "IDS") {
    Bytes program = Program(model.model);
    const auto size = static_cast<std::uint32_t>(program.size());
    Bytes sizeBytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
    return kvtest::STX + Bytes(model.prefix) + "IDS" + sizeBytes + program + kvtest::ETX;
  }
  if (mnemonic == "FES") return kvtest::request_frame(kvtest::spec_record(model, "FES"));
  Bytes parameters = command.parameters;
  if (size_t at = parameters.find('#'); at != Bytes::npos)
    parameters.replace(at, 1, kvtest::digits(model.headWidthDots, 4));
  return kvtest::request_frame(kvtest::request(model, command.mnemonic, parameters));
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

    for (const Command& command : kCommands) {
      SCOPED_TRACE(Bytes(command.mnemonic, 3) + command.parameters);
      ASSERT_TRUE(data.send(Wire(model, command)));
      const int length = command.replyLength[index];
      if (length == 0) continue;  // a reply that should not come shows up in the next one, or at the end
      const Bytes reply = data.receive(static_cast<size_t>(length) + 6);
      ASSERT_EQ(reply.size(), static_cast<size_t>(length) + 6) << "reply " << reply;
      EXPECT_EQ(reply.substr(0, 5), kvtest::STX + kvtest::digits(length, 4));
      EXPECT_EQ(reply.back(), kvtest::ETX);
      const Bytes record = reply.substr(5, static_cast<size_t>(length));
      EXPECT_EQ(record.substr(0, 8), Bytes(model.prefix) + Bytes(command.mnemonic, 3));
      const int resultAt = Bytes(command.mnemonic) == "STS" ? (index == 1 || index == 2 ? 46 : 42) : command.resultAt;
      const Bytes success = Bytes(command.mnemonic) == "STS" ? "0" : command.success;
      if (resultAt >= 0) {
        EXPECT_EQ(record.substr(static_cast<size_t>(resultAt), success.size()), success) << record;
      }
    }
    // "GMS" travels on the status connection.
    ASSERT_TRUE(status.send(kvtest::request_frame(kvtest::request(model, "GMS", "0000000000"))));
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
    EXPECT_EQ(printer.records("FES").size(), 1u);
    EXPECT_EQ(printer.records("error").size(), 0u);
  }
}

}  // namespace
