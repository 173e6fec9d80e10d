// The check-list, its images and its boxes on screens with more device pixels
// than pixels, read back from real pixels: the list rendered into pictures of
// several device pixel ratios that start out in a colour nothing paints, and
// the images and boxes against the files the artwork program drew.
#include "XListTestUtil.h"

#include "controls/CellPainter.h"
#include "controls/CheckBoxLook.h"
#include "controls/ImageList.h"
#include "res/Icons.h"
#include "res/resource.h"
#include "ui/BannerWnd.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Any pixel that still has this colour after drawing was left unpainted.
const QRgb kSentinel = qRgb(255, 0, 200);
const QRgb kWhite = qRgb(255, 255, 255);

// Rounds up, so a partly covered last row or column still has its pixels: 13 pixels at 1.5 are
// 19.5 and give a picture 20 wide. With the ratio set, painters on the picture work in logical
// pixels.
QImage SentinelImage(QSize sizeLogical, qreal dRatio)
{
    QImage img(QSize(int(std::ceil(sizeLogical.width() * dRatio)), int(std::ceil(sizeLogical.height() * dRatio))),
               QImage::Format_RGB32);
    img.setDevicePixelRatio(dRatio);
    img.fill(kSentinel);
    return img;
}

// Image nImage of an artwork file at nScale, the mask colour made white.
QImage ArtworkImage(const char* pszBase, int nImage, int nScale)
{
    const QString strPath = nScale == 1 ? QStringLiteral(":/%1.bmp").arg(pszBase)
                                        : QStringLiteral(":/%1@%2x.bmp").arg(pszBase).arg(nScale);
    const QImage strip = QImage(strPath).convertToFormat(QImage::Format_RGB32);
    // The images lie side by side in squares of 13 pixels times the scale. Image 2 at scale 3
    // starts at x = 2 * 39 = 78.
    const int nSide = 13 * nScale;
    QImage img = strip.copy(nImage * nSide, 0, nSide, nSide);
    // The mask colour stands for transparency. Making it white gives the picture expected when the
    // image is drawn over a white background, which is what the tests below do.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                img.setPixel(x, y, kWhite);
    return img;
}

// The number of pixels in which two pictures of one size differ.
int DifferentPixels(const QImage& a, const QImage& b)
{
    // One more than all pixels, so a wrong size, or a file that failed to load, can never pass as
    // a match.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                ++n;
    return n;
}

// The average difference per colour channel, from 0 for equal pictures to 255. Both must have the
// same size and not be empty, which the callers ensure. If every pixel differs by 3 in red alone,
// the result is 1.
double MeanChannelDifference(const QImage& a, const QImage& b)
{
    double dSum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            dSum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return dSum / (3.0 * a.width() * a.height());
}

} // namespace

// Paints the list into a picture filled with the sentinel and counts what remains of it.
// Fractional ratios matter most, because there cell edges fall between device pixels and rounding
// can leave gaps between neighbouring cells.
TEST(HighDpi, TheListLeavesNoPixelOfItsRowsUnpaintedAtAnyRatio)
{
    for (qreal dRatio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(dRatio);
        CListRig rig;
        rig.Fill({1, 0, -1, 1, 0, 1});
        // Rows with images and a selected row are included, so that these ways of painting a cell
        // are covered as well.
        rig.m_list.SetCellImage(1, 2, 0);
        rig.m_list.SetCellImage(3, 2, 1);
        rig.m_list.SelectAndFocus(2, FALSE);
        rig.m_list.show();
        // Lets the pending show and layout events run, so that the viewport has its final size
        // before it is measured.
        QApplication::processEvents();
        QWidget* pViewport = rig.m_list.viewport();
        QImage img = SentinelImage(pViewport->size(), dRatio);
        // DrawWindowBackground is left out on purpose: with it, render() would first fill the
        // picture and hide any pixel the list itself misses.
        pViewport->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);

        const int nLast = rig.m_list.GetItemCount() - 1;
        // The lower edge of the last row; together with the header's length it bounds the area the
        // cells must cover.
        const int cyRows = rig.m_list.rowViewportPosition(nLast) + rig.m_list.rowHeight(nLast);
        const int cxRows = rig.m_list.GetHeaderCtrl()->length();
        // Every device pixel the rows cover, the grid lines among them.
        int nUnpainted = 0;
        // Rounded down, so a device pixel only partly inside the rows is not counted. A height of
        // 101 at 1.25 is 126.25, and 126 lines are checked.
        for (int y = 0; y < int(std::floor(cyRows * dRatio)); ++y)
            for (int x = 0; x < int(std::floor(cxRows * dRatio)); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (kSentinel & 0xFFFFFF))
                    ++nUnpainted;
        EXPECT_EQ(nUnpainted, 0);
        // The rest of the viewport is the window's colour, painted as well.
        EXPECT_NE(img.pixel(img.width() - 2, img.height() - 2) & 0xFFFFFF, kSentinel & 0xFFFFFF);
    }
}

