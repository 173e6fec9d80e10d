/*
 * Turns dialog-unit rectangles into child widgets at fixed pixel positions. A font is chosen
 * first, the template's or a larger desktop one, and its measured base units scale both the dialog
 * and its controls. Each template item then takes its bound widget or gets a new one, which is
 * tagged with its id, styled, placed and linked into the tab order. The id lookups read that same
 * tag back, so they depend on the builder having run.
 */
#include "ui/DialogBuilder.h"

#include "platform/system_metrics.h"
#include "res/Icons.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

const char* const kDlgCtrlIdProperty = "dlgCtrlId";

namespace {

using namespace dlgstyle;

QWidget* CreateControl(const DLGITEMDATA& item, QDialog* pDlg)
{
    const QString strText = QString::fromUtf8(item.pszText);
    switch (item.kind) {
    case EDlgItemKind::PushButton: {
        QPushButton* pButton = new QPushButton(strText, pDlg);
        if (item.dwStyle & kDefPushButton)
            pButton->setDefault(true);
        return pButton;
    }
    case EDlgItemKind::CheckBox:
        return new QCheckBox(strText, pDlg);
    case EDlgItemKind::GroupBox:
        return new QGroupBox(strText, pDlg);
    case EDlgItemKind::StaticFrame: {
        QFrame* pFrame = new QFrame(pDlg);
        pFrame->setFrameShape(QFrame::HLine);
        pFrame->setFrameShadow((item.dwStyle & kSunken) ? QFrame::Sunken : QFrame::Plain);
        return pFrame;
    }
    case EDlgItemKind::StaticText: {
        QLabel* pLabel = new QLabel(pDlg);
        // Set before the text, so that text looking like markup is shown literally.
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setText(strText);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return pLabel;
    }
    case EDlgItemKind::StaticIcon: {
        QLabel* pLabel = new QLabel(pDlg);
        pLabel->setPixmap(LoadIconPixmap(item.nIconId, GetSystemMetrics(SM_CXICON)));
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return pLabel;
    }
    case EDlgItemKind::Edit:
    case EDlgItemKind::ListView:
        // Without a bound widget these stay unbuilt: no dialog of ours has
        // one it does not bind.
        return nullptr;
    }
    return nullptr;
}

void ApplyStyle(QWidget* pWidget, const DLGITEMDATA& item)
{
    if (item.dwStyle & kDisabled)
        pWidget->setEnabled(false);
    // Widgets that take no focus, such as labels, stay that way. The others without the tab-stop
    // style can still be focused by a click, but Tab passes over them.
    if (pWidget->focusPolicy() != Qt::NoFocus)
        pWidget->setFocusPolicy((item.dwStyle & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    // An edit control with scroll-bar styles always shows its bars.
    if (QAbstractScrollArea* pArea = qobject_cast<QAbstractScrollArea*>(pWidget)) {
        if (item.kind == EDlgItemKind::Edit) {
            pArea->setVerticalScrollBarPolicy((item.dwStyle & kVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            pArea->setHorizontalScrollBarPolicy((item.dwStyle & kHScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        }
    }
}

// With duplicate ids the first binding wins.
QWidget* FindBinding(const DLGBINDINGS& bindings, int nId)
{
    for (const auto& binding : bindings) {
        if (binding.first == nId)
            return binding.second;
    }
    return nullptr;
}

} // namespace

namespace {

QFont TemplatesOwnFont(const DLGTEMPLATEDATA& tmpl)
{
    QFont font(QString::fromUtf8(tmpl.pszFontFace));
    font.setPointSize(tmpl.nPointSize);
    return font;
}

} // namespace

QFont DialogTemplateFont(const DLGTEMPLATEDATA& tmpl)
{
    // The application font is asked for only when a full QApplication exists; with none, or with a
    // plainer application object, the template's font decides.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return TemplatesOwnFont(tmpl);
    // The size the desktop's font has on the screen, also for one set in
    // pixels.
    const QFont fontDesktop = QApplication::font();
    if (QFontInfo(fontDesktop).pointSizeF() <= kUsualDesktopPoints)
        return TemplatesOwnFont(tmpl);
    return fontDesktop;
}

double DialogFontScale(int nTemplateId)
{
    const DLGTEMPLATEDATA* pTmpl = FindDialogTemplate(nTemplateId);
    if (pTmpl == nullptr)
        return 1.0;
    const int cyOwn = DialogBaseUnits(TemplatesOwnFont(*pTmpl)).height();
    const int cyUsed = DialogBaseUnits(DialogTemplateFont(*pTmpl)).height();
    // The cast keeps the fraction: an own height of 16 and a used height of 24 give 1.5. A smaller
    // or equal font gives 1, so the result never shrinks anything.
    return cyOwn > 0 && cyUsed > cyOwn ? double(cyUsed) / cyOwn : 1.0;
}

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // Integer steps round to the nearest pixel: a total of 390 is 7.5 per letter, and 390 / 26 =
    // 15, (15 + 1) / 2 = 8.
    const int cxAll = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounded average of the 52 letters, as the platform computes it.
    return QSize((cxAll / 26 + 1) / 2, fm.height());
}

QRect MapDialogRect(const QRect& rcDlu, const QSize& sizeBase)
{
    const int left = rcDlu.x() * sizeBase.width() / 4;
    const int top = rcDlu.y() * sizeBase.height() / 8;
    // Scaling the width by itself would open gaps. With a base width of 7, x = 5 and width 5 give
    // left 8 and right 70 / 4 = 17, where a neighbour at x = 10 starts too; the width alone would
    // scale to 8 and end at 16.
    const int right = (rcDlu.x() + rcDlu.width()) * sizeBase.width() / 4;
    const int bottom = (rcDlu.y() + rcDlu.height()) * sizeBase.height() / 8;
    return QRect(left, top, right - left, bottom - top);
}

BOOL BuildDialogFromTemplate(QDialog* pDlg, int nTemplateId, const DLGBINDINGS& bindings)
{
    const DLGTEMPLATEDATA* pTmpl = FindDialogTemplate(nTemplateId);
    // Checked before the dialog is touched, so FALSE leaves it as it was.
    if (pDlg == nullptr || pTmpl == nullptr)
        return FALSE;

    // A fixed frame with a caption, a system menu (close button) and no
    // minimise or maximise box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (pTmpl->dwStyle & kSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Changing the flags hides a window that is already shown, so the caller shows the dialog
    // after building it.
    pDlg->setWindowFlags(flags);
    pDlg->setSizeGripEnabled(false);
    pDlg->setWindowTitle(QString::fromUtf8(pTmpl->pszCaption));

    const QFont font = DialogTemplateFont(*pTmpl);
    pDlg->setFont(font);
    const QSize sizeBase = DialogBaseUnits(font);
    pDlg->resize(MapDialogRect(QRect(0, 0, pTmpl->cx, pTmpl->cy), sizeBase).size());

    QWidget* pPrevTab = nullptr;
    for (std::size_t i = 0; i < pTmpl->nItems; ++i) {
        const DLGITEMDATA& item = pTmpl->pItems[i];
        QWidget* pWidget = FindBinding(bindings, item.nId);
        // The dialog becomes the owner. A change of parent also hides the widget; setVisible
        // further down settles whether it appears.
        if (pWidget != nullptr)
            pWidget->setParent(pDlg);
        else
            pWidget = CreateControl(item, pDlg);
        // An edit or list view without a binding is skipped and leaves no hole in the tab chain.
        if (pWidget == nullptr)
            continue;

        pWidget->setObjectName(QString::fromUtf8(item.pszName));
        pWidget->setProperty(kDlgCtrlIdProperty, item.nId);
        // Set on each widget, since the dialog's font does not override one that a bound widget
        // already set for itself.
        pWidget->setFont(font);
        ApplyStyle(pWidget, item);

        QRect rc = MapDialogRect(QRect(item.x, item.y, item.cx, item.cy), sizeBase);
        // Icons keep the mapped position but take the system icon size, matching the pixmap loaded
        // for them, so they do not grow with the font.
        if (item.kind == EDlgItemKind::StaticIcon)
            rc.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
        pWidget->setGeometry(rc);
        pWidget->raise(); // later controls lie above earlier ones, whatever their history
        pWidget->setVisible((item.dwStyle & kVisible) != 0);

        // Tested after ApplyStyle, which never turns focus off, so click-only widgets join the
        // chain as well. Each widget is linked behind the previous one, which yields template
        // order.
        if (pWidget->focusPolicy() != Qt::NoFocus) {
            if (pPrevTab != nullptr)
                QWidget::setTabOrder(pPrevTab, pWidget);
            pPrevTab = pWidget;
        }
    }
    return TRUE;
}

QWidget* GetDlgItem(const QWidget* pDlg, int nId)
{
    if (pDlg == nullptr)
        return nullptr;
    // Only direct children count, so the inner parts of a composite widget are never returned.
    const QList<QWidget*> children = pDlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* pChild : children) {
        if (GetDlgCtrlID(pChild) == nId)
            return pChild;
    }
    return nullptr;
}

int GetDlgCtrlID(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return 0;
    const QVariant id = pWidget->property(kDlgCtrlIdProperty);
    // 0 stands for no id, so GetDlgItem asked for 0 also matches a child that was never tagged.
    return id.isValid() ? id.toInt() : 0;
}
