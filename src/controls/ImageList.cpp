/*
 * Cuts picture strips into equal images, turns their mask colour transparent and keeps them side
 * by side, so image i starts at column i times the image width. Create fixes the image size and
 * must succeed before Add takes anything. AddFromResource runs Add first and AddScaled after it,
 * since larger pictures attach to images already counted. DrawEx measures the painter with
 * PainterDeviceRatio and lets ScaleFor pick the strip to draw from.
 */
#include "controls/ImageList.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

// Bounds that keep the strip's width within what one QImage can hold.
constexpr int kMaxImageSide = 1024;
constexpr int kMaxImages = 16384;

} // namespace

qreal PainterDeviceRatio(const QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive())
        return 1.0;
    // The determinant is the factor by which areas grow, so its root is the factor for a side: a
    // scale of 1.5 both ways gives 2.25 and from it 1.5, while a pure rotation gives 1.
    const QTransform t = pDC->deviceTransform();
    // The length a pixel's side takes on the device, also under rotation.
    const qreal dRatio = std::sqrt(std::abs(t.determinant()));
    return dRatio > 0 ? dRatio : 1.0;
}

BOOL CImageList::Create(int cx, int cy, int nInitial, int nGrow)
{
    (void)nGrow; // QImage reallocates as needed; the growth step has no use here
    DeleteImageList();
    if (cx <= 0 || cy <= 0 || cx > kMaxImageSide || cy > kMaxImageSide)
        return FALSE;
    m_cxImage = cx;
    m_cyImage = cy;
    if (nInitial > 0) {
        // At most 64 images are reserved ahead, whatever the hint. m_nImages stays 0, and Add
        // makes the strip itself if this one could not be allocated.
        m_imgStrip = QImage(cx * std::min(nInitial, 64), cy, QImage::Format_ARGB32_Premultiplied);
        m_imgStrip.fill(Qt::transparent);
    }
    return TRUE;
}

void CImageList::DeleteImageList()
{
    // The background colour from SetBkColor is kept, so it also survives Create, which calls this
    // before it checks the new size.
    m_imgStrip = QImage();
    for (SCALEDSTRIP& scaled : m_arrScaled)
        scaled = SCALEDSTRIP();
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

    // The strip may be wider than its images fill. With 16-pixel images and a full strip of 4, a
    // fifth needs 80 columns and gets 128, so the next three fit without copying.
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

    // Colours are compared before premultiplying, because the premultiplied value of a
    // half-transparent pixel no longer holds its own colour and would miss the mask.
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

namespace {

// The strip's pixels with the mask colour made transparent, premultiplied.
QImage MaskedPixels(const QImage& strip, QRgb crMask)
{
    QImage img = strip.convertToFormat(QImage::Format_ARGB32);
    // A file named "@2x" is read as a picture of ratio 2; here its pixels are
    // taken one for one.
    img.setDevicePixelRatio(1);
    const QRgb rgbMask = crMask & 0x00FFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* pLine = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            pLine[x] = (pLine[x] & 0x00FFFFFF) == rgbMask ? 0u : pLine[x];
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString ScaledPath(const QString& strPath, int nScale)
{
    const int nDot = strPath.lastIndexOf(QLatin1Char('.'));
    const int nSlash = strPath.lastIndexOf(QLatin1Char('/'));
    const QString strSuffix = QStringLiteral("@%1x").arg(nScale);
    // A dot marks an extension when it comes after the last slash and is not the name's first
    // character. Otherwise the suffix goes at the end, so "a.b/name" becomes "a.b/name@2x".
    if (nDot <= nSlash + 1)
        return strPath + strSuffix;
    return strPath.left(nDot) + strSuffix + strPath.mid(nDot);
}

} // namespace

BOOL CImageList::AddFromResource(const QString& strPath, QRgb crMask)
{
    QImage img(strPath);
    if (img.isNull())
        return FALSE;
    const int nFirst = Add(img, crMask);
    if (nFirst < 0)
        return FALSE;
    for (int nScale = 2; nScale <= kMaxScale; ++nScale) {
        const QImage imgScaled(ScaledPath(strPath, nScale));
        if (!imgScaled.isNull())
            AddScaled(nFirst, imgScaled, crMask, nScale);
    }
    return TRUE;
}

BOOL CImageList::AddScaled(int nFirst, const QImage& strip, QRgb crMask, int nScale)
{
    // An nFirst below m_nImages also means that the image size is set, so the division below
    // cannot be by zero.
    if (nScale < 2 || nScale > kMaxScale || nFirst < 0 || nFirst >= m_nImages || strip.isNull())
        return FALSE;
    const int cxScaled = m_cxImage * nScale;
    const int cyScaled = m_cyImage * nScale;
    const int nNew = strip.width() / cxScaled;
    // Unlike Add, this drops no remainder: for 16 x 16 images at scale 2 the strip must be 32
    // high, and a width of 96 gives three images while 100 is refused.
    if (strip.height() != cyScaled || strip.width() != nNew * cxScaled || nNew == 0 || nFirst + nNew > m_nImages)
        return FALSE;
    SCALEDSTRIP& scaled = m_arrScaled[nScale - 2];
    // Pictures cover images from 0 without a gap, so ScaleFor needs one count.
    if (nFirst > scaled.nImages)
        return FALSE;
    const int cxNeeded = (nFirst + nNew) * cxScaled;
    if (scaled.imgStrip.width() < cxNeeded) {
        QImage imgBigger(cxNeeded, cyScaled, QImage::Format_ARGB32_Premultiplied);
        if (imgBigger.isNull())
            return FALSE;
        imgBigger.fill(Qt::transparent);
        if (!scaled.imgStrip.isNull()) {
            QPainter p(&imgBigger);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), scaled.imgStrip);
        }
        scaled.imgStrip = imgBigger;
    }
    QPainter p(&scaled.imgStrip);
    // Source mode replaces what is there, so pixels masked in the new strip also erase an older
    // picture at the same place.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(nFirst * cxScaled, 0), MaskedPixels(strip, crMask));
    p.end();
    // Replacing earlier pictures must not lower the count: with 5 held, new ones for images 1 and
    // 2 leave it at 5.
    scaled.nImages = std::max(scaled.nImages, nFirst + nNew);
    return TRUE;
}

