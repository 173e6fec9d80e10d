#pragma once
// Resource and command ids shared by the code and the dialog templates.
//
// Artwork lives in the Qt resource system under fixed names:
//   bitmaps  ":/bitmap_<id>.bmp"        (e.g. ":/bitmap_130.bmp")
//   icons    ":/icon_<id>_<size>.png"   for sizes 16, 24, 32 and 48

#define IDOK                1
#define IDCANCEL            2

#define IDM_ABOUTBOX        0x0010
#define IDM_BUILDFAILED     0x0020  // the window menu's "Build What &Failed"
#define IDM_OPENSCRIPT      0x0030  // the window menu's "&Open Script..."
#define IDD_ABOUTBOX        100
#define IDS_ABOUTBOX        101
#define IDD_FORGEKIT_DIALOG 102
#define IDR_MAINFRAME       128
#define IDB_STATUS          130
#define IDB_CHECKBOXES      131
#define IDI_BANNER          132

#define IDC_LIST            1000
#define IDC_BUILD           1001
#define IDC_STOP            1002
#define IDC_DETAILS         1003
#define IDC_DETAILS_GROUP   1004
#define IDC_OUTPUT          1005
#define IDC_SEPARATOR       1006

#define SC_CLOSE            0xF060
