/*
 * Paints CXHeaderCtrl into images and compares the pixels with positions worked out by hand, then
 * checks its item data, clicks and palette handling; the last test covers the drawing buffer,
 * COffscreenDC. HeaderFixture joins a model to a header of fixed height; a test sets items through
 * its SetItem and reads the picture that Grab returns. The expected numbers rest on shared
 * measures: a height of 24, an inset of 6 pixels at either side of a column, 13-pixel check box
 * images and a spacing of 6 between an image and the text.
 */
#include "controls/OffscreenDC.h"
#include "controls/XHeaderCtrl.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One test holds the image list's box and the hand-drawn box to these same two values, so a new
// colour has to go into both.
constexpr QRgb kBoxFrame = 0xFF336699;
constexpr QRgb kTick = 0xFF339933;
// Changing this moves the expected rows: the 13-pixel box is centred at (24 - 13) / 2 = 5, and a
// divider covers 24 - 4 = 20 rows.
constexpr int kHeight = 24;

// Box pixels the hand-drawn tick covers: columns 3 to 9, 3 rows each from these.
bool IsTickPixel(int x, int y)
{
    // The stroke falls to row 7 at column 5 and climbs to row 3 at column 9; column 4, for
    // example, is covered in rows 6 to 8. The column range is tested first in the return, so the
    // table is not read outside its seven entries.
    static const int kTop[7] = {5, 6, 7, 6, 5, 4, 3};
    return x >= 3 && x <= 9 && y >= kTop[x - 3] && y < kTop[x - 3] + 3;
}

// A header on its own model, with a font drawn without antialiasing so text
// pixels have exactly the pen colour.
struct HeaderFixture
{
    // A model that can be reset the way a table emptied of its rows is.
    struct CResettableModel : QStandardItemModel
    {
        using QStandardItemModel::QStandardItemModel;
        void ResetRows()
        {
            // Removing the rows inside a reset makes the header go through a model reset, which
            // its item data must survive.
            beginResetModel();
            removeRows(0, rowCount());
            endResetModel();
        }
    };
    // Declared before the header so that it is destroyed after it; the header works on a pointer
    // to this model.
    CResettableModel model;
    CXHeaderCtrl header;

    explicit HeaderFixture(const std::vector<int>& arrWidths, int cxHeader = 300)
        : model(0, int(arrWidths.size()))
    {
        QFont font = header.font();
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPixelSize(12);
        header.setFont(font);
        header.setModel(&model);
        // Allows columns narrower than the style's own minimum; one test needs 17 pixels.
        header.setMinimumSectionSize(0);
        for (int i = 0; i < int(arrWidths.size()); ++i) {
            HDITEM item;
            item.mask = HDI_WIDTH | HDI_TEXT;
            item.cxy = arrWidths[i];
            // Replaces the column number that the model would otherwise report as the header text.
            item.strText = "";
            EXPECT_TRUE(header.SetItem(i, item));
        }
        header.setFixedSize(cxHeader, kHeight);
    }

    void SetItem(int i, unsigned mask, int fmt, int iImage, const QString& strText = QString(),
                 const QImage* pBitmap = nullptr)
    {
        HDITEM item;
        item.mask = mask;
        item.fmt = fmt;
        item.iImage = iImage;
        item.strText = strText;
        item.pBitmap = pBitmap;
        // A failure here ends this helper but not the test that called it.
        ASSERT_TRUE(header.SetItem(i, item));
    }