// ScaleFor() is expected to pick the smallest artwork scale not below the ratio, so that pictures
// are reduced rather than enlarged: 1.25 takes 2 and 2.5 takes 3. Above the largest scale, 3 is
// used, as for 4.0.
TEST(HighDpi, EveryImageOfBothStripsHasItsPictureAtTwoAndThree)
{
    // However many images the artwork program draws, each one has all three.
    for (const char* pszBase : {"bitmap_130", "bitmap_131"}) {
        SCOPED_TRACE(pszBase);
        CImageList list;
        ASSERT_TRUE(list.Create(13, 13, 4, 0));
        ASSERT_TRUE(list.AddFromResource(QStringLiteral(":/%1.bmp").arg(pszBase), CImageList::kMagenta));
        // Taken from the strip's width, so the test follows the artwork when images are added.
        const int nImages = QImage(QStringLiteral(":/%1.bmp").arg(pszBase)).width() / 13;
        ASSERT_EQ(list.GetImageCount(), nImages);
        // The box test further down uses images 1 and 2 of bitmap_131, so fewer than three would
        // not do.
        ASSERT_GE(nImages, 3);
        for (int i = 0; i < nImages; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list.ScaleFor(i, 1.0), 1);
            EXPECT_EQ(list.ScaleFor(i, 1.25), 2);
            EXPECT_EQ(list.ScaleFor(i, 1.5), 2);
            EXPECT_EQ(list.ScaleFor(i, 2.0), 2);
            EXPECT_EQ(list.ScaleFor(i, 2.5), 3);
            EXPECT_EQ(list.ScaleFor(i, 3.0), 3);
            EXPECT_EQ(list.ScaleFor(i, 4.0), 3);
            EXPECT_EQ(list.GetScaledImage(i, 2).size(), QSize(26, 26));
            EXPECT_EQ(list.GetScaledImage(i, 3).size(), QSize(39, 39));
        }
    }
}

