#pragma once
// A list of images of one fixed size, kept side by side in one strip. Pixels of
// the mask colour become transparent when an image is added; drawing can show a
// background colour in their place.
#include "platform/basic_types.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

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
    // cannot be read or nothing was added.
    BOOL AddFromResource(const QString& strPath, QRgb crMask);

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
    // nothing and gives FALSE, as does a missing image.
    BOOL DrawEx(QPainter* pDC, int i, const QPoint& pt, const QSize& sz) const;

private:
    QImage m_imgStrip; // ARGB32 premultiplied, m_nImages * m_cxImage wide
    int m_cxImage = 0;
    int m_cyImage = 0;
    int m_nImages = 0;
    QColor m_crBack;
};
