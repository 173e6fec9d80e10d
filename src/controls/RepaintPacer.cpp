/*
 * Spaces out repaints by switching off updates on the held widgets until a frame's time has passed
 * since the painted widget's last paint. The event filter stamps each paint, Hold starts the pause
 * and Release ends it.
 */
#include "controls/RepaintPacer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

CRepaintPacer::CRepaintPacer(QWidget* pPainted, std::vector<QWidget*> held, int nFrameMs)
    : QObject(pPainted)
    , m_pPainted(pPainted)
    , m_nFrameMs(nFrameMs)
{
    for (QWidget* pWidget : held)
        m_held.emplace_back(pWidget);
    pPainted->installEventFilter(this);
}

void CRepaintPacer::Hold()
{
    if (m_bHeld || !m_pPainted->isVisible() || !m_lastPaint.isValid())
        return;
    // With a frame of 40 ms and a paint 15 ms ago, updates stay off for the remaining 25 ms.
    const qint64 nSincePaint = m_lastPaint.elapsed();
    if (nSincePaint >= m_nFrameMs)
        return;
    m_bHeld = true;
    SetUpdatesEnabled(false);
    // Tied to this object: a pacer that goes takes its timer with it.
    QTimer::singleShot(static_cast<int>(m_nFrameMs - nSincePaint), this, &CRepaintPacer::Release);
}

bool CRepaintPacer::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject == m_pPainted && pEvent->type() == QEvent::Paint)
        m_lastPaint.start();
    return QObject::eventFilter(pObject, pEvent);
}

void CRepaintPacer::Release()
{
    m_bHeld = false;
    SetUpdatesEnabled(true);
}

void CRepaintPacer::SetUpdatesEnabled(bool bEnabled)
{
    // A held widget may have been destroyed meanwhile; its QPointer is then null.
    for (const QPointer<QWidget>& pWidget : m_held)
        if (pWidget)
            pWidget->setUpdatesEnabled(bEnabled);
}