int CImageList::ScaleFor(int i, qreal dRatio) const
{
    // A ratio a hair above a whole number is that number, as screens report it.
    constexpr qreal kSlack = 0.01;
    if (dRatio <= 1 + kSlack)
        return 1;
    int nChosen = 1;
    for (int nScale = 2; nScale <= kMaxScale; ++nScale) {
        // Skipping rather than stopping lets scale 3 be found when an image has no picture at 2.
        if (i < 0 || i >= m_arrScaled[nScale - 2].nImages)
            continue;
        nChosen = nScale;
        // With 2 and 3 held, a ratio of 1.5 or 2.005 stops at 2 and 2.5 goes on to 3. With 2
        // alone, a ratio of 3 ends at 2.
        if (nScale + kSlack >= dRatio)
            break;
    }
    return nChosen;
}

QImage CImageList::GetScaledImage(int i, int nScale) const
{
    if (nScale == 1)
        return GetImage(i);
    if (i < 0 || nScale < 2 || nScale > kMaxScale || i >= m_arrScaled[nScale - 2].nImages)
        return QImage();
    const int cx = m_cxImage * nScale;
    return m_arrScaled[nScale - 2].imgStrip.copy(i * cx, 0, cx, m_cyImage * nScale);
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
    // The zeros must be spelled out: a default QSize is -1 by -1, which DrawEx refuses.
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
    const qreal dRatio = PainterDeviceRatio(pDC);
    const int nScale = ScaleFor(i, dRatio);
    if (nScale == 1) {
        pDC->drawImage(rcTarget, m_imgStrip, QRect(i * m_cxImage, 0, cx, cy));
        return TRUE;
    }
    // Between two scales the larger picture is reduced, never a smaller one
    // enlarged, and smoothly, so no row or column of it is doubled.
    pDC->save();
    // For a 16-pixel image at ratio 1.5, 32 columns shrink to 24 and need smoothing. Where ratio
    // and scale agree the pixel counts match, and a plain copy keeps the edges sharp.
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, std::abs(nScale - dRatio) > 0.01);
    pDC->drawImage(QRectF(rcTarget), m_arrScaled[nScale - 2].imgStrip,
                   QRectF(i * m_cxImage * nScale, 0, cx * nScale, cy * nScale));
    pDC->restore();
    return TRUE;
}
