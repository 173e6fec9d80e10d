/*
 * The focus widget is noted at construction, but whether it can take the focus back is judged only
 * at destruction.
 */
#include "ui/FocusKeeper.h"

namespace {

bool CanTakeFocus(const QWidget* pWidget)
{
    return pWidget != nullptr && pWidget->isVisible() && pWidget->isEnabled() && pWidget->focusPolicy() != Qt::NoFocus;
}

} // namespace

CFocusKeeper::CFocusKeeper(QWidget* pWindow, QWidget* pFallback)
    : m_pWindow(pWindow), m_pFocus(pWindow ? pWindow->focusWidget() : nullptr), m_pFallback(pFallback)
{
}

CFocusKeeper::~CFocusKeeper()
{
    if (m_pWindow == nullptr)
        return;
    // A widget destroyed meanwhile reads as null here; if the fallback fails too, the focus stays
    // put.
    QWidget* pTarget = CanTakeFocus(m_pFocus) ? m_pFocus.data() : m_pFallback.data();
    if (CanTakeFocus(pTarget))
        pTarget->setFocus(Qt::OtherFocusReason);
}
