/*
 * Checks CImageList against known pixels on a small canvas, and checks the two resource bitmaps
 * that feed it. A list has to go through Create and then Add or AddFromResource before there is an
 * image to read or draw, and the indexes the tests expect follow from the order of those adds. The
 * last two tests turn to the bitmaps themselves: their headers and shapes, and whether the drawing
 * program still writes the same bytes. No test uses another's list.
 */
#include "controls/ImageList.h"
#include "test_support.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The alpha byte is FF because pixel() reports RGB32 pixels as opaque; with another alpha the
// comparisons would not match.
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBoxFrame = 0xFF336699;

QImage Canvas(QRgb crFill, int cx = 40, int cy = 20)
{
    QImage img(cx, cy, QImage::Format_RGB32);
    img.fill(crFill);
    return img;
}

// Pixels of img equal to crExpected, counted inside rc and outside it.
std::pair<int, int> CountInsideOutside(const QImage& img, const QRect& rc, QRgb crExpected)
{
    int nInside = 0, nOutside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == crExpected)
                (rc.contains(x, y) ? nInside : nOutside)++;
    return {nInside, nOutside};
}

QByteArray ReadAll(const QString& strPath)
{
    // A file that cannot be opened gives the same empty array as an empty file, so the length has
    // to be checked before two results are compared.
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ImageList, StripIsCutIntoImagesOfTheListSize)
{
    CImageList list;
    EXPECT_EQ(list.Add(QImage(":/bitmap_131.bmp"), CImageList::kMagenta), -1) << "not created yet";
    EXPECT_FALSE(list.Create(0, 13, 3, 1));
    ASSERT_TRUE(list.Create(13, 13, 3, 1));
    EXPECT_EQ(list.Add(QImage(12, 13, QImage::Format_RGB32), CImageList::kMagenta), -1) << "narrower than one image";
    EXPECT_EQ(list.Add(QImage(), CImageList::kMagenta), -1);
    EXPECT_EQ(list.GetImageCount(), 0);

    // Add returns the index of the first image it appended. The 39-pixel strip gives images 0 to 2
    // and bitmap 130 the next five, 3 to 7, so the 30-pixel strip starts at 8; it holds 30 / 13 =
    // 2 whole images, which makes 10.
    EXPECT_EQ(list.Add(QImage(":/bitmap_131.bmp"), CImageList::kMagenta), 0);
    ASSERT_TRUE(list.AddFromResource(":/bitmap_130.bmp", CImageList::kMagenta));
    EXPECT_FALSE(list.AddFromResource(":/no_such_bitmap.bmp", CImageList::kMagenta));
    EXPECT_EQ(list.Add(QImage(30, 13, QImage::Format_RGB32), CImageList::kMagenta), 8) << "a 4-pixel remainder is dropped";
    EXPECT_EQ(list.GetImageCount(), 10);
    EXPECT_EQ(list.GetImageSize(), QSize(13, 13));

    QRect rc;
    // The images lie side by side in one row, so image 2 starts at 2 * 13 = 26.
    ASSERT_TRUE(list.GetImageRect(2, &rc));
    EXPECT_EQ(rc, QRect(26, 0, 13, 13));
    EXPECT_FALSE(list.GetImageRect(10, &rc));
    EXPECT_FALSE(list.GetImageRect(-1, &rc));
    EXPECT_TRUE(list.GetImage(10).isNull());
    // Image 3 is the first status image: the green disc of bitmap 130.
    EXPECT_GT(qGreen(list.GetImage(3).pixel(6, 2)), 2 * qRed(list.GetImage(3).pixel(6, 2)));
}

TEST(ImageList, MaskedPixelsShowTheBackgroundColourOrStayTransparent)
{
    CImageList list;
    ASSERT_TRUE(list.Create(13, 13, 3, 1));
    ASSERT_TRUE(list.AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta));
    const QRect rcImage(5, 4, 13, 13);

    // An invalid QColor stands for no background. crAtCorner is the image's pixel (0, 0) and
    // crInside its pixel (6, 6), which land at (5, 4) and (11, 10) of the canvas.
    struct Case { const char* pszName; int nImage; QColor crBack; QRgb crAtCorner; QRgb crInside; };
    const Case cases[] = {
        {"empty image, no background", 0, QColor(), kBlue, kBlue},
        {"empty image, red background", 0, QColor(kRed), kRed, kRed},
        {"box, red background", 1, QColor(kRed), kBoxFrame, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        QImage img = Canvas(kBlue);
        list.SetBkColor(c.crBack);
        EXPECT_EQ(list.GetBkColor(), c.crBack);
        {
            // The painter has to be gone before the pixels are read, so that its drawing is
            // finished.
            QPainter p(&img);
            ASSERT_TRUE(list.Draw(&p, c.nImage, rcImage.topLeft()));
        }
        EXPECT_EQ(img.pixel(5, 4), c.crAtCorner);
        EXPECT_EQ(img.pixel(11, 10), c.crInside);
        EXPECT_EQ(CountInsideOutside(img, rcImage, kBlue).second, img.width() * img.height() - 13 * 13)
            << "nothing drawn outside the image";
    }
    // Relies on the last case having set red.
    EXPECT_EQ(list.SetBkColor(QColor()), QColor(kRed)) << "returns the previous colour";
}

