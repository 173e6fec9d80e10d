#pragma once
// Dialog templates 100 and 102 as data: every control with its id, kind, text,
// rectangle in dialog units and styles, in template order (which is also the
// tab order). DialogBuilder turns a template into widgets.
#include "platform/basic_types.h"

#include <cstddef>

// Window and control style bits, with the values the templates were written in.
namespace dlgstyle {
constexpr DWORD kChild = 0x40000000;       // WS_CHILD
constexpr DWORD kPopup = 0x80000000;       // WS_POPUP
constexpr DWORD kVisible = 0x10000000;     // WS_VISIBLE
constexpr DWORD kDisabled = 0x08000000;    // WS_DISABLED
constexpr DWORD kCaption = 0x00C00000;     // WS_CAPTION
constexpr DWORD kBorder = 0x00800000;      // WS_BORDER
constexpr DWORD kVScroll = 0x00200000;     // WS_VSCROLL
constexpr DWORD kHScroll = 0x00100000;     // WS_HSCROLL
constexpr DWORD kSysMenu = 0x00080000;     // WS_SYSMENU
constexpr DWORD kGroup = 0x00020000;       // WS_GROUP
constexpr DWORD kTabStop = 0x00010000;     // WS_TABSTOP
constexpr DWORD kModalFrame = 0x00000080;  // DS_MODALFRAME
constexpr DWORD kSetFont = 0x00000040;     // DS_SETFONT
constexpr DWORD kExAppWindow = 0x00040000; // WS_EX_APPWINDOW

constexpr DWORD kDefPushButton = 0x0001;   // BS_DEFPUSHBUTTON
constexpr DWORD kAutoCheckBox = 0x0003;    // BS_AUTOCHECKBOX
constexpr DWORD kGroupBox = 0x0007;        // BS_GROUPBOX
constexpr DWORD kMultiLine = 0x0004;       // ES_MULTILINE
constexpr DWORD kAutoVScroll = 0x0040;     // ES_AUTOVSCROLL
constexpr DWORD kWantReturn = 0x1000;      // ES_WANTRETURN
constexpr DWORD kReport = 0x0001;          // LVS_REPORT
constexpr DWORD kSingleSel = 0x0004;       // LVS_SINGLESEL
constexpr DWORD kShowSelAlways = 0x0008;   // LVS_SHOWSELALWAYS
constexpr DWORD kIcon = 0x0003;            // SS_ICON
constexpr DWORD kBlackFrame = 0x0007;      // SS_BLACKFRAME
constexpr DWORD kNoPrefix = 0x0080;        // SS_NOPREFIX
constexpr DWORD kSunken = 0x1000;          // SS_SUNKEN
} // namespace dlgstyle

// The id of static controls nobody addresses.
constexpr int IDC_STATIC = -1;

enum class EDlgItemKind
{
    PushButton,    // the default push button too (kDefPushButton in dwStyle)
    CheckBox,      // automatic check box
    GroupBox,
    Edit,          // the dialog's bound output pane
    ListView,      // the dialog's bound check-list
    StaticFrame,   // a frame line, here the separator
    StaticText,
    StaticIcon,    // shows icon resource nIconId
};

struct DLGITEMDATA
{
    int nId;
    const char* pszName; // e.g. "IDC_BUILD", used as the widget's object name
    EDlgItemKind kind;
    const char* pszText;
    int x, y, cx, cy;    // dialog units
    DWORD dwStyle;
    int nIconId;         // StaticIcon only, else 0
};

struct DLGTEMPLATEDATA
{
    int nId;
    const char* pszCaption;
    const char* pszFontFace;
    int nPointSize;
    int cx, cy;          // client size, dialog units
    DWORD dwStyle;
    DWORD dwExStyle;
    const DLGITEMDATA* pItems;
    std::size_t nItems;
};

// The template with the given id, or nullptr.
const DLGTEMPLATEDATA* FindDialogTemplate(int nId);

// The control with the given id in a template, or nullptr.
const DLGITEMDATA* FindDialogItem(const DLGTEMPLATEDATA& tmpl, int nId);