// At whole ratios the drawn image must equal the artwork of that scale pixel for pixel. At 1.5,
// where no artwork fits exactly, it is compared with references scaled from the 2x and the 1x
// file.
TEST(HighDpi, ImagesAreDrawnFromTheArtworkOfTheirRatio)
{
    for (const char* pszBase : {"bitmap_130", "bitmap_131"}) {
        CImageList list;
        list.Create(13, 13, 4, 0);
        list.AddFromResource(QStringLiteral(":/%1.bmp").arg(pszBase), CImageList::kMagenta);
        // Matches the white that ArtworkImage() puts in place of the mask colour.
        list.SetBkColor(Qt::white);
        for (int i = 0; i < list.GetImageCount(); ++i) {
            for (int nScale : {1, 2, 3}) {
                SCOPED_TRACE(QStringLiteral("%1 image %2 at %3").arg(pszBase).arg(i).arg(nScale).toStdString());
                QImage img = SentinelImage(QSize(13, 13), nScale);
                QPainter painter(&img);
                ASSERT_TRUE(list.Draw(&painter, i, QPoint(0, 0)));
                painter.end();
                img.setDevicePixelRatio(1);
                EXPECT_EQ(DifferentPixels(img, ArtworkImage(pszBase, i, nScale)), 0);
                img.save(QString("/tmp/exp/d_%1_%2_%3.png").arg(pszBase).arg(i).arg(nScale)); ArtworkImage(pszBase, i, nScale).save(QString("/tmp/exp/a_%1_%2_%3.png").arg(pszBase).arg(i).arg(nScale));
            }
            // Between two scales: the larger picture reduced, not the 1x one
            // enlarged, with every pixel covered.
            SCOPED_TRACE(QStringLiteral("%1 image %2 at 1.5").arg(pszBase).arg(i).toStdString());
            // The picture is 20 device pixels wide, but the image covers 19.5 of them. The
            // half-covered last row and column are cut off below, leaving 19 x 19 pixels that must
            // all be painted.
            QImage img = SentinelImage(QSize(13, 13), 1.5);
            QPainter painter(&img);
            list.Draw(&painter, i, QPoint(0, 0));
            painter.end();
            const QSize sizeDevice(19, 19);
            img = img.copy(QRect(QPoint(0, 0), sizeDevice));
            img.setDevicePixelRatio(1);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ASSERT_NE(img.pixel(x, y) & 0xFFFFFF, kSentinel & 0xFFFFFF) << x << "," << y;
            // The smooth reduction stands for the right result, the plain enlargement of the 1x
            // image for the wrong one.
            const QImage imgFromTwo = ArtworkImage(pszBase, i, 2).scaled(sizeDevice, Qt::IgnoreAspectRatio,
                                                                          Qt::SmoothTransformation);
            const QImage imgFromOne = ArtworkImage(pszBase, i, 1).scaled(sizeDevice);
            const double dFromTwo = MeanChannelDifference(img, imgFromTwo);
            // Not an exact match, since the list may scale with another filter or offset than this
            // reference; 16 of 255 allows for that.
            EXPECT_LT(dFromTwo, 16.0);
            // Where both references are nearly alike, which of them is closer says nothing, so at
            // least 21 of the 361 pixels must differ first.
            if (DifferentPixels(imgFromTwo, imgFromOne) > 20) {
                EXPECT_LT(dFromTwo, MeanChannelDifference(img, imgFromOne));
            }
        }
    }
}

TEST(HighDpi, TheCellsBoxIsTheArtworksBoxAtEveryWholeRatio)
{
    // A cell 14 pixels high has a 13-pixel box, the size of bitmap 131's.
    const QRect rcCell(0, 0, 60, 14);
    for (int nScale : {1, 2, 3}) {
        for (int nCheck : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("scale %1, check %2").arg(nScale).arg(nCheck).toStdString());
            QImage img = SentinelImage(rcCell.size(), nScale);
            QPainter painter(&img);
            DrawCheckCell(painter, rcCell, QStringLiteral("x"), nCheck, Qt::black, Qt::white, Qt::white, TRUE);
            painter.end();
            img.setDevicePixelRatio(1);
            // Asks for the box's place with the same cell and flag as the drawing above, so the
            // part compared is the part that was drawn.
            const QRect rcBox = CheckBoxRect(rcCell, TRUE);
            ASSERT_EQ(rcBox.size(), QSize(13, 13));
            // The box is in logical pixels and copy() takes device pixels, so both corner and size
            // are multiplied: at scale 2 the 13-pixel box is 26 wide.
            const QImage imgBox = img.copy(QRect(rcBox.topLeft() * nScale, rcBox.size() * nScale));
            // In bitmap_131, image 1 is the empty box and image 2 the ticked one.
            EXPECT_EQ(DifferentPixels(imgBox, ArtworkImage("bitmap_131", nCheck == 1 ? 2 : 1, nScale)), 0);
        }
    }
}