TEST(ImageList, DrawExDrawsOnlyTheTopLeftPartAndRejectsMissingImages)
{
    CImageList list;
    ASSERT_TRUE(list.Create(13, 13, 3, 1));
    ASSERT_TRUE(list.AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta));
    list.SetBkColor(QColor(kRed));

    QImage img = Canvas(kBlue);
    {
        QPainter p(&img);
        // Image 0 is wholly masked, so the red background shows through and the drawn part can be
        // counted: 5 * 4 = 20 pixels.
        ASSERT_TRUE(list.DrawEx(&p, 0, QPoint(2, 3), QSize(5, 4)));
        EXPECT_FALSE(list.DrawEx(&p, 3, QPoint(20, 3), QSize(5, 4)));
        EXPECT_FALSE(list.Draw(&p, -1, QPoint(20, 3)));
        EXPECT_FALSE(list.DrawEx(&p, 1, QPoint(20, 3), QSize(-1, 4)));
        ASSERT_TRUE(list.DrawEx(&p, 1, QPoint(20, 3), QSize(40, 0))) << "cut to the image, 0 is the full height";
    }
    const auto red = CountInsideOutside(img, QRect(2, 3, 5, 4), kRed);
    EXPECT_EQ(red.first, 20);
    EXPECT_EQ(red.second, 0);
    // The outline of a 13 by 13 square is 4 * 12 = 48 pixels with its corners counted once.
    // Finding them all shows that width 40 was cut to 13 and height 0 taken as 13; column 33 is
    // the first one beyond the image.
    EXPECT_EQ(CountInsideOutside(img, QRect(20, 3, 13, 13), kBoxFrame).first, 4 * 12);
    EXPECT_EQ(img.pixel(33, 3), kBlue);
}

TEST(ImageList, CommittedBitmapsAre24BitStripsOf13PixelImages)
{
    const std::pair<const char*, int> strips[] = {{":/bitmap_130.bmp", 5}, {":/bitmap_131.bmp", 3}};
    for (const auto& [pszName, nImages] : strips) {
        SCOPED_TRACE(pszName);
        const QByteArray bytes = ReadAll(pszName);
        // The two BMP headers take 14 + 40 = 54 bytes. Shorter data, such as the empty array of a
        // failed read, must stop here because the reads below use fixed offsets.
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), QByteArray("BM"));
        // Width, height and bits per pixel are little-endian whatever the host is. The width must
        // be 13 * 5 = 65 for bitmap 130 and 39 for bitmap 131.
        EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 18), 13 * nImages);
        EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 22), 13);
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    }

    CImageList status, checks;
    ASSERT_TRUE(status.Create(13, 13, 5, 0) && checks.Create(13, 13, 3, 1));
    ASSERT_TRUE(status.AddFromResource(":/bitmap_130.bmp", CImageList::kMagenta));
    ASSERT_TRUE(checks.AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta));
    ASSERT_EQ(status.GetImageCount(), 5);
    ASSERT_EQ(checks.GetImageCount(), 3);

    // Status discs: corners transparent, a white mark in the middle, the disc's
    // colour near its top: green, red, grey, blue, amber.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QImage img = status.GetImage(i);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(img.pixel(6, 6), kWhite);
        const QRgb c = img.pixel(6, 2);
        EXPECT_EQ(qAlpha(c), 255);
        // Apart from the grey disc, the checks ask for a clear lead of one channel over another
        // and leave the exact shade open.
        if (i == 0)
            EXPECT_GT(qGreen(c), qRed(c) + 60);
        else if (i == 1)
            EXPECT_GT(qRed(c), qGreen(c) + 60);
        else if (i == 2)
            EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        else if (i == 3)
            EXPECT_GT(qBlue(c), qRed(c) + 100);
        else
            EXPECT_TRUE(qRed(c) > qGreen(c) + 60 && qGreen(c) > qBlue(c) + 60) << std::hex << c;
    }
    // Stopped is told from failed by its colour and by a square where the
    // failure has a cross: the square's corners are white, the cross's
    // diagonal ends are not.
    const QImage imgStopped = status.GetImage(4);
    const QImage imgFailed = status.GetImage(1);
    for (const QPoint pt : {QPoint(4, 4), QPoint(8, 4), QPoint(4, 8), QPoint(8, 8), QPoint(6, 4), QPoint(4, 6)})
        EXPECT_EQ(imgStopped.pixel(pt), kWhite) << pt.x() << "," << pt.y();
    EXPECT_NE(imgStopped.pixel(3, 3), kWhite);
    EXPECT_NE(imgFailed.pixel(6, 4), kWhite);
    EXPECT_NE(imgStopped.pixel(6, 2), imgFailed.pixel(6, 2));
    // The running image's triangle points right: tall at its left, one pixel
    // at its tip, the disc's blue beyond it.
    const QImage imgRunning = status.GetImage(3);
    for (int y = 3; y <= 9; ++y)
        EXPECT_EQ(imgRunning.pixel(4, y), kWhite) << y;
    EXPECT_EQ(imgRunning.pixel(9, 6), kWhite);
    EXPECT_NE(imgRunning.pixel(9, 5), kWhite);
    EXPECT_NE(imgRunning.pixel(10, 6), kWhite);
    const QImage imgNone = checks.GetImage(0);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(qAlpha(imgNone.pixel(x, y)), 0) << "image 0 of 131 is wholly transparent";
}

TEST(ImageList, DrawingProgramMakesTheCommittedBitmapsAgain)
{
    const QString strProgram = QString::fromStdString(BuiltProgram("draw_bitmaps"));
    ASSERT_TRUE(QFile::exists(strProgram)) << strProgram.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // execute waits for the program to end, so an exit code of 0 also means the files are
    // complete. The directory is its one argument, and dir deletes it at the end of the test.
    ASSERT_EQ(QProcess::execute(strProgram, {dir.path()}), 0);
    for (const char* pszName : {"bitmap_130.bmp", "bitmap_131.bmp"}) {
        SCOPED_TRACE(pszName);
        const QByteArray drawn = ReadAll(dir.filePath(pszName));
        // Two failed reads would compare equal, so the drawn file has to be non-empty first.
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn, ReadAll(QString(":/") + pszName));
    }
}
