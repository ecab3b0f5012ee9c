/*
 * Holds the maintenance messages and display texts as constant tables and looks them up by number
 * or index. MessageText scans kMessages for a matching number. The head resistance and stop
 * position lookups check their ranges first and return null or 0 outside them, so callers must
 * handle those results.
 */
#include "messages.h"

#include <array>

namespace kv::maintenance {
namespace {

// Pairs a string-table number with its text. kMessages holds one pair per message constant, so
// MessageText can search by number alone.
struct NumberedText {
  UINT number;
  LPCWSTR text;
};

constexpr NumberedText kMessages[] = {
    {kMsgCardUnreadable, u"指定されたカードを読み取れません。\n正しく挿入されているかどうか、ご確認下さい。"},
    {kMsgReceiveError, u"受信エラーです。"},
    {kMsgParameterError, u"パラメータエラーです。"},
    {kMsgSendError, u"送信エラーです。"},
    {kMsgDataUnreadable, u"データを読むことが出来ませんでした。"},
    {kMsgCommunicationError, u"通信エラー"},
    {kMsgNoAnswer,
     u"プリンタが応答しません。\n\n・プリンタの電源は入っていますか？\n・プリンタは\"オンライン\"になっていますか？\n"
     u"・LAN/USBケーブルは正しく配線されていますか？\n\nLANモデルの場合\n"
     u"・ポートに割り当てたIPアドレスはプリンタと一致していますか？\n・pingコマンドで対象IPと疎通できていますか？"},
    {kMsgFileNotFound, u"ファイルが見つかりません。"},
    {kMsgNoMemory, u"メモリ領域を確保できませんでした。"},
    {kMsgFileReadError, u"ファイル読み込みエラーです。"},
    {kMsgSpoolerStopped, u"スプーラが停止しています。\nパソコンを再起動して下さい。"},
    {kMsgConfirmSend, u"ファイル送信を開始します。よろしいですか？"},
    {kMsgInstallModeKV730Ne,
     u"プリンタをプログラムインストールモードで起動して下さい。\n\n【プログラムインストールモード】\n"
     u"1. [FEED]キーを押したまま電源を入れます。\n2. 音が鳴り、[MODE]のLEDが点灯したら指を離します。"},
    {kMsgInstallModeKV5200T,
     u"プリンタをプログラムインストールモードで起動して下さい。\n\n【プログラムインストールモード】\n"
     u"1. [FEED]キーを押したまま電源を入れます。\n2. \"ﾌﾟﾛｸﾞﾗﾑｲﾝｽﾄｰﾙ\"表示の後に[FEED]キーから指を離します。"},
    {kMsgWrongProgram, u"選択されたファイルをご確認下さい。機種が異なるか、KVのプログラムではない可能性があります。"},
};

// Head resistance ranges: the first number of each model's eight texts.
constexpr std::array<UINT, 4> kResistanceTextBase = {467, 527, 544, 552};
constexpr LPCWSTR kResistanceKV730Ne[8] = {u"704～728Ω", u"729～752Ω", u"753～776Ω", u"777～800Ω",
                                           u"801～824Ω", u"825～848Ω", u"849～872Ω", u"873～896Ω"};
constexpr LPCWSTR kResistanceKV5200T[8] = {u"1144～1183Ω", u"1184～1222Ω", u"1223～1261Ω", u"1262～1300Ω",
                                           u"1301～1339Ω", u"1340～1378Ω", u"1379～1417Ω", u"1418～1456Ω"};
constexpr LPCWSTR kResistanceKV5200T24[8] = {u"3080～3185Ω", u"3186～3290Ω", u"3291～3395Ω", u"3396～3500Ω",
                                             u"3501～3605Ω", u"3606～3710Ω", u"3711～3815Ω", u"3816～3920Ω"};
// Indexed first by model (0-3) and then by class (0-7), in the same model order as
// kResistanceTextBase.
constexpr const LPCWSTR* kResistanceTexts[4] = {kResistanceKV730Ne, kResistanceKV5200T, kResistanceKV5200T24,
                                                kResistanceKV5200T};

// Indexed directly by the printer's stop position code. StopPositionText guards the 0-6 range
// before indexing.
constexpr LPCWSTR kStopPositions[7] = {
    u"位置を特定できません",
    u"印字位置スタート位置\n（サーマルヘッドの発熱部）",
    u"フィード位置\n（手切りカッター部）",
    u"剥離停止位置\n（剥離板金部）",
    u"オートカッター時の印字停止位置",
    u"オートカッター時のフィード停止位置",
    u"RFID時、ラベル検索中の不定位置",
};

// Shared by both head resistance lookups, so the text and the number agree on which pairs are
// valid: four models, eight classes each.
bool ValidClass(int model, int resistanceClass) {
  return model >= 0 && model < 4 && resistanceClass >= 0 && resistanceClass < 8;
}

}  // namespace

// The numbers in kMessages are unique, so the first match is the only one. An unknown number falls
// through the scan to null.
LPCWSTR MessageText(UINT number) {
  for (const NumberedText& message : kMessages)
    if (message.number == number) return message.text;
  return nullptr;
}

UINT MessageBoxStyle(UINT number) {
  // Only the send confirmation is asked as a question. Every other number gets the error style,
  // including numbers that kMessages lacks.
  return number == kMsgConfirmSend ? kQuestionBoxStyle | MB_DEFBUTTON2 : kErrorBoxStyle;
}

LPCWSTR HeadResistanceText(int model, int resistanceClass) {
  return ValidClass(model, resistanceClass) ? kResistanceTexts[model][resistanceClass] : nullptr;
}

UINT HeadResistanceTextNumber(int model, int resistanceClass) {
  // Example: model 1, class 3 gives 527 + 3 = 530. An invalid pair gives 0, which no base in the
  // table produces.
  return ValidClass(model, resistanceClass) ? kResistanceTextBase[static_cast<size_t>(model)] + resistanceClass : 0;
}

// Codes outside 0-6 give null rather than indexing past the seven texts.
LPCWSTR StopPositionText(int code) { return code >= 0 && code < 7 ? kStopPositions[code] : nullptr; }

}  // namespace kv::maintenance
