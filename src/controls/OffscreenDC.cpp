/*
 * Picks the area to paint, gives callers an off-screen painter set up like the target's, and
 * copies the finished picture over in the destructor. The target painter must therefore stay
 * active until the object is gone. Where no buffer is set up, m_bBuffered stays false and drawing
 * goes straight to the target.
 */
#include "controls/OffscreenDC.h"

#include "controls/ImageList.h"

#include <QPaintDevice>
#include <QTransform>

QRect PainterClipBox(QPainter* pDC)
{
    if (pDC->hasClipping())
        return pDC->clipBoundingRect().toAlignedRect();
    QPaintDevice* pDevice = pDC->device();
    if (!pDevice)
        return QRect();
    const QRect rcDevice(0, 0, pDevice->width(), pDevice->height());
    // Undoing the transform gives painter coordinates: after a translation by (10, 0) the device
    // starts at x = -10.
    return pDC->worldTransform().inverted().mapRect(rcDevice);
}

COffscreenDC::COffscreenDC(QPainter* pTargetDC, const QRect& rcClipBox)
    : m_pTargetDC(pTargetDC)
{
    if (!m_pTargetDC || !m_pTargetDC->isActive())
        return;
    m_rcArea = rcClipBox.isEmpty() ? PainterClipBox(m_pTargetDC) : rcClipBox;
    QPaintDevice* pDevice = m_pTargetDC->device();
    if (pDevice->devType() == QInternal::Printer || m_rcArea.isEmpty())
        return;

    // As many device pixels as the target has, so the picture is copied one
    // to one and nothing of it is enlarged.
    const qreal dRatio = PainterDeviceRatio(m_pTargetDC);
    m_imgOffscreen = QImage(m_rcArea.size() * dRatio, QImage::Format_ARGB32_Premultiplied);
    if (m_imgOffscreen.isNull())
        return; // no memory for the picture: draw straight to the target
    m_imgOffscreen.setDevicePixelRatio(dRatio);
    m_imgOffscreen.fill(Qt::transparent);
    if (!m_dcMemory.begin(&m_imgOffscreen))
        return;
    // Callers keep the target's coordinates: for an area at (40, 20), that point lands on the
    // picture's first pixel.
    m_dcMemory.translate(-m_rcArea.topLeft());
    m_dcMemory.setFont(m_pTargetDC->font());
    m_dcMemory.setPen(m_pTargetDC->pen());
    m_dcMemory.setBrush(m_pTargetDC->brush());
    m_dcMemory.setBackground(m_pTargetDC->background());
    m_dcMemory.setBackgroundMode(m_pTargetDC->backgroundMode());
    m_dcMemory.setLayoutDirection(m_pTargetDC->layoutDirection());
    m_bBuffered = TRUE;
}

COffscreenDC::~COffscreenDC()
{
    if (!m_bBuffered)
        return;
    m_dcMemory.end();
    const QPainter::CompositionMode eMode = m_pTargetDC->compositionMode();
    // Source mode replaces the target's pixels, alpha included, rather than blending with them.
    m_pTargetDC->setCompositionMode(QPainter::CompositionMode_Source);
    m_pTargetDC->drawImage(m_rcArea.topLeft(), m_imgOffscreen);
    m_pTargetDC->setCompositionMode(eMode);
}