    // RGB32 makes the pixels opaque, so they can be compared with QColor::rgb(), whose alpha is
    // 255.
    QImage Grab() { return header.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

int CountColour(const QImage& img, const QRect& rc, QRgb cr)
{
    int n = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=. The
    // rectangle must lie within the image.
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            n += img.pixel(x, y) == cr;
    return n;
}

// Leftmost and rightmost column holding a pixel of colour cr; -1 when none.
std::pair<int, int> ColumnSpan(const QImage& img, QRgb cr)
{
    int nLeft = -1, nRight = -1;
    // Columns are visited from left to right, so the first hit fixes nLeft and the latest one
    // stands as nRight.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) == cr) {
                if (nLeft < 0)
                    nLeft = x;
                nRight = x;
                break;
            }
    return {nLeft, nRight};
}

std::unique_ptr<CImageList> CheckBoxImages()
{
    // The caller keeps ownership and hands the header a bare pointer. The painting tests declare
    // the list before the header, so that it outlives it.
    auto pList = std::make_unique<CImageList>();
    EXPECT_TRUE(pList->Create(13, 13, 3, 1));
    EXPECT_TRUE(pList->AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta));
    return pList;
}

} // namespace

TEST(XHeaderCtrlPaint, EmptyHeaderShowsOnlyTheFaceWithoutFrame)
{
    HeaderFixture f({});
    const QImage img = f.Grab();
    EXPECT_EQ(CountColour(img, img.rect(), f.header.m_crFace.rgb()), img.width() * img.height());
}

