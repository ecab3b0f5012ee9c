// Resource numbers of the property sheets: the document pages, the version
// and stretch-mode dialogs, their icons and texts.
#pragma once

// Dialogs.
#define IDD_VERSION 100
#define IDD_STRETCH_MODE 101
#define IDD_LABEL_PAGE 102
#define IDD_GRAPHICS_PAGE 103
#define IDD_OPTIONS_PAGE 111

// Icons of the orientation.
#define IDI_PORTRAIT 111
#define IDI_LANDSCAPE 112

// Texts.
#define IDS_DITHER_NONE 317  // 317-320: the dither patterns in pattern order
#define IDS_COPIES_RANGE 321
#define IDS_BOOKLET 328
#define IDS_STRETCH_AUTO 350  // 350-353: the stretch modes in mode order
#define IDS_POSITION_RANGE 442

// Controls shared by the pages.
#define IDC_VERSION_BUTTON 2006

// "ラベル".
#define IDC_LABEL_LIST 2008
#define IDC_LABEL_LIST_TEXT 1043
#define IDC_LABEL_SETTINGS 1169
#define IDC_EDIT_SIZE 2007
#define IDC_SOURCE_LIST 2011
#define IDC_SOURCE_TEXT 1045
#define IDC_PORTRAIT 2002
#define IDC_LANDSCAPE 2004
#define IDC_ORIENTATION_ICON 2014
#define IDC_COPIES 1010
#define IDC_COPIES_SPIN 1011
#define IDC_NUP_LIST 2016
#define IDC_NUP_TEXT 1019
#define IDC_PAGE_ORDER_GROUP 1018
#define IDC_FORWARD_ORDER 2003
#define IDC_REVERSE_ORDER 2005
#define IDC_COLLATE 1020
#define IDC_BORDER 1021
#define IDC_SHIFT_DOWN_TEXT 1201
#define IDC_SHIFT_DOWN 1163
#define IDC_SHIFT_DOWN_SPIN 1164
#define IDC_SHIFT_DOWN_UNIT 1423
#define IDC_SHIFT_RIGHT_TEXT 1202
#define IDC_SHIFT_RIGHT 1165
#define IDC_SHIFT_RIGHT_SPIN 1167
#define IDC_SHIFT_RIGHT_UNIT 1424
#define IDC_FEED 1426

// "グラフィックス".
#define IDC_RESOLUTION_LIST 2007
#define IDC_DITHER_LIST 2010
#define IDC_BITMAP_LIST 2013
#define IDC_SURFACE_MONO 2021
#define IDC_SURFACE_GRAY 2026
#define IDC_SURFACE_COLOR_MONO 2023
#define IDC_SURFACE_COLOR 2027
#define IDC_DITHER_PATTERN 1034
#define IDC_HALFTONE 1035
#define IDC_COLOR_ADJUST 1003

// "オプション".
#define IDC_ROTATE_90 2017
#define IDC_ROTATE_270 2018
#define IDC_HALFTONE_TEXT 2019
#define IDC_MONO_TEXT 2020
#define IDC_RGB_ORDER 2028
#define IDC_BGR_ORDER 2029
#define IDC_DRAW_AREA_GROUP 1033
#define IDC_DRAW_AREA_OFF 2022
#define IDC_DRAW_AREA_ON 2024
#define IDC_DRAW_AREA_TEXT 2025
#define IDC_STRETCH_BUTTON 1004
#define IDC_STRETCH_NOTE 1039

// "伸張モード切替".
#define IDC_STRETCH_LIST 1038

// "バージョン情報".
#define IDC_VERSION_PRODUCT 1050
#define IDC_VERSION_TEXT 1051
