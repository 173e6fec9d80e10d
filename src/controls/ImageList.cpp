#include "controls/ImageList.h"

#include <QPainter>
#include <algorithm>

namespace {

// Bounds that keep the strip's width within what one QImage can hold.
constexpr int kMaxImageSide = 1024;
constexpr int kMaxImages = 16384;

} // namespace

BOOL CImageList::Create(int cx, int cy, int nInitial, int nGrow)
{
    (void)nGrow; // QImage reallocates as needed; the growth step has no use here
    DeleteImageList();
    if (cx <= 0 || cy <= 0 || cx > kMaxImageSide || cy > kMaxImageSide)
        return FALSE;
    m_cxImage = cx;
    m_cyImage = cy;
    if (nInitial > 0) {
        m_imgStrip = QImage(cx * std::min(nInitial, 64), cy, QImage::Format_ARGB32_Premultiplied);
        m_imgStrip.fill(Qt::transparent);
    }
    return TRUE;
}

void CImageList::DeleteImageList()
{
    m_imgStrip = QImage();
    m_cxImage = 0;
    m_cyImage = 0;
    m_nImages = 0;
}

int CImageList::Add(const QImage& strip, QRgb crMask)
{
    if (!IsCreated() || strip.isNull() || strip.width() < m_cxImage)
        return -1;
    const int nNew = strip.width() / m_cxImage;
    const int nFirst = m_nImages;
    if (nNew > kMaxImages - m_nImages)
        return -1;
    const int cxNeeded = (m_nImages + nNew) * m_cxImage;

    if (m_imgStrip.isNull() || m_imgStrip.width() < cxNeeded) {
        // Double the room so that adding one image at a time stays linear.
        const int cxRoom = std::max(cxNeeded, std::min(m_imgStrip.isNull() ? 0 : 2 * m_imgStrip.width(), kMaxImages * m_cxImage));
        QImage imgBigger(cxRoom, m_cyImage, QImage::Format_ARGB32_Premultiplied);
        if (imgBigger.isNull())
            return -1; // out of memory: the list stays as it was
        imgBigger.fill(Qt::transparent);
        if (m_nImages > 0) {
            QPainter p(&imgBigger);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), m_imgStrip, QRect(0, 0, m_nImages * m_cxImage, m_cyImage));
        }
        m_imgStrip = imgBigger;
    }

    const QImage src = strip.convertToFormat(QImage::Format_ARGB32);
    const int cyCopy = std::min(src.height(), m_cyImage);
    const QRgb rgbMask = crMask & 0x00FFFFFF;
    const int xDest = nFirst * m_cxImage;
    for (int y = 0; y < m_cyImage; ++y) {
        QRgb* pDest = reinterpret_cast<QRgb*>(m_imgStrip.scanLine(y)) + xDest;
        if (y >= cyCopy) {
            std::fill(pDest, pDest + nNew * m_cxImage, 0u);
            continue;
        }
        const QRgb* pSrc = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < nNew * m_cxImage; ++x) {
            const QRgb c = pSrc[x];
            pDest[x] = (c & 0x00FFFFFF) == rgbMask ? 0u : qPremultiply(c);
        }
    }
    m_nImages += nNew;
    return nFirst;
}

BOOL CImageList::AddFromResource(const QString& strPath, QRgb crMask)
{
    QImage img(strPath);
    if (img.isNull())
        return FALSE;
    return Add(img, crMask) >= 0;
}

BOOL CImageList::GetImageRect(int i, QRect* pRect) const
{
    if (i < 0 || i >= m_nImages || !pRect)
        return FALSE;
    *pRect = QRect(i * m_cxImage, 0, m_cxImage, m_cyImage);
    return TRUE;
}

QImage CImageList::GetImage(int i) const
{
    if (i < 0 || i >= m_nImages)
        return QImage();
    return m_imgStrip.copy(i * m_cxImage, 0, m_cxImage, m_cyImage);
}

QColor CImageList::SetBkColor(const QColor& crBack)
{
    const QColor crOld = m_crBack;
    m_crBack = crBack;
    return crOld;
}

BOOL CImageList::Draw(QPainter* pDC, int i, const QPoint& pt) const
{
    return DrawEx(pDC, i, pt, QSize(0, 0));
}

BOOL CImageList::DrawEx(QPainter* pDC, int i, const QPoint& pt, const QSize& sz) const
{
    if (!pDC || i < 0 || i >= m_nImages || sz.width() < 0 || sz.height() < 0)
        return FALSE;
    const int cx = sz.width() == 0 ? m_cxImage : std::min(sz.width(), m_cxImage);
    const int cy = sz.height() == 0 ? m_cyImage : std::min(sz.height(), m_cyImage);
    const QRect rcTarget(pt, QSize(cx, cy));
    if (m_crBack.isValid())
        pDC->fillRect(rcTarget, m_crBack);
    pDC->drawImage(rcTarget, m_imgStrip, QRect(i * m_cxImage, 0, cx, cy));
    return TRUE;
}
