/*
 * Each place is computed from the stored base, not from the current geometry, so repeated Apply
 * calls never add up and zero growth brings the base back.
 */
#include "ui/GrowLayout.h"

#include <algorithm>

QRect GrowRect(const QRect& rcBase, unsigned fAnchors, int dx, int dy)
{
    dx = std::max(0, dx);
    dy = std::max(0, dy);
    QRect rc = rcBase;
    // With base x 10, width 100 and dx 20, GROW_MOVE_X gives x 30 at width 100, GROW_WIDTH x 10 at
    // width 120.
    if (fAnchors & GROW_MOVE_X)
        rc.translate(dx, 0);
    if (fAnchors & GROW_WIDTH)
        rc.setWidth(rc.width() + dx);
    if (fAnchors & GROW_HEIGHT)
        rc.setHeight(rc.height() + dy);
    return rc;
}

void CGrowLayout::Add(QWidget* pWidget, unsigned fAnchors)
{
    if (pWidget == nullptr)
        return;
    m_items.push_back({ pWidget, pWidget->geometry(), fAnchors });
}

void CGrowLayout::Apply(int dx, int dy) const
{
    for (const GROWITEM& item : m_items) {
        if (item.pWidget.isNull())
            continue;
        const QRect rc = GrowRect(item.rcBase, item.fAnchors, dx, dy);
        // Only a real change reaches the control, so a window that did not
        // grow causes no resize of its children.
        if (item.pWidget->geometry() != rc)
            item.pWidget->setGeometry(rc);
    }
}

QRect CGrowLayout::BaseRect(const QWidget* pWidget) const
{
    // For a widget added twice the first base is returned.
    for (const GROWITEM& item : m_items) {
        if (item.pWidget == pWidget)
            return item.rcBase;
    }
    return QRect();
}
