// Resource numbers of QDLBUIM7.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_QDLBUIM7_DIALOG 102
#define IDD_CHANGE_IP 115
#define IDD_CHANGE_SERIAL 116
#define IDD_INSTALL_READY2 129
#define IDD_PEEL_OFF 400
#define IDD_ERROR_PRE 401
#define IDD_ERROR_PRR 402
#define IDD_INSTALL_READY 403
#define IDD_INSTALL_PROGRESS 404
#define IDD_TEST_PRINT 405
#define IDD_TEST_232C 406

// Buttons of the error dialogs besides IDOK (continue) and IDCANCEL (cancel).
#define IDC_FEED 103
#define IDC_REISSUE 104

#define IDC_STATUS1 1000
#define IDC_STATUS2 1001
#define IDC_STATUS3 1002
#define IDC_MODEL_FIRST 1010  // the four model radio buttons, in modelKind order
#define IDC_MODEL_LAST 1013
#define IDC_CURRENT_FIRST 1020  // present values: address, mask, gateway, machine, port
#define IDC_NEW_FIRST 1030      // new values, the same order
#define IDC_EXPLANATION 1040
#define IDC_CHANGE 1050
#define IDC_MESSAGE 1060
#define IDC_LINE1 1070
#define IDC_LINE2 1071
#define IDC_PROGRESS 1081
#define IDC_PERCENT 1082

// Message catalogue entries the program shows itself.
#define IDS_ADDRESS_CONFIRM 401
#define IDS_BAD_ADDRESS 403
#define IDS_BAD_MASK 404
#define IDS_BAD_GATEWAY 405
#define IDS_BAD_MACHINE 406
#define IDS_BAD_PORT 407
#define IDS_SERIAL_CONFIRM 420
#define IDS_BAD_SERIAL 421
#define IDS_INSTALL_ERROR 428
#define IDS_ADDRESS_EXPLANATION_KV8800T 430
