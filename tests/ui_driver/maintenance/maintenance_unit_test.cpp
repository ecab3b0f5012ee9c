// The command set's pure parts: display conversions, reply readers on
// replies built here, result-character rules, request builders and the
// program frame and its model checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands.h"
#include "messages.h"
#include "program_install.h"

namespace {

using namespace kv::maintenance;

// ReplyOf builds a zeroed Reply with the given length and copies at most that many bytes. A string
// shorter than the length leaves zeros at the end, which is how the short replies below are made.
Reply ReplyOf(const std::string& bytes, DWORD length) {
  Reply reply{};
  reply.length = length;
  std::memcpy(reply.bytes, bytes.data(), std::min<size_t>(bytes.size(), length));
  return reply;
}

// Each case pairs a converter with a raw field and the text shown. Leading zeros are dropped.
// Temperatures and millimetres put their last digit after a point: "+253" becomes 25.3℃ and
// "001005" becomes 100.5. Versions put a point after the first digit.
TEST(DisplayConversions, Table) {
  struct Case {
    std::u16string (*convert)(std::string_view);
    const char* field;
    std::u16string shown;
  };
  const Case cases[] = {
      {StripZeros, "007", u"7"},          {StripZeros, "000", u"0"},
      {StripZeros, "00.5", u"0.5"},       {VersionText, "123", u"Ver. 1.23"},
      {TemperatureText, "+253", u"25.3℃"}, {TemperatureText, "-053", u"-5.3℃"},
      {TemperatureText, "+003", u"0.3℃"}, {ThousandsText, "000008388608", u"8,388,608"},
      {ThousandsText, "000000000999", u"999"}, {ThousandsText, "000000000000", u"0"},
      {MillimetresText, "000125", u"12.5"}, {MillimetresText, "000005", u"0.5"},
      {MillimetresText, "001005", u"100.5"}, {MillimetresText, "-00125", u"-12.5"},
      {PercentText, "052", u"52%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.field), c.shown) << c.field;
  // The expected 50 matches (135 − 35) / (235 − 35) = 100 / 200, not 135 / 235.
  EXPECT_EQ(RibbonShareText(135, 235), u"50 ％");
  EXPECT_EQ(RibbonShareText(10, 35), u"???");  // no share of a ribbon of 35 mm or less
  EXPECT_EQ(RibbonShareText(10, 0), u"???");
}

TEST(StatusReply, LayoutsOfTheModels) {
  // Model 3: 53 bytes with the cutter unit, the device controller and the state.
  std::string model3 = "8T200STS210105230000052018035060" "3" "0" "+253" "+221" "0" "001" "075" "110" "1";
  // The length is asserted first so the concatenated layout matches the 53 bytes read.
  ASSERT_EQ(model3.size(), 53u);
  StatusDisplay status = ReadStatusReply(3, ReplyOf(model3, 53));
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.headResistance, u"1262～1300Ω");
  EXPECT_EQ(status.cutterUnitLevel, u"75%");
  EXPECT_EQ(status.deviceControllerVersion, u"Ver. 1.10");
  EXPECT_EQ(status.printerState, u"プリンタステータス：印刷中");
  EXPECT_EQ(status.coverState, u"");
  // Model 1: the cover at 34 and the result character at 46.
  std::string model1 = "52200STS210105230000052018035060" "7" "0" "1" "-053" "+221" "006" "0";
  ASSERT_EQ(model1.size(), 47u);
  status = ReadStatusReply(1, ReplyOf(model1, 47));
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.coverState, u"開いています");
  EXPECT_EQ(status.headTemperature, u"-5.3℃");
  EXPECT_EQ(status.headResistance, u"1418～1456Ω");
  EXPECT_EQ(status.stopPosition, u"RFID時、ラベル検索中の不定位置");
  // A result character of 0 (a short reply) or '1' is a failed read.
  for (const std::string& bad : {model1.substr(0, 40), model1.substr(0, 46) + "1"}) {
    status = ReadStatusReply(1, ReplyOf(bad, 47));
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.gapLevel, u"通信エラー");
    EXPECT_EQ(status.statusLine, MessageText(kMsgDataUnreadable));
  }
}

