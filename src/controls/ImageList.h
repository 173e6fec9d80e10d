#pragma once
// A list of images of one fixed size, kept side by side in one strip. Pixels of
// the mask colour become transparent when an image is added; drawing can show a
// background colour in their place. Beside the strip the list may hold the same
// images drawn at two and three device pixels per pixel, for screens that have
// more than one: drawing takes the one that suits the painter's device.
#include "platform/basic_types.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// Device pixels per pixel of what pDC paints on: the scale of its transform to
// the device, which (unlike the device's own ratio) also holds for a widget
// rendered into a picture of another ratio. 1 for a painter without a device.
qreal PainterDeviceRatio(const QPainter* pDC);

class CImageList
{
public:
    // The mask colour of the tool's artwork.
    static constexpr QRgb kMagenta = 0xFFFF00FF;

    CImageList() = default;

    // Makes an empty list of cx x cy images. nInitial and nGrow are capacity
    // hints only: the list grows as images are added. FALSE when either size
    // is not positive or above 1024; a list created before is emptied.
    BOOL Create(int cx, int cy, int nInitial, int nGrow);
    // Empties the list and forgets its image size.
    void DeleteImageList();
    BOOL IsCreated() const { return m_cxImage > 0; }

    // Cuts strip into cx-wide images from its left edge (a remainder narrower
    // than cx is dropped; rows beyond cy are dropped, missing rows stay
    // transparent) and appends them. Pixels whose colour equals crMask (alpha
    // ignored) become transparent. Returns the index of the first image added,
    // -1 when the list is not created, the strip is null or narrower than cx,
    // or there is no memory for it (the list is then unchanged).
    int Add(const QImage& strip, QRgb crMask);
    // Loads the image file at strPath (a Qt resource path such as
    // ":/bitmap_131.bmp" or a file) and adds it as Add does. FALSE when the file
    // cannot be read or nothing was added. The same images drawn larger, in
    // files named with "@2x" and "@3x" before the extension
    // (":/bitmap_131@2x.bmp"), are taken in beside them when they are there.
    BOOL AddFromResource(const QString& strPath, QRgb crMask);
    // Gives the images from nFirst on a picture at nScale (2 or 3) device
    // pixels per pixel: strip holds them side by side, each cx * nScale by
    // cy * nScale. FALSE, and nothing kept, for another scale, images that are
    // not in the list, or a strip of another size than theirs.
    BOOL AddScaled(int nFirst, const QImage& strip, QRgb crMask, int nScale);
    // The scale image i is drawn from on a device with dRatio device pixels per
    // pixel: the smallest one held that is at least dRatio, else the largest
    // held (1 when the image has no larger picture).
    int ScaleFor(int i, qreal dRatio) const;
    // Image i at nScale as a picture of its own; a null image when there is no
    // image i or no picture of it at that scale.
    QImage GetScaledImage(int i, int nScale) const;

    int GetImageCount() const { return m_nImages; }
    QSize GetImageSize() const { return QSize(m_cxImage, m_cyImage); }
    // The bounding rectangle of image i within the strip; FALSE when there is
    // no image i.
    BOOL GetImageRect(int i, QRect* pRect) const;
    // Image i as a picture of its own, with its transparent pixels; a null
    // image when there is no image i.
    QImage GetImage(int i) const;

    // The background drawn under the masked pixels. An invalid QColor (the
    // default) means none: masked pixels stay transparent. Returns the
    // previous colour.
    QColor SetBkColor(const QColor& crBack);
    QColor GetBkColor() const { return m_crBack; }

    // Draws image i with its top-left corner at pt. FALSE when there is no
    // image i or no painter.
    BOOL Draw(QPainter* pDC, int i, const QPoint& pt) const;
    // Draws the top-left sz part of image i at pt, cut to the image size. A
    // width or height of 0 stands for the image's own; a negative one draws
    // nothing and gives FALSE, as does a missing image. On a device with more
    // than one device pixel per pixel the picture of ScaleFor is drawn,
    // reduced smoothly where the ratio lies between two scales.
    BOOL DrawEx(QPainter* pDC, int i, const QPoint& pt, const QSize& sz) const;

private:
    // Strip and the pictures at 2 and 3 for images [0, count) at that scale.
    static constexpr int kMaxScale = 3;
    struct SCALEDSTRIP
    {
        QImage imgStrip;
        int nImages = 0; // images 0 .. nImages - 1 have a picture at this scale
    };
    SCALEDSTRIP m_arrScaled[kMaxScale - 1];

    QImage m_imgStrip; // ARGB32 premultiplied, m_nImages * m_cxImage wide
    int m_cxImage = 0;
    int m_cyImage = 0;
    int m_nImages = 0;
    QColor m_crBack;
};
