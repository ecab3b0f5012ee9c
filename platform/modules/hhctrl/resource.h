// Resource identifiers of the help viewer.
#pragma once

#define IDD_VIEWER 100
#define IDC_KEYWORD_LABEL 1001
#define IDC_KEYWORD 1002
#define IDC_INDEX 1003
#define IDC_DISPLAY 1004
#define IDC_PAGE 1005
#define IDS_VIEWER_TITLE 200
