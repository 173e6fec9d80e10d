/*
 * Holds the dialogs as constant tables and finds them by id. Each template points at its item
 * array and carries that array's length. Both lookups scan in order and return pointers to
 * entries, not copies, so callers free nothing.
 */
#include "res/DialogTemplates.h"

#include "res/resource.h"

using namespace dlgstyle;

namespace {

// Low style bits depend on the control kind: 0x0004 is kSingleSel for a list view but kMultiLine
// for an edit, so read dwStyle together with kind.
constexpr DWORD kVisibleChild = kChild | kVisible;

const DLGITEMDATA kAboutItems[] = {
    { IDC_STATIC, "IDC_STATIC", EDlgItemKind::StaticIcon, "", 11, 17, 20, 20,
      kVisibleChild | kIcon, IDR_MAINFRAME },
    { IDC_STATIC, "IDC_STATIC", EDlgItemKind::StaticText, "Forgekit Version 0.901 Beta", 40, 15, 119, 8,
      kVisibleChild | kNoPrefix, 0 },
    { IDOK, "IDOK", EDlgItemKind::PushButton, "OK", 178, 7, 50, 14,
      kVisibleChild | kDefPushButton | kGroup | kTabStop, 0 },
};

// The output pane spans x 12 to 304 and y 178 to 268, inside the group box at 7 to 310 and 166 to
// 274; moving or resizing one means checking the other.
const DLGITEMDATA kMainItems[] = {
    { IDC_BUILD, "IDC_BUILD", EDlgItemKind::PushButton, "&Build", 106, 137, 55, 17,
      kVisibleChild | kDefPushButton | kTabStop, 0 },
    { IDCANCEL, "IDCANCEL", EDlgItemKind::PushButton, "E&xit", 249, 137, 55, 17,
      kVisibleChild | kTabStop, 0 },
    { IDC_LIST, "IDC_LIST", EDlgItemKind::ListView, "List1", 6, 2, 304, 122,
      kVisibleChild | kReport | kSingleSel | kShowSelAlways | kBorder | kTabStop, 0 },
    { IDC_STOP, "IDC_STOP", EDlgItemKind::PushButton, "&Stop", 179, 137, 55, 17,
      kVisibleChild | kDisabled | kTabStop, 0 },
    { IDC_DETAILS, "IDC_DETAILS", EDlgItemKind::CheckBox, " Details", 16, 141, 68, 13,
      kVisibleChild | kAutoCheckBox | kTabStop, 0 },
    { IDC_DETAILS_GROUP, "IDC_DETAILS_GROUP", EDlgItemKind::GroupBox, " Details ", 7, 166, 303, 108,
      kVisibleChild | kGroupBox, 0 },
    { IDC_OUTPUT, "IDC_OUTPUT", EDlgItemKind::Edit, "", 12, 178, 292, 90,
      kVisibleChild | kBorder | kVScroll | kHScroll | kTabStop | kMultiLine | kAutoVScroll | kWantReturn, 0 },
    { IDC_SEPARATOR, "IDC_SEPARATOR", EDlgItemKind::StaticFrame, "", 1, 162, 319, 1,
      kVisibleChild | kBlackFrame | kSunken, 0 },
};

// Item counts come from sizeof, so adding a control needs no change here.
const DLGTEMPLATEDATA kTemplates[] = {
    { IDD_ABOUTBOX, "About Forgekit", "Tahoma", 9, 235, 80,
      kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0,
      kAboutItems, sizeof(kAboutItems) / sizeof(kAboutItems[0]) },
    { IDD_FORGEKIT_DIALOG, "Forgekit", "Tahoma", 9, 320, 281,
      kPopup | kVisible | kCaption | kSysMenu | kModalFrame | kSetFont, kExAppWindow,
      kMainItems, sizeof(kMainItems) / sizeof(kMainItems[0]) },
};

} // namespace

const DLGTEMPLATEDATA* FindDialogTemplate(int nId)
{
    for (const DLGTEMPLATEDATA& tmpl : kTemplates) {
        if (tmpl.nId == nId)
            return &tmpl;
    }
    return nullptr;
}

// The first match wins where ids repeat: IDC_STATIC in the about box finds the icon, never the
// text.
const DLGITEMDATA* FindDialogItem(const DLGTEMPLATEDATA& tmpl, int nId)
{
    for (std::size_t i = 0; i < tmpl.nItems; ++i) {
        if (tmpl.pItems[i].nId == nId)
            return &tmpl.pItems[i];
    }
    return nullptr;
}