// At these ratios a 13-pixel box has no whole number of device pixels, 16.25 at 1.25 for example.
// Its frame must still be equally wide on all four sides and in its pure colour.
TEST(HighDpi, AtAnyRatioTheBoxSitsOnWholeDevicePixelsWithAnEvenFrame)
{
    for (qreal dRatio : {1.25, 1.5, 1.75, 2.5}) {
        SCOPED_TRACE(dRatio);
        const QRect rcBox(3, 3, 13, 13);
        QImage img = SentinelImage(QSize(20, 20), dRatio);
        QPainter painter(&img);
        DrawCheckBox(painter, rcBox, TRUE, Qt::white);
        painter.end();
        img.setDevicePixelRatio(1);
        const QRgb crFrame = XListBoxFrameColor().rgb() & 0xFFFFFF;
        // The frame's width on each side, along the box's middle row and column.
        const int yMid = img.height() / 2 + 1, xMid = img.width() / 2 + 1;
        // Walks from the picture's edge to the first pixel of the frame's colour, then counts how
        // many follow. There is no check for the picture's end, so the line must cross the frame.
        // A blended edge does not match the colour and is not counted.
        auto runFrom = [&](int x, int y, int dx, int dy) {
            while ((img.pixel(x, y) & 0xFFFFFF) != crFrame) {
                x += dx;
                y += dy;
            }
            int n = 0;
            while ((img.pixel(x, y) & 0xFFFFFF) == crFrame) {
                x += dx;
                y += dy;
                ++n;
            }
            return n;
        };
        // The left side sets the width that the right, top and bottom must repeat.
        const int nLeft = runFrom(0, yMid, 1, 0);
        EXPECT_GE(nLeft, 1);
        EXPECT_EQ(runFrom(img.width() - 1, yMid, -1, 0), nLeft);
        EXPECT_EQ(runFrom(xMid, 0, 0, 1), nLeft);
        EXPECT_EQ(runFrom(xMid, img.height() - 1, 0, -1), nLeft);
        // The tick is there, in its colour only: no blend with the frame.
        int nTick = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                nTick += (img.pixel(x, y) & 0xFFFFFF) == (XListTickColor().rgb() & 0xFFFFFF);
        // The minimum grows with the area, as the tick does: more than 23 pixels at 1.25 and more
        // than 93 at 2.5. Only the exact colour counts, so a tick made of blended pixels alone
        // would fail.
        EXPECT_GT(nTick, int(15 * dRatio * dRatio));
    }
}

// At ratio 2 the 32-pixel icon needs 64 device pixels. The result must equal the 64-pixel file
// exactly, which a smaller picture enlarged to that size would not.
TEST(HighDpi, TheBannerIconAtTwoIsDrawnFromItsOwnSizeNotEnlarged)
{
    const QIcon icon = LoadIconResource(IDI_BANNER);
    const QImage imgSvg64 = QImage(QStringLiteral(":/icon_132_64.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(imgSvg64.isNull()) << "the 64-pixel banner icon rendered from the SVG is missing";
    ASSERT_FALSE(QImage(QStringLiteral(":/icon_132_96.png")).isNull());
    CBannerWnd banner;
    banner.SetBannerIcon(icon);
    // 800 x 126 device pixels are the 400 x 63 banner at ratio 2.
    QImage img(800, 126, QImage::Format_ARGB32);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    banner.PaintBanner(painter, QRect(0, 0, 400, 63), QPalette());
    painter.end();
    img.setDevicePixelRatio(1);
    // The icon at (15, 15), 32 x 32 pixels: 64 x 64 device pixels from (30, 30),
    // over the banner's background.
    QImage imgExpected(64, 64, QImage::Format_ARGB32);
    // The icon's transparent and half-transparent pixels show the banner's colour, so the expected
    // picture needs the same colour beneath it.
    imgExpected.fill(banner.m_crBack);
    QPainter p(&imgExpected);
    p.drawImage(0, 0, imgSvg64);
    p.end();
    EXPECT_EQ(DifferentPixels(img.copy(30, 30, 64, 64), imgExpected), 0);
}