TEST(ResultCharacter, RulesAndExceptions) {
  struct Case {
    Command command;
    int model;
    DWORD offset;
    char result;
    Verdict verdict;
  };
  const Case cases[] = {
      {Command::GMS, 0, 20, '1', Verdict::Rejected}, {Command::GMS, 0, 20, '\0', Verdict::Accepted},
      {Command::GMS, 0, 20, '2', Verdict::Accepted}, {Command::CDS, 0, 40, '\0', Verdict::Empty},
      {Command::STS, 0, 42, '\0', Verdict::Empty},   {Command::STS, 3, 42, '0', Verdict::Accepted},
      {Command::STS, 2, 46, '1', Verdict::Rejected}, {Command::CPS, 1, 11, '2', Verdict::Rejected},
      {Command::CPS, 1, 11, '0', Verdict::Accepted}, {Command::PTS, 0, 8, '1', Verdict::Accepted},
  };
  for (const Case& c : cases) {
    // Every byte but the one at the offset is zero, so that character alone decides. '\0' is
    // Accepted for GMS but Empty for CDS and STS. PTS accepts '1', and CPS rejects '2'.
    Reply reply{};
    reply.length = ReplyLength(c.command, c.model);
    reply.bytes[c.offset] = static_cast<BYTE>(c.result);
    EXPECT_EQ(JudgeReply(c.command, c.model, reply), c.verdict) << InfoOf(c.command).mnemonic << " " << c.result;
  }
}

TEST(Replies, CardCutterAndHeadCheck) {
  CardDisplay card = ReadCardReply(ReplyOf("73200CDS1001000300000838860800000629145600", 41));
  EXPECT_FALSE(card.present);  // status "001" whatever the result character
  // Model 0 and 2 put the position in five digits, the others in four.
  CutterDisplay cutter = ReadCutterReply(0, ReplyOf("73200CPS" "000000000" "00121" "000015" "00000042", 36));
  EXPECT_EQ(cutter.position, u"121");
  // "000015" shows as 1.5. In model 1's "100002" the first digit is the direction, so the offset
  // is 0.2 and the direction is towards the front.
  EXPECT_EQ(cutter.offset, u"1.5");
  EXPECT_EQ(cutter.cuts, u"42");
  EXPECT_EQ(cutter.directionText, u"奥へ");
  cutter = ReadCutterReply(1, ReplyOf("52200CPS" "000000000" "0119" "100002" "00000042", 35));
  EXPECT_EQ(cutter.position, u"119");
  EXPECT_EQ(cutter.offset, u"0.2");  // the direction is no digit of the offset
  EXPECT_EQ(cutter.directionText, u"手前へ");
  EXPECT_EQ(cutter.cuts, u"42");
  // The 200 digits from offset 17 form fifty four-digit slots. Only the first and last are nonzero
  // and the count is 2, so zero slots are not reported.
  std::string head = "73200HCS000000000" + std::string(200, '0');
  head.replace(17, 4, "0005");
  head.replace(17 + 4 * 49, 4, "0640");
  HeadCheckReply check = ReadHeadCheckReply(ReplyOf(head, 217));
  ASSERT_EQ(check.count, 2);
  EXPECT_EQ(check.dots[0], 5);
  EXPECT_EQ(check.dots[1], 640);
}

TEST(Requests, LengthsOfTheCommandTable) {
  // Every model gets the same request lengths; only the prefix differs.
  for (int model = 0; model < 4; ++model) {
    EXPECT_EQ(SimpleRequest(Command::STS, model).length, 8u);
    EXPECT_EQ(CardTestRequest(model, '0').length, 9u);
    EXPECT_EQ(SensorReadRequest(model).length, 18u);
    EXPECT_EQ(SensorWriteRequest(model, kGapSensor, {}).length, 18u);
    EXPECT_EQ(DistanceReadRequest(model).length, 22u);
    EXPECT_EQ(BodyDistanceRequest(model, 1, 2, 3).length, 22u);
    EXPECT_EQ(HeadCheckRequest(model).length, 20u);
    EXPECT_EQ(RibbonRequest(model).length, 9u);
    EXPECT_EQ(CutterRequest(model, kCutterRead, '0').length, 10u);
    EXPECT_EQ(TestPrintRequest(model, {}).length, 15u);
    EXPECT_EQ(MotorRequest(model, 0, true).length, 10u);
  }
  // IP and US requests end in the byte 0xFF, so the view is built with an explicit length of 8.
  EXPECT_EQ(SimpleRequest(Command::IP, 2).text(), std::string_view("5F200IP\xFF", 8));
  EXPECT_EQ(SimpleRequest(Command::US, 3).text(), std::string_view("8T200US\xFF", 8));
  // substr(13) skips the 8 characters of prefix and mnemonic and five more, leaving km, m and mm
  // as "012", "345" and "006".
  EXPECT_EQ(BodyDistanceRequest(0, 12, 345, 6).text().substr(13), "012345006");
  // A move sends its direction; every other operation sends '0'.
  EXPECT_EQ(CutterRequest(1, kCutterMove, kTowardsFront).text(), "52200CPS1-");
  EXPECT_EQ(CutterRequest(1, kCutterReset, kTowardsFront).text(), "52200CPS20");
}

