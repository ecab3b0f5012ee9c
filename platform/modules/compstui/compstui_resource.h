// Resource numbers of the common property-sheet library: its own texts and
// icons, numbered where drivers name them.
#pragma once

#define IDS_CPSUI_DOCUMENT_TITLE 64700
#define IDS_CPSUI_DEVICE_SETTINGS 64717
#define IDS_CPSUI_PRINTER_OPTIONS 64734
#define IDI_CPSUI_PRINTER 64062
