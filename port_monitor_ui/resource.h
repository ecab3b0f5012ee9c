// Resource numbers of the port configuration library.
#pragma once

// Dialog templates.
#define IDD_VERSION 100
#define IDD_PORT_PAGE 104

// Controls of the port page.
#define IDC_VERSION_BUTTON 1000
#define IDC_PORT_NAME 1003
#define IDC_HOST_ADDRESS 1022
#define IDC_PORT_NUMBER_LABEL 1028
#define IDC_PORT_NUMBER 1029

// Controls of the version dialog.
#define IDC_BUILD_TEXT 1001
#define IDC_VERSION_TEXT 1002

// Strings.
#define IDS_NO_PORT_NAME 7
#define IDS_PORT_NAME_IN_USE 8
#define IDS_PAGE_TITLE 10
#define IDS_BAD_HOST_ADDRESS 14
#define IDS_BAD_PORT_NAME 17
#define IDS_BAD_ADDRESS_CHARACTER 18
#define IDS_BAD_PORT_NUMBER 21