TEST(ProgramFrame, SizeBytesAndModelChecks) {
  BYTE frame[13 + 4 + 1] = {};
  // The header is 13 bytes: STX, prefix, "IDS" and four '0' characters that hold the size's place
  // until CompleteProgramFrame writes it.
  WriteProgramHeader(3, frame);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(frame), 13), "\x02" "8T200IDS0000");
  // Completing with 4 bytes puts ETX at 13 + 4 = 17.
  CompleteProgramFrame(frame, 4);
  EXPECT_EQ(frame[17], 0x03);
  std::string big(0x400000 + 14, '\0');
  auto* bytes = reinterpret_cast<BYTE*>(big.data());
  WriteProgramHeader(0, bytes);
  CompleteProgramFrame(bytes, 0x400000);
  // The size goes big-endian into bytes 9 to 12, so 0x400000 becomes 00 40 00 00. ETX lands at 13
  // + 0x400000, the string's last byte.
  EXPECT_EQ(big.substr(9, 4), std::string("\x00\x40\x00\x00", 4));
  EXPECT_EQ(bytes[big.size() - 1], 0x03);

  std::string program(0x400000, 'x');
  program.replace(0x3FFFF0, 7, "KV73HNe");
  const auto fits = [](int model, const std::string& p) {
    return ProgramFitsModel(model, reinterpret_cast<const BYTE*>(p.data()), static_cast<DWORD>(p.size()));
  };
  // Models 0 to 2 need exactly 0x400000 bytes with their tag at 0x3FFFF0. Model 3 needs only a
  // "KV88" start, at any length of four or more.
  EXPECT_TRUE(fits(0, program));
  EXPECT_FALSE(fits(1, program));
  EXPECT_FALSE(fits(0, program.substr(0, 0x3FFFFF)));
  program.replace(0x3FFFF0, 7, "KV520Te");
  EXPECT_TRUE(fits(1, program));
  EXPECT_TRUE(fits(2, program));
  EXPECT_TRUE(fits(3, "KV88"));
  EXPECT_TRUE(fits(3, "KV88" + std::string(12345, 'y')));
  EXPECT_FALSE(fits(3, "KV8"));
  EXPECT_FALSE(fits(3, program));
}

TEST(ProgramFrame, InstallModeReplies) {
  struct Case {
    const char* reply;
    bool ready;
  };
  // Bytes after the text stay zero. A reply with no result field counts as ready; "001", or '1'
  // right after the mnemonic, does not.
  for (const Case& c : {Case{"8T200INS000", true}, Case{"8T200INS001", false}, Case{"8T200INS", true},
                        Case{"8T200INS1", false}}) {
    BYTE reply[11] = {};
    std::memcpy(reply, c.reply, std::strlen(c.reply));
    EXPECT_EQ(InstallModeReady(reply), c.ready) << c.reply;
  }
}

TEST(Messages, TextsAndBoxes) {
  EXPECT_EQ(std::u16string_view(MessageText(kMsgNoAnswer)).substr(0, 12), u"プリンタが応答しません。");
  EXPECT_EQ(MessageText(kMsgSpoolerStopped), std::u16string_view(u"スプーラが停止しています。\nパソコンを再起動して下さい。"));
  // An unknown message id gives nullptr, as do an out-of-range resistance index and stop position.
  EXPECT_EQ(MessageText(1), nullptr);
  EXPECT_EQ(MessageBoxStyle(kMsgNoAnswer), static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONERROR | MB_SETFOREGROUND));
  // Only the Yes/No and second-default-button bits are checked.
  EXPECT_EQ(MessageBoxStyle(kMsgConfirmSend) & (MB_YESNO | MB_DEFBUTTON2), static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2));
  EXPECT_EQ(HeadResistanceText(0, 0), std::u16string_view(u"704～728Ω"));
  EXPECT_EQ(HeadResistanceText(2, 7), std::u16string_view(u"3816～3920Ω"));
  EXPECT_EQ(HeadResistanceTextNumber(3, 0), 552u);
  EXPECT_EQ(HeadResistanceText(0, 8), nullptr);
  EXPECT_EQ(StopPositionText(7), nullptr);
}

}  // namespace
