#pragma once
// Flicker-free painting: everything drawn through GetPainter() lands in an
// off-screen picture the size of the target's clip box, in the target's own
// coordinates, and reaches the target in one copy when the object goes away.
// A printer target is drawn on directly.
#include "platform/basic_types.h"

#include <QImage>
#include <QPainter>
#include <QRect>

// A painter's clip box in its own coordinates: its clipping when it has
// some, else its whole device; empty without a device.
QRect PainterClipBox(QPainter* pDC);

class COffscreenDC
{
public:
    // rcClipBox is the part of the target to be painted, in the target
    // painter's coordinates (usually the paint event's rectangle). An empty
    // rectangle means the target painter's own clip box, or its whole device
    // when it has no clipping.
    COffscreenDC(QPainter* pTargetDC, const QRect& rcClipBox = QRect());
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // The painter to draw with: the off-screen one while buffered, else the
    // target. It starts with the target's font, pen, brush and background.
    QPainter* GetPainter() { return m_bBuffered ? &m_dcMemory : m_pTargetDC; }
    BOOL IsBuffered() const { return m_bBuffered; }
    QRect GetArea() const { return m_rcArea; }

private:
    QImage m_imgOffscreen;
    QPainter m_dcMemory;
    QPainter* m_pTargetDC;
    QRect m_rcArea;
    BOOL m_bBuffered = FALSE;
};
