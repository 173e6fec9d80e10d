#pragma once
// Turns a dialog template (res/DialogTemplates.h) into child widgets of a
// dialog at the template's pixel positions. No Qt layouts: a control sits
// exactly where its dialog-unit rectangle says, as on the platform the
// templates were drawn for.
#include "platform/basic_types.h"
#include "res/DialogTemplates.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

class QDialog;
class QWidget;

// The widget property that carries a control's id.
extern const char* const kDlgCtrlIdProperty;

// The font a dialog is built with. On a desktop whose font is of the usual
// size (up to kUsualDesktopPoints) that is the template's font, its face and
// point size (fontconfig substitutes a face that is not installed), so the
// dialog looks as it was drawn. A larger desktop font, which is the
// application's font, is taken as it is: the dialog units follow it, so the
// whole dialog grows with it.
constexpr double kUsualDesktopPoints = 10.0;
QFont DialogTemplateFont(const DLGTEMPLATEDATA& tmpl);

// How much taller the font of a dialog built from template nTemplateId is
// than the template's own: 1 on a desktop with a font of the usual size. For
// what is measured in pixels beside the template (the banner's fonts).
double DialogFontScale(int nTemplateId);

// Dialog base units of a font: width() the rounded average width of the
// letters A-Z and a-z, height() the font's height.
QSize DialogBaseUnits(const QFont& font);

// Dialog units to pixels: x = dlu_x * baseX / 4, y = dlu_y * baseY / 8. The
// right and bottom edges are mapped as edges, so neighbouring controls that
// touch in dialog units touch in pixels.
QRect MapDialogRect(const QRect& rcDlu, const QSize& sizeBase);

// A widget the dialog owns that takes a template control's place instead of
// one the builder would create (the dialog's data exchange): control id and
// widget. The builder parents, places and styles it like its own.
typedef std::vector<std::pair<int, QWidget*>> DLGBINDINGS;

// Builds template nTemplateId into pDlg: caption, font, window flags, client
// size, and one widget per control in template order, which is also the
// creation order, the stacking order and the tab order. Each widget carries
// its id (property kDlgCtrlIdProperty) and the template's name as its object
// name. FALSE for an unknown template or a null dialog.
BOOL BuildDialogFromTemplate(QDialog* pDlg, int nTemplateId, const DLGBINDINGS& bindings = DLGBINDINGS());

// The first child of pDlg with control id nId, or nullptr.
QWidget* GetDlgItem(const QWidget* pDlg, int nId);

// The id a widget was built with, or 0 for a widget without one.
int GetDlgCtrlID(const QWidget* pWidget);