TEST(XHeaderCtrlPaint, FrameCoversTheItemsAndDividersFollowTheDisplayOrder)
{
    struct Case { const char* pszName; int nMoveFrom, nMoveTo; std::vector<int> arrDividers; BOOL bOffscreen; };
    // Widths 60, 80, 50 put the boundaries at 60 and 140. Moving the first column last shows 80,
    // 50, 60, so they are at 80 and 130; moving the second to the front shows 80, 60, 50, so 80
    // and 140.
    const Case cases[] = {
        {"logical order", -1, -1, {60, 140}, TRUE},
        {"first column moved last", 0, 2, {80, 130}, TRUE},
        {"painted without the buffer", 1, 0, {80, 140}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        HeaderFixture f({60, 80, 50});
        f.header.m_bOffscreenPaint = c.bOffscreen;
        if (c.nMoveFrom >= 0)
            f.header.moveSection(c.nMoveFrom, c.nMoveTo);
        const QImage img = f.Grab();
        const QRgb crLight = f.header.m_crLight.rgb(), crDark = f.header.m_crDark.rgb(),
                   crFace = f.header.m_crFace.rgb();
        // With equal colours the counts below could not tell lit edges from shaded ones.
        ASSERT_NE(crLight, crDark);

        // Raised frame over the 190 pixels of items only.
        EXPECT_EQ(CountColour(img, QRect(0, 0, 189, 1), crLight), 189);
        // The dark edges own the corners they share with the light ones, so the left edge ends one
        // row early and the top edge stops at column 188.
        EXPECT_EQ(CountColour(img, QRect(0, 0, 1, kHeight - 1), crLight), kHeight - 1);
        EXPECT_EQ(CountColour(img, QRect(189, 0, 1, kHeight), crDark), kHeight);
        EXPECT_EQ(CountColour(img, QRect(0, kHeight - 1, 190, 1), crDark), 190);
        EXPECT_EQ(CountColour(img, QRect(190, 0, 110, kHeight), crFace), 110 * kHeight) << "no frame right of the items";

        // Two-line dividers from row 2 to the row 3 above the bottom, none after the last item.
        std::vector<int> arrFound;
        // A divider's light line stands on the first column of the next item and its dark line on
        // the last column of the item before. Columns 0 and 189 are left out because they belong
        // to the frame. The lines cover rows 2 to 21, so rows 1 and 22 show the face.
        for (int x = 1; x < 189; ++x)
            if (CountColour(img, QRect(x, 2, 1, kHeight - 4), crLight) == kHeight - 4) {
                arrFound.push_back(x);
                EXPECT_EQ(CountColour(img, QRect(x - 1, 2, 1, kHeight - 4), crDark), kHeight - 4);
                EXPECT_EQ(img.pixel(x, 0), crLight) << "frame top";
                EXPECT_EQ(img.pixel(x, 1), crFace);
                EXPECT_EQ(img.pixel(x, kHeight - 2), crFace);
                EXPECT_EQ(img.pixel(x - 1, kHeight - 2), crFace);
            }
        EXPECT_EQ(arrFound, c.arrDividers);
        EXPECT_EQ(CountColour(img, QRect(190, 2, 1, kHeight - 4), crLight), 0);
    }
}

TEST(XHeaderCtrlPaint, HeaderBoxLooksTheSameFromTheImageListAndDrawnByHand)
{
    auto pList = CheckBoxImages();
    struct Case { const char* pszName; int nListState; int iImage; };
    // nListState: 0 never had a list, 1 has the list, 2 had it and lost it.
    const Case cases[] = {
        {"unticked, image list", 1, 1}, {"ticked, image list", 1, 2},
        {"unticked, by hand", 0, 1},    {"ticked, by hand", 0, 2},
        {"ticked, list removed", 2, 2}, {"other index by hand", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        HeaderFixture f({100, 100});
        // State 2 passes through here too, since a list has to be set before it can be lost.
        if (c.nListState >= 1)
            f.header.SetImageList(pList.get());
        if (c.nListState == 2) {
            EXPECT_EQ(f.header.SetImageList(nullptr), pList.get());
        }
        // The centring applies to the text; the box is still expected at the left inset.
        f.SetItem(0, HDI_FORMAT | HDI_IMAGE | HDI_TEXT, HDF_CENTER | HDF_STRING | HDF_IMAGE, c.iImage, "Target");
        const QImage img = f.Grab();

        // The inset is 6 pixels; both ways centre the 13-pixel box at row 5.
        const QRgb crWindow = f.header.palette().color(QPalette::Base).rgb();
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                const bool bFrame = x == 0 || y == 0 || x == 12 || y == 12;
                // Index 2 is the ticked box. Index 5 without a list must look like index 1, an
                // unticked box.
                const QRgb crExpected = bFrame ? kBoxFrame : (c.iImage == 2 && IsTickPixel(x, y)) ? kTick : crWindow;
                ASSERT_EQ(img.pixel(6 + x, 5 + y), crExpected) << "box pixel " << x << "," << y;
            }
        EXPECT_EQ(img.pixel(5, 5), f.header.m_crFace.rgb());
        EXPECT_EQ(img.pixel(19, 5), f.header.m_crFace.rgb());
        EXPECT_EQ(CountColour(img, QRect(100, 0, 100, kHeight), kBoxFrame), 0) << "index 0: no box";
    }
}

TEST(XHeaderCtrlPaint, TextStartsAtTheInsetOrAfterTheImageAndSpacing)
{
    auto pList = CheckBoxImages();
    HeaderFixture f({200});
    const QRgb crText = f.header.m_crItemText.rgb();
    const QRgb crFace = f.header.m_crFace.rgb();

    // Where the same text lands when drawn plainly from x = 10.
    QImage imgPlain(200, kHeight, QImage::Format_RGB32);
    imgPlain.fill(crFace);
    {
        QPainter p(&imgPlain);
        p.setFont(f.header.font());
        p.setPen(crText);
        p.drawText(QRect(10, 0, 180, kHeight), Qt::AlignLeft | Qt::AlignVCenter, "Hx");
    }
    // Measuring where the glyphs start takes in the font's own left bearing, so the cases below
    // compare shifts and do not depend on the font.
    const int nPlainLeft = ColumnSpan(imgPlain, crText).first;
    ASSERT_GE(nPlainLeft, 10);

    struct Case { const char* pszName; BOOL bList; int iImage; int nShift; };
    const Case cases[] = {
        {"no image", TRUE, 0, 0},
        {"image from the list", TRUE, 1, 13 + 6},
        {"index the list lacks keeps the room", TRUE, 7, 13 + 6},
        {"box drawn by hand", FALSE, 1, 13 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        f.header.SetImageList(c.bList ? pList.get() : nullptr);
        QImage img(200, kHeight, QImage::Format_RGB32);
        img.fill(crFace);
        {
            QPainter p(&img);
            p.setFont(f.header.font());
            HDITEM item;
            item.fmt = HDF_LEFT | HDF_STRING;
            item.iImage = c.iImage;
            item.strText = "Hx";
            // Called directly, the function gets a rectangle that already leaves out the inset, so
            // text without an image must start where the plain drawing does.
            f.header.DrawHeaderItem(&p, QRect(10, 0, 180, kHeight), item);
        }
        EXPECT_EQ(ColumnSpan(img, crText).first, nPlainLeft + c.nShift);
        // Index 7 is past the list's three images. Its 13 + 6 = 19 columns, 10 to 28, are reserved
        // but stay empty.
        if (c.iImage == 7) {
            EXPECT_EQ(CountColour(img, QRect(10, 0, 19, kHeight), crFace), 19 * kHeight) << "nothing drawn for it";
        }
    }
}

TEST(XHeaderCtrlPaint, LongTextEndsInAnEllipsisAndIsCutTo79Characters)
{
    const QString strLong = QString("Comments").repeated(13); // 104 characters
    struct Case { const char* pszName; int cxColumn; QString strText; QString strShown; };
    HeaderFixture probe({100});
    const QFontMetrics fm(probe.header.font());
    // The 80-pixel column leaves 80 - 12 = 68 for the text. The second column has ample width, so
    // what shortens its 104 characters is the limit of 79, and no ellipsis is expected.
    const Case cases[] = {
        {"narrow column", 80, "Comments of the item", fm.elidedText("Comments of the item", Qt::ElideRight, 80 - 12)},
        {"more than 79 characters", 1000, strLong, strLong.left(79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        HeaderFixture f({c.cxColumn}, 1000);
        f.SetItem(0, HDI_TEXT | HDI_FORMAT, HDF_LEFT | HDF_STRING, 0, c.strText);
        const QImage imgHeader = f.Grab();

        // A second header gets the text already shortened; equal pictures mean the first header
        // shortened it in the same way.
        HeaderFixture g({c.cxColumn}, 1000);
        g.SetItem(0, HDI_TEXT | HDI_FORMAT, HDF_LEFT | HDF_STRING, 0, c.strShown);
        EXPECT_EQ(imgHeader, g.Grab());
        // Two blank pictures would be equal as well, so there must be text, and it must end inside
        // the inset.
        const int nRight = ColumnSpan(imgHeader, f.header.m_crItemText.rgb()).second;
        EXPECT_GT(nRight, 6);
        EXPECT_LT(nRight, c.cxColumn - 6);
    }
    // Confirms that the first case really is cut at 68 pixels; if the text fitted, that case would
    // compare it with itself.
    EXPECT_TRUE(fm.elidedText("Comments of the item", Qt::ElideRight, 68).endsWith(QChar(0x2026)));
}

TEST(XHeaderCtrlPaint, BitmapSitsAtTheRightWhenItFits)
{
    // The items carry pointers to these images, so they are declared before the fixture and
    // outlive it.
    QImage bmpSmall(8, 6, QImage::Format_RGB32);
    bmpSmall.fill(Qt::red);
    QImage bmpWide(95, 6, QImage::Format_RGB32);
    bmpWide.fill(Qt::red);
    const QRgb kRed = 0xFFFF0000;

    HeaderFixture f({100, 100});
    f.SetItem(0, HDI_FORMAT | HDI_BITMAP | HDI_TEXT, HDF_RIGHT | HDF_STRING | HDF_BITMAP, 0, "Status", &bmpSmall);
    // A 100-pixel column has 88 pixels of room between its insets, too few for a bitmap of 95.
    f.SetItem(1, HDI_FORMAT | HDI_BITMAP, HDF_STRING | HDF_BITMAP, 0, QString(), &bmpWide);
    const QImage img = f.Grab();
    // Item 0 inset to [6, 94): bitmap at 86..93, rows 12 - 3 = 9 to 14.
    EXPECT_EQ(CountColour(img, QRect(86, 9, 8, 6), kRed), 48);
    EXPECT_EQ(CountColour(img, img.rect(), kRed), 48) << "the too-wide bitmap of item 1 is left out";
    // The copy keeps column 1 out of the measurement. Ending past 60 shows that the text is pushed
    // to the right, and ending before 86 - 6 = 80 that it keeps clear of the bitmap.
    const int nTextRight = ColumnSpan(img.copy(0, 0, 100, kHeight), f.header.m_crItemText.rgb()).second;
    EXPECT_GT(nTextRight, 60);
    EXPECT_LT(nTextRight, 86 - 6) << "right-aligned text stops a spacing before the bitmap";
}

TEST(XHeaderCtrlPaint, NarrowColumnShowsTheLeftPartOfTheImageAndNoText)
{
    auto pList = CheckBoxImages();
    // 17 pixels less two insets of 6 leave 5, columns 6 to 10, for a 13-pixel image.
    HeaderFixture f({17, 100});
    f.header.SetImageList(pList.get());
    f.SetItem(0, HDI_FORMAT | HDI_IMAGE | HDI_TEXT, HDF_LEFT | HDF_STRING, 1, "Target");
    const QImage img = f.Grab();
    EXPECT_EQ(CountColour(img, QRect(6, 5, 5, 1), kBoxFrame), 5) << "top edge cut to the 5 pixels of room";
    EXPECT_EQ(CountColour(img, QRect(11, 0, 5, kHeight), kBoxFrame), 0);
    EXPECT_EQ(CountColour(img, QRect(0, 0, 17, kHeight), f.header.m_crItemText.rgb()), 0);
}

TEST(XHeaderCtrlImages, ImageSizeIsRecordedFromImageZero)
{
    CXHeaderCtrl header;
    EXPECT_EQ(header.m_cxImage, 0);
    auto pChecks = CheckBoxImages();
    CImageList wide, empty;
    ASSERT_TRUE(wide.Create(16, 10, 1, 0));
    ASSERT_EQ(wide.Add(QImage(32, 10, QImage::Format_RGB32), CImageList::kMagenta), 0);
    ASSERT_TRUE(empty.Create(20, 20, 1, 0));

    struct Step { CImageList* pList; CImageList* pPrevious; int cx, cy; };
    const Step steps[] = {
        {pChecks.get(), nullptr, 13, 13},
        {&wide, pChecks.get(), 16, 10},
        {nullptr, &wide, 16, 10},
        {&empty, nullptr, 16, 10},
    };
    // The steps build on each other: SetImageList returns the list of the step before, and the
    // size stays that of the last list that had an image 0. Neither nullptr nor the empty 20 by 20
    // list changes 16 by 10.
    for (const Step& s : steps) {
        EXPECT_EQ(header.SetImageList(s.pList), s.pPrevious);
        EXPECT_EQ(header.GetImageList(), s.pList);
        EXPECT_EQ(header.m_cxImage, s.cx);
        EXPECT_EQ(header.m_cyImage, s.cy);
    }
}

TEST(XHeaderCtrlItems, ItemDataFollowsTheModelsColumns)
{
    HeaderFixture f({60, 80});
    f.SetItem(1, HDI_IMAGE | HDI_FORMAT | HDI_TEXT, HDF_CENTER | HDF_STRING | HDF_IMAGE, 2, "Status");
    EXPECT_EQ(f.model.headerData(1, Qt::Horizontal).toString(), QString("Status"));
    // The new first column moves the item set at index 1 to index 2, and its image, format, text
    // and width have to move along.
    f.model.insertColumn(0);
    ASSERT_EQ(f.header.GetItemCount(), 3);

    HDITEM item;
    item.mask = HDI_IMAGE | HDI_FORMAT | HDI_TEXT | HDI_WIDTH;
    ASSERT_TRUE(f.header.GetItem(2, &item));
    EXPECT_EQ(item.iImage, 2);
    EXPECT_EQ(item.fmt, HDF_CENTER | HDF_STRING | HDF_IMAGE);
    EXPECT_EQ(item.strText, QString("Status"));
    EXPECT_EQ(item.cxy, 80);
    // item still holds the values of column 2, so the defaults checked below must come from this
    // call.
    ASSERT_TRUE(f.header.GetItem(0, &item));
    EXPECT_EQ(item.iImage, 0);
    EXPECT_EQ(item.fmt, HDF_LEFT | HDF_STRING) << "a new column starts with a plain text format";

    // Removing the first two of three columns leaves the Status item as column 0. The rows are
    // there to give the reset something to remove.
    f.model.removeColumns(0, 2);
    f.model.insertRows(0, 3);
    f.model.ResetRows();
    ASSERT_TRUE(f.header.GetItem(0, &item));
    EXPECT_EQ(item.iImage, 2) << "kept through removals and a reset";
    EXPECT_FALSE(f.header.GetItem(1, &item));
    EXPECT_FALSE(f.header.GetItem(-1, &item));
    EXPECT_FALSE(f.header.SetItem(1, item));

    QRect rc;
    // One column is left, so index 1 is past the end and position 1 maps to -1. The remaining
    // column starts at 0 and still has its width of 80.
    EXPECT_FALSE(f.header.GetItemRect(1, &rc));
    ASSERT_TRUE(f.header.GetItemRect(0, &rc));
    EXPECT_EQ(rc, QRect(0, 0, 80, kHeight));
    EXPECT_EQ(f.header.OrderToIndex(0), 0);
    EXPECT_EQ(f.header.OrderToIndex(1), -1);

    const QRect rcLayout(0, 0, 100, 20);
    EXPECT_EQ(f.header.OnLayout(rcLayout), rcLayout);
    // The flag widens the layout by 2 pixels, from 100 to 102, and leaves the height alone.
    f.header.m_bExtendLayout = TRUE;
    EXPECT_EQ(f.header.OnLayout(rcLayout), QRect(0, 0, 102, 20));
}

TEST(XHeaderCtrlInput, DoubleClickEndsAsTwoClicks)
{
    HeaderFixture f({60, 80});
    f.header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.header));
    QSignalSpy spyClicked(&f.header, &QHeaderView::sectionClicked);
    QSignalSpy spyDouble(&f.header, &QHeaderView::sectionDoubleClicked);
    // Through the window, so the application turns the second press into a
    // double-click event as it does for a user.
    QWindow* pWindow = f.header.windowHandle();
    // The events take window coordinates and the header is the window, so viewport points are
    // mapped to it. With widths 60 and 80, x = 100 hits section 1 and x = 30 section 0.
    const auto At = [&](int x) { return f.header.viewport()->mapTo(&f.header, QPoint(x, 10)); };

    QTest::mouseClick(pWindow, Qt::LeftButton, Qt::NoModifier, At(100));
    ASSERT_EQ(spyClicked.count(), 1);
    EXPECT_EQ(spyClicked.at(0).at(0).toInt(), 1);

    spyClicked.clear();
    QTest::mouseDClick(pWindow, Qt::LeftButton, Qt::NoModifier, At(30));
    ASSERT_EQ(spyClicked.count(), 2);
    EXPECT_EQ(spyClicked.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spyClicked.at(1).at(0).toInt(), 0);
    EXPECT_EQ(spyDouble.count(), 0);
}

TEST(XHeaderCtrlColours, PaletteChangeRereadsFaceAndFrameButKeepsTheItemText)
{
    // The colours change for the one widget, or for the whole application as
    // when the desktop's colours change.
    for (const BOOL bApplicationWide : {FALSE, TRUE}) {
        SCOPED_TRACE(bApplicationWide ? "application palette" : "widget palette");
        // Kept so that the application-wide run can put it back; later tests in the same process
        // share that palette.
        const QPalette palApplication = QApplication::palette();
        HeaderFixture f({60, 80});
        f.SetItem(0, HDI_TEXT | HDI_FORMAT, HDF_LEFT | HDF_STRING, 0, "Target");
        const QColor crTextBefore = f.header.m_crItemText;

        QPalette pal = f.header.palette();
        pal.setColor(QPalette::Button, QColor(200, 180, 160));
        pal.setColor(QPalette::Light, QColor(250, 250, 0));
        pal.setColor(QPalette::Dark, QColor(0, 0, 120));
        pal.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        // Stands before the palette is applied, so a failure that ends the test here leaves
        // nothing changed. With equal colours, a text that wrongly followed the palette would go
        // unnoticed.
        ASSERT_NE(pal.color(QPalette::ButtonText), crTextBefore);
        if (bApplicationWide) {
            QApplication::setPalette(pal);
            QCoreApplication::processEvents();
        } else {
            f.header.setPalette(pal);
        }

        EXPECT_EQ(f.header.m_crFace, QColor(200, 180, 160));
        EXPECT_EQ(f.header.m_crLight, QColor(250, 250, 0));
        EXPECT_EQ(f.header.m_crDark, QColor(0, 0, 120));
        EXPECT_EQ(f.header.m_crFaceText, QColor(255, 0, 0));
        EXPECT_EQ(f.header.m_crItemText, crTextBefore);

        // The picture is taken before the old palette returns, since painting afterwards would use
        // the old colours.
        const QImage img = f.Grab();
        QApplication::setPalette(palApplication);
        // Column 250 lies right of the 140 pixels of items, 139 is their last column, and 59 and
        // 60 are the dark and light lines of the divider.
        EXPECT_EQ(img.pixel(250, 10), qRgb(200, 180, 160));
        EXPECT_EQ(img.pixel(0, 0), qRgb(250, 250, 0));
        EXPECT_EQ(img.pixel(139, kHeight - 1), qRgb(0, 0, 120));
        EXPECT_EQ(img.pixel(59, 10), qRgb(0, 0, 120));
        EXPECT_EQ(img.pixel(60, 10), qRgb(250, 250, 0));
        EXPECT_GT(CountColour(img, QRect(0, 0, 60, kHeight), crTextBefore.rgb()), 10);
        EXPECT_EQ(CountColour(img, img.rect(), qRgb(255, 0, 0)), 0);
    }
}

TEST(OffscreenDC, PictureReachesTheTargetInOneCopyWithinTheClipBox)
{
    QImage target(100, 50, QImage::Format_RGB32);
    target.fill(Qt::white);
    const QImage untouched = target;
    QPainter p(&target);
    {
        // The picture is copied when dc goes out of scope, so the inner block is part of what is
        // tested.
        COffscreenDC dc(&p, QRect(10, 10, 30, 20));
        ASSERT_TRUE(dc.IsBuffered());
        // Fills far more than the clip box of columns 10 to 39 and rows 10 to 29; the white count
        // at the end shows that the surplus does not reach the target.
        dc.GetPainter()->fillRect(QRect(0, 0, 100, 50), Qt::blue);
        dc.GetPainter()->fillRect(QRect(15, 12, 1, 1), Qt::red);
        EXPECT_EQ(target, untouched) << "nothing reaches the target before the end";
    }
    p.end();
    // The box has 30 * 20 = 600 pixels, and the red one leaves 599 blue.
    EXPECT_EQ(CountColour(target, QRect(10, 10, 30, 20), 0xFF0000FF), 30 * 20 - 1);
    EXPECT_EQ(target.pixel(15, 12), 0xFFFF0000) << "drawn in the target's coordinates";
    EXPECT_EQ(CountColour(target, target.rect(), 0xFFFFFFFF), 100 * 50 - 30 * 20);
}
