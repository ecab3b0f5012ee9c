// Resource numbers of the window-system tests.
#pragma once

// Dialog templates take 100 to 104; IDI_PROBE also uses 100, which works because an icon and a
// dialog are different resource types.
#define IDD_SAMPLE 100
#define IDD_PAGE_ONE 101
#define IDD_PAGE_TWO 102
#define IDD_OWNER 103
#define IDD_CONTROLS 104
#define IDM_MAIN 200
#define IDC_OPEN 3001
#define IDI_PROBE 100

// Control numbers inside the dialog templates, from 1001 upward.
#define IDC_NAME 1001
#define IDC_SECRET 1002
#define IDC_CHECK 1003
#define IDC_RADIO_A 1004
#define IDC_RADIO_B 1005
#define IDC_RADIO_C 1006
#define IDC_RADIO_X 1007
#define IDC_RADIO_Y 1008
#define IDC_COMBO 1009
#define IDC_LIST 1010
#define IDC_SPIN 1011
#define IDC_SPIN_EDIT 1012
#define IDC_PROGRESS 1013
#define IDC_DISABLED 1014
#define IDC_NOTE 1015
#define IDC_ERROR_TEXT 1016
#define IDC_TWO_LINES 1017
#define IDC_TWO_LINE_CHECK 1018
#define IDC_LONG_LIST 1019
#define IDC_CHOICE 1020
#define IDC_UNKNOWN 1021
#define IDC_FIELD 1022

// Controls on the property sheet pages: PageName tells the pages apart by whether IDC_PAGE_EDIT
// exists.
#define IDC_PAGE_EDIT 2001
#define IDC_PAGE_CHECK 2002

#define IDM_OPEN 40001
#define IDM_EXIT 40002

// String table blocks hold 16 numbers each, so 1 and 2 share a block and 17 starts the next one.
#define IDS_HELLO 1
#define IDS_JAPANESE 2
#define IDS_SECOND_BLOCK 17
