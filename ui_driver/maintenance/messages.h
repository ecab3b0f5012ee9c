// The maintenance utility's messages as data, ready for the dialogs: each
// numbered text of the string table and the box style it is shown with
// (the printer name is the caption), and the fixed texts of the displays.
#pragma once
#include <windows.h>

namespace kv::maintenance {

// Message numbers.
inline constexpr UINT kMsgCardUnreadable = 456;
inline constexpr UINT kMsgReceiveError = 457;
inline constexpr UINT kMsgParameterError = 458;
inline constexpr UINT kMsgSendError = 460;
inline constexpr UINT kMsgDataUnreadable = 461;
inline constexpr UINT kMsgCommunicationError = 462;
inline constexpr UINT kMsgNoAnswer = 497;
inline constexpr UINT kMsgFileNotFound = 498;
inline constexpr UINT kMsgNoMemory = 499;
inline constexpr UINT kMsgFileReadError = 502;
inline constexpr UINT kMsgSpoolerStopped = 504;
inline constexpr UINT kMsgConfirmSend = 536;
inline constexpr UINT kMsgInstallModeKV730Ne = 560;
inline constexpr UINT kMsgInstallModeKV5200T = 561;
inline constexpr UINT kMsgWrongProgram = 562;

// Box styles.
inline constexpr UINT kErrorBoxStyle = MB_SYSTEMMODAL | MB_ICONERROR | MB_SETFOREGROUND;
inline constexpr UINT kInformationBoxStyle = MB_ICONINFORMATION | MB_SETFOREGROUND;
inline constexpr UINT kQuestionBoxStyle = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;

// The text of a numbered message, or null for a number the table lacks.
LPCWSTR MessageText(UINT number);
// The box a numbered message is shown in: errors, and the question 536 with
// No as its default button.
UINT MessageBoxStyle(UINT number);

// Texts of the displays.
inline constexpr WCHAR kTextCommunicationError[] = u"通信エラー";
inline constexpr WCHAR kTextUnknownValue[] = u"???";
inline constexpr WCHAR kTextClosed[] = u"閉じています";
inline constexpr WCHAR kTextOpen[] = u"開いています";
inline constexpr WCHAR kTextPrinterWaiting[] = u"プリンタステータス：待機中(印刷指示待ち)";
inline constexpr WCHAR kTextPrinterPrinting[] = u"プリンタステータス：印刷中";
inline constexpr WCHAR kTextLoopBackGood[] = u"ハードチェック完了。RS-232Cインタフェースは正常です。";
inline constexpr WCHAR kTextLoopBackBad[] = u"ハードチェック完了。RS-232Cインタフェースは異常です。";
inline constexpr WCHAR kTextTowardsBack[] = u"奥へ";
inline constexpr WCHAR kTextTowardsFront[] = u"手前へ";

// Head resistance class texts (classes 0-7) by model, and their numbers.
LPCWSTR HeadResistanceText(int model, int resistanceClass);
UINT HeadResistanceTextNumber(int model, int resistanceClass);
// Paper stop position texts (codes 0-6), numbers 483-489.
LPCWSTR StopPositionText(int code);

}  // namespace kv::maintenance
