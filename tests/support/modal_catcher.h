#pragma once
// Catches every modal window (a message box, a dialog run with exec) and
// every message box the moment it is shown, for tests that answer it. The answer runs as soon as
// the window's own event loop handles events, so it never comes before the
// window waits for it, and no timer has to look for the window.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class CModalCatcher : public QObject
{
public:
    explicit CModalCatcher(std::function<void(QWidget*)> onShown)
        : m_onShown(std::move(onShown))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CModalCatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    CModalCatcher(const CModalCatcher&) = delete;
    CModalCatcher& operator=(const CModalCatcher&) = delete;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && pObject->isWidgetType()) {
            auto* pWidget = static_cast<QWidget*>(pObject);
            // The question after a failed step is a message box that leaves
            // the window usable, and is answered as any modal box.
            if (pWidget->isWindow() && (pWidget->isModal() || pWidget->inherits("QMessageBox"))) {
                // Queued on the window: a window gone before it runs drops it,
                // and so does this catcher ending first.
                QPointer<CModalCatcher> pSelf(this);
                QTimer::singleShot(0, pWidget, [pSelf, pWidget] {
                    if (pSelf)
                        pSelf->m_onShown(pWidget);
                });
            }
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_onShown;
};
