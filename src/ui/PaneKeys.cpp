#include "ui/PaneKeys.h"

#include "ui/MsgOutPut.h"

#include <QAbstractButton>
#include <QPointer>
#include <QShortcut>

void InstallPaneKeys(QWidget* pWindow, CMsgOutPut* pPane, QAbstractButton* pDetails)
{
    const QPointer<QAbstractButton> details(pDetails);
    auto bind = [&](QKeySequence keys, auto go) {
        auto* pShortcut = new QShortcut(keys, pWindow);
        // The pane's own find bar and the list keep their keys; these have
        // no other meaning anywhere in the window.
        pShortcut->setContext(Qt::WindowShortcut);
        QObject::connect(pShortcut, &QShortcut::activated, pPane, [pPane, details, go] {
            if (details && !details->isChecked() && details->isEnabled())
                details->click();
            go(pPane);
        });
    };
    bind(QKeySequence(Qt::Key_F4), [](CMsgOutPut* p) { p->GoToLink(true); });
    bind(QKeySequence(Qt::SHIFT | Qt::Key_F4), [](CMsgOutPut* p) { p->GoToLink(false); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_E), [](CMsgOutPut* p) { p->GoToFirstError(); });
}
