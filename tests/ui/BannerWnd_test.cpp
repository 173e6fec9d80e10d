#include "ui/BannerWnd.h"
#include "res/Icons.h"
#include "res/resource.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

const QColor kBack(0xfa, 0xfa, 0xf0);
const QColor kLight(0xff, 0xe0, 0x40);
const QColor kDark(0x20, 0x40, 0xa0);
const QColor kWindow(0x40, 0xc0, 0x60);
const QColor kIconColour(0xff, 0x80, 0x00);
const QColor kUnpainted(0xff, 0x00, 0xff);

constexpr int kWidth = 400;
constexpr int kHeight = 63;

QPalette FramePalette()
{
    QPalette pal;
    pal.setColor(QPalette::Light, kLight);
    pal.setColor(QPalette::Dark, kDark);
    pal.setColor(QPalette::Window, kWindow);
    return pal;
}

QIcon SolidIcon(int nSize)
{
    QPixmap pixmap(nSize, nSize);
    pixmap.fill(kIconColour);
    return QIcon(pixmap);
}

// Paints a banner into an image that starts out in a colour the banner never
// uses, so an unpainted pixel shows.
QImage PaintToImage(CBannerWnd& banner, int nWidth = kWidth, int nHeight = kHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter painter(&image);
    banner.PaintBanner(painter, image.rect(), FramePalette());
    return image;
}

struct INKBOX
{
    int nLeft = INT_MAX, nTop = INT_MAX, nRight = -1, nBottom = -1;  // inclusive
    bool Empty() const { return nRight < 0; }
};

// Bounding box of every pixel inside rcArea that is not background.
INKBOX InkIn(const QImage& image, const QRect& rcArea)
{
    INKBOX box;
    const QRect rc = rcArea.intersected(image.rect());
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if (image.pixelColor(x, y) != kBack) {
                box.nLeft = std::min(box.nLeft, x);
                box.nTop = std::min(box.nTop, y);
                box.nRight = std::max(box.nRight, x);
                box.nBottom = std::max(box.nBottom, y);
            }
    return box;
}

// Rows of the area above the frame's bottom strip, left of the frame's right
// line and right of the icon column: where text can appear.
QRect TextArea(int nWidth = kWidth, int nHeight = kHeight)
{
    return QRect(QPoint(47, 0), QPoint(nWidth - 2, nHeight - 3));
}

CBannerWnd* NewBanner()
{
    auto* pBanner = new CBannerWnd;
    pBanner->m_crBack = kBack;
    return pBanner;
}

const char* kLongText =
    "Compiles every library of the suite, links the tools and runs the unit tests of each module "
    "before packaging the release archives for all supported targets and writing the checksums";

}  // namespace

TEST(BannerWndHeight, RuleTakesTheLargestOfRequestIconAndTextLines)
{
    struct CASE
    {
        int nIcon;
        int nRequested;
        int nExpected;
    };
    const CASE cases[] = {
        {32, 60, 63},   // icon and margins: 32 + 30 + 1
        {48, 60, 79},   // large system icons
        {16, 60, 61},   // two text lines and margins: 13 + 30 + 2 + 15 + 1
        {16, 0, 61},
        {32, 120, 120}, // a larger request stands
    };
    for (const CASE& c : cases) {
        CBannerWnd banner;
        banner.m_cxIcon = c.nIcon;
        banner.m_cyIcon = c.nIcon;
        banner.SetHeight(c.nRequested);
        EXPECT_EQ(banner.m_nHeight, c.nExpected) << "icon " << c.nIcon << ", requested " << c.nRequested;
    }
}

TEST(BannerWndHeight, StartsAtSixtyWithTheSystemMetrics)
{
    CBannerWnd banner;
    EXPECT_EQ(banner.m_nHeight, 60);
    EXPECT_EQ(banner.m_cxIcon, 32);
    EXPECT_EQ(banner.m_cyIcon, 32);
    EXPECT_EQ(banner.m_cxEdge, 2);
    EXPECT_FALSE(banner.HasWindow());
    EXPECT_TRUE(banner.m_iconBanner.isNull());
    EXPECT_TRUE(banner.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(BannerWndCreate, GrowsTheDialogByTheBannerHeightAndSitsAtMinusOne)
{
    for (int nIcon : {32, 48}) {
        QDialog dialog;
        dialog.setGeometry(120, 80, 420, 300);
        const QRect rcFrameBefore = dialog.frameGeometry();
        auto* pBanner = NewBanner();
        pBanner->m_cxIcon = nIcon;
        pBanner->m_cyIcon = nIcon;
        pBanner->CreateBanner(&dialog);

        const int nBanner = nIcon == 32 ? 63 : 79;
        EXPECT_EQ(pBanner->m_nHeight, nBanner);
        EXPECT_EQ(dialog.geometry(), QRect(120, 80, 420, 300 + nBanner));
        EXPECT_EQ(dialog.frameGeometry().topLeft(), rcFrameBefore.topLeft());
        EXPECT_EQ(pBanner->parentWidget(), &dialog);
        EXPECT_FALSE(pBanner->isWindow());
        // As wide as the whole window, and wide enough that its right frame
        // line lies outside the client area even while the window's frame is
        // not known (a window not yet shown has none).
        EXPECT_EQ(pBanner->geometry().topLeft(), QPoint(-1, -1));
        EXPECT_EQ(pBanner->height(), nBanner);
        EXPECT_GE(pBanner->width(), rcFrameBefore.width());
        EXPECT_GE(pBanner->geometry().right(), dialog.width()) << "right frame line inside the client area";
        EXPECT_TRUE(pBanner->isVisibleTo(&dialog));
        EXPECT_TRUE(pBanner->HasWindow());

        // The window is created once; a second call changes nothing.
        pBanner->CreateBanner(&dialog);
        EXPECT_EQ(dialog.height(), 300 + nBanner);
    }
}

TEST(BannerWndCreate, GrowsAFixedSizeDialogToo)
{
    QDialog dialog;
    dialog.setGeometry(0, 0, 300, 200);
    dialog.setFixedSize(300, 200);
    CBannerWnd* pBanner = NewBanner();
    pBanner->CreateBanner(&dialog);
    EXPECT_EQ(dialog.size(), QSize(300, 263));
}

TEST(BannerWndCreate, NullParentDoesNothing)
{
    CBannerWnd banner;
    banner.CreateBanner(nullptr);
    banner.MoveSiblingsDown(nullptr);
    EXPECT_FALSE(banner.HasWindow());
    EXPECT_EQ(banner.m_nHeight, 60);
    EXPECT_EQ(banner.parentWidget(), nullptr);
}

TEST(BannerWndCreate, ShownDialogKeepsItsPositionAndGrows)
{
    QDialog dialog;
    dialog.setGeometry(50, 60, 360, 240);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect rcBefore = dialog.geometry();
    auto* pBanner = NewBanner();
    pBanner->CreateBanner(&dialog);
    EXPECT_EQ(dialog.geometry(), rcBefore.adjusted(0, 0, 0, 63));
    EXPECT_TRUE(pBanner->isVisible());
    EXPECT_GE(pBanner->width(), dialog.frameGeometry().width());
    EXPECT_GE(pBanner->geometry().right(), dialog.width());
}

TEST(BannerWndCreate, BackgroundRunsToTheLastColumnOfTheDialog)
{
    // Made before its dialog is shown, as the main dialog makes it: the
    // banner's right frame line must not show inside the dialog.
    QDialog dialog;
    dialog.setGeometry(40, 40, 320, 200);
    auto* pBanner = NewBanner();
    pBanner->CreateBanner(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage();
    for (int y : {2, 30, pBanner->height() - 4}) {
        EXPECT_EQ(image.pixelColor(image.width() - 1, y), kBack) << "row " << y;
        EXPECT_EQ(image.pixelColor(image.width() - 2, y), kBack) << "row " << y;
    }
}

TEST(BannerWndMove, EveryOtherChildMovesOneRightAndHeightPlusOneDown)
{
    for (int nIcon : {32, 48}) {
        QDialog dialog;
        dialog.setGeometry(0, 0, 400, 300);
        auto* pButton = new QPushButton("&Build", &dialog);
        pButton->setGeometry(10, 20, 80, 24);
        auto* pOrigin = new QLabel("x", &dialog);
        pOrigin->setGeometry(0, 0, 30, 12);
        // Folded away below the lower edge, hidden: still a control that moves.
        auto* pHidden = new QLabel("hidden", &dialog);
        pHidden->setGeometry(7, 280, 100, 40);
        pHidden->hide();
        // A grandchild keeps its place in its own parent.
        auto* pInner = new QLabel("inner", pButton);
        pInner->setGeometry(2, 3, 20, 10);
        // A window owned by the dialog is no control of it.
        auto* pOwned = new QDialog(&dialog);
        pOwned->setGeometry(500, 400, 100, 100);

        auto* pBanner = NewBanner();
        pBanner->m_cxIcon = nIcon;
        pBanner->m_cyIcon = nIcon;
        pBanner->CreateBanner(&dialog);
        pBanner->MoveSiblingsDown(&dialog);

        const int nDown = pBanner->m_nHeight + 1;
        EXPECT_EQ(nDown, nIcon == 32 ? 64 : 80);
        EXPECT_EQ(pButton->geometry(), QRect(11, 20 + nDown, 80, 24));
        EXPECT_EQ(pOrigin->geometry(), QRect(1, nDown, 30, 12));
        EXPECT_EQ(pHidden->geometry(), QRect(8, 280 + nDown, 100, 40));
        EXPECT_FALSE(pHidden->isVisibleTo(&dialog));
        EXPECT_EQ(pInner->geometry(), QRect(2, 3, 20, 10));
        EXPECT_EQ(pOwned->geometry(), QRect(500, 400, 100, 100));
        EXPECT_EQ(pBanner->pos(), QPoint(-1, -1));
    }
}

TEST(BannerWndMove, WithoutItsWindowTheBannerMovesNothing)
{
    QDialog dialog;
    dialog.setGeometry(0, 0, 400, 300);
    auto* pButton = new QPushButton("E&xit", &dialog);
    pButton->setGeometry(10, 20, 80, 24);
    CBannerWnd banner;
    banner.MoveSiblingsDown(&dialog);
    EXPECT_EQ(pButton->pos(), QPoint(10, 20));

    // Nor in a parent it does not live in.
    QDialog other;
    auto* pOtherButton = new QPushButton("&Stop", &other);
    pOtherButton->move(5, 5);
    CBannerWnd* pBanner = NewBanner();
    pBanner->CreateBanner(&dialog);
    pBanner->MoveSiblingsDown(&other);
    EXPECT_EQ(pOtherButton->pos(), QPoint(5, 5));
}

TEST(BannerWndPaint, BackgroundFrameAndBottomStrip)
{
    CBannerWnd* pBanner = NewBanner();
    const QImage image = PaintToImage(*pBanner);
    delete pBanner;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            QColor crExpected = kBack;
            if (y == kHeight - 1 || (y == kHeight - 2 && x == kWidth - 1))
                crExpected = kDark;
            else if (y == kHeight - 2)
                crExpected = x == 0 ? kLight : kWindow;
            ASSERT_EQ(image.pixelColor(x, y), crExpected) << "pixel (" << x << ", " << y << ")";
        }
}

TEST(BannerWndPaint, IconAtTheMarginAndTextRightOfTheIconColumn)
{
    for (bool bIcon : {true, false}) {
        CBannerWnd* pBanner = NewBanner();
        if (bIcon)
            pBanner->SetBannerIcon(SolidIcon(32));
        pBanner->SetTitle("Forgekit demo");
        const QImage image = PaintToImage(*pBanner);
        delete pBanner;

        const QRect rcIcon(15, 15, 32, 32);
        for (int y = 0; y < kHeight - 2; ++y)
            for (int x = 0; x < 57; ++x) {
                const QColor crExpected = bIcon && rcIcon.contains(x, y) ? kIconColour : kBack;
                ASSERT_EQ(image.pixelColor(x, y), crExpected) << "pixel (" << x << ", " << y << ")";
            }
        // The title keeps its place whether or not there is an icon.
        const INKBOX ink = InkIn(image, TextArea());
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.nLeft, 57);
        EXPECT_LE(ink.nLeft, 59);
    }
}

TEST(BannerWndPaint, EachTextStaysInsideItsRectangle)
{
    struct CASE
    {
        const char* pszTitle;
        const char* pszSubtitle;
        QRect rcAllowed;  // where the ink may be
        int nMinRight;    // the ink must reach at least this far
    };
    const CASE cases[] = {
        {"Forgekit", "", QRect(QPoint(57, 15), QPoint(kWidth - 17, 29)), 80},
        {"", "Builds the demo targets", QRect(QPoint(67, 30), QPoint(kWidth - 17, 62)), 150},
        // A long title wraps inside its one-line rectangle: one line shows,
        // nearly as wide as the rectangle.
        {kLongText, "", QRect(QPoint(57, 15), QPoint(kWidth - 17, 29)), kWidth - 60},
    };
    for (const CASE& c : cases) {
        CBannerWnd* pBanner = NewBanner();
        pBanner->SetBannerIcon(SolidIcon(32));
        pBanner->SetTitle(c.pszTitle);
        pBanner->SetSubtitle(c.pszSubtitle);
        const QImage image = PaintToImage(*pBanner);
        delete pBanner;
        const INKBOX ink = InkIn(image, TextArea());
        ASSERT_FALSE(ink.Empty()) << c.pszTitle << c.pszSubtitle;
        EXPECT_GE(ink.nLeft, c.rcAllowed.left()) << c.pszTitle << c.pszSubtitle;
        EXPECT_GE(ink.nTop, c.rcAllowed.top()) << c.pszTitle << c.pszSubtitle;
        EXPECT_LE(ink.nRight, c.rcAllowed.right()) << c.pszTitle << c.pszSubtitle;
        EXPECT_LE(ink.nBottom, c.rcAllowed.bottom()) << c.pszTitle << c.pszSubtitle;
        EXPECT_GE(ink.nRight, c.nMinRight) << c.pszTitle << c.pszSubtitle;
    }
}

TEST(BannerWndPaint, EmptyTextsDrawNothing)
{
    CBannerWnd* pBanner = NewBanner();
    const QImage image = PaintToImage(*pBanner);
    delete pBanner;
    EXPECT_TRUE(InkIn(image, QRect(QPoint(0, 0), QPoint(kWidth - 2, kHeight - 3))).Empty());
}

TEST(BannerWndPaint, LongSubtitleWrapsOverTheWholeLinesThatFit)
{
    CBannerWnd* pBanner = NewBanner();
    pBanner->SetSubtitle(kLongText);
    const QImage image = PaintToImage(*pBanner);
    const int nLine = QFontMetrics(pBanner->m_fontSubtitle).height();
    delete pBanner;
    ASSERT_GT(nLine, 0);
    ASSERT_LE(nLine, 13);

    // Between the title line (bottom 30) and the banner's bottom (63) fit
    // floor(33 / line height) whole lines; each of them carries text, and no
    // partial line is drawn below them.
    const int nFit = 33 / nLine;
    ASSERT_GE(nFit, 2);
    for (int i = 0; i < nFit; ++i) {
        const INKBOX ink = InkIn(image, QRect(67, 30 + i * nLine, kWidth - 16 - 67, nLine));
        ASSERT_FALSE(ink.Empty()) << "line " << i;
        EXPECT_GE(ink.nRight, kWidth / 2) << "line " << i;
    }
    EXPECT_TRUE(InkIn(image, QRect(QPoint(47, 30 + nFit * nLine), QPoint(kWidth - 2, kHeight - 3))).Empty());
    EXPECT_TRUE(InkIn(image, QRect(QPoint(47, 0), QPoint(kWidth - 2, 29))).Empty());
    EXPECT_LE(InkIn(image, TextArea()).nRight, kWidth - 17);
}

TEST(BannerWndPaint, HardLineBreaksStartNewLines)
{
    CBannerWnd* pBanner = NewBanner();
    pBanner->SetSubtitle("first\nsecond");
    const QImage image = PaintToImage(*pBanner);
    const int nLine = QFontMetrics(pBanner->m_fontSubtitle).height();
    delete pBanner;
    const INKBOX first = InkIn(image, QRect(67, 30, 300, nLine));
    const INKBOX second = InkIn(image, QRect(67, 30 + nLine, 300, nLine));
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(second.Empty());
    // Both lines start at the subtitle's left edge.
    EXPECT_LT(first.nLeft, 72);
    EXPECT_LT(second.nLeft, 72);
}

TEST(BannerWndPaint, TextLeftOverEndsTheLastLineWithAnEllipsis)
{
    struct CASE
    {
        const char* pszTitle;
        const char* pszSubtitle;
        QRect rcLastLine;  // the last line that shows
    };
    const CASE cases[] = {
        {kLongText, "", QRect(QPoint(57, 15), QPoint(kWidth - 17, 29))},
        // Two lines fit below the title; the third is cut after the second.
        {"", "first line\nsecond line\nthird line", QRect(QPoint(67, 43), QPoint(kWidth - 17, 55))},
    };
    for (const CASE& c : cases) {
        CBannerWnd* pBanner = NewBanner();
        pBanner->SetTitle(c.pszTitle);
        pBanner->SetSubtitle(c.pszSubtitle);
        const QImage image = PaintToImage(*pBanner);
        delete pBanner;
        const INKBOX line = InkIn(image, c.rcLastLine);
        ASSERT_FALSE(line.Empty()) << c.pszTitle << c.pszSubtitle;
        // The rightmost glyph is the last of three dots: low on the line and
        // only a few pixels tall, which no letter is.
        const INKBOX last = InkIn(image, QRect(QPoint(line.nRight - 1, c.rcLastLine.top()),
                                               QPoint(line.nRight, c.rcLastLine.bottom())));
        EXPECT_LE(last.nBottom - last.nTop, 3) << c.pszTitle << c.pszSubtitle;
        EXPECT_GT(last.nTop, c.rcLastLine.top() + c.rcLastLine.height() / 2) << c.pszTitle << c.pszSubtitle;
    }
}

TEST(BannerWndFont, CellHeightHoldsAscentAndDescent)
{
    CBannerWnd banner;
    for (int nHeight : {13, 15, 20, 30}) {
        for (int nWeight : {400, 700}) {
            QFont font;
            banner.CreateBannerFont(font, nWeight, nHeight);
            const QFontMetrics fm(font);
            EXPECT_LE(fm.height(), nHeight) << nHeight;
            // The largest size that fits: one pixel more would not.
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            EXPECT_GT(QFontMetrics(larger).height(), nHeight) << nHeight;
            EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
            EXPECT_EQ(font.weight(), nWeight);
            EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
        }
    }
}

TEST(BannerWndFont, FontsAreMadeAgainOnlyWhenTheirHeightsChange)
{
    CBannerWnd banner;
    banner.SetTitle("Alpha");
    banner.SetSubtitle("The first script");
    const QImage imageFirst = PaintToImage(banner);
    const QFont fontTitle = banner.m_fontTitle;
    const QFont fontSubtitle = banner.m_fontSubtitle;

    // A new text, then a plain repaint: the fonts are the very same objects.
    banner.SetTitle("Beta");
    PaintToImage(banner);
    banner.SetTitle("Alpha");
    EXPECT_EQ(PaintToImage(banner), imageFirst);
    EXPECT_TRUE(banner.m_fontTitle.isCopyOf(fontTitle));
    EXPECT_TRUE(banner.m_fontSubtitle.isCopyOf(fontSubtitle));

    // A font set by hand is replaced at the next paint, as long as the
    // banner makes its own fonts.
    banner.m_fontTitle = QFont(QStringLiteral("Monospace"), 30);
    PaintToImage(banner);
    EXPECT_EQ(banner.m_fontTitle, fontTitle);

    // A new height makes that font again, as CreateBannerFont makes it.
    banner.m_nTitleHeight = 24;
    PaintToImage(banner);
    QFont expected;
    banner.CreateBannerFont(expected, QFont::Bold, 24);
    EXPECT_EQ(banner.m_fontTitle, expected);
    EXPECT_NE(banner.m_fontTitle.pixelSize(), fontTitle.pixelSize());
    EXPECT_TRUE(banner.m_fontSubtitle.isCopyOf(fontSubtitle));

    // Fonts of the caller's own are left alone.
    const QFont custom(QStringLiteral("Monospace"), 20);
    banner.m_bCustomFonts = TRUE;
    banner.m_fontTitle = custom;
    PaintToImage(banner);
    EXPECT_TRUE(banner.m_fontTitle.isCopyOf(custom));
}

TEST(BannerWndWidget, NewTitleAfterCreationRepaintsWithoutChangingTheHeight)
{
    QDialog dialog;
    dialog.setGeometry(100, 100, 400, 200);
    auto* pBanner = new CBannerWnd;
    pBanner->SetTitle("Alpha");
    pBanner->SetSubtitle("The first script");
    pBanner->SetBannerIcon(LoadIconResource(IDI_BANNER));
    pBanner->CreateBanner(&dialog);
    pBanner->MoveSiblingsDown(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    struct PAINTCOUNTER : QObject
    {
        int nPaints = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            if (pEvent->type() == QEvent::Paint)
                ++nPaints;
            return false;
        }
    } counter;
    pBanner->installEventFilter(&counter);
    QCoreApplication::processEvents();
    const QImage imageBefore = pBanner->grab().toImage();
    const int nPaintsBefore = counter.nPaints;

    pBanner->SetTitle("A rather different project name");
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.nPaints > nPaintsBefore; }, 5000));
    EXPECT_EQ(pBanner->m_nHeight, 63);
    EXPECT_EQ(pBanner->height(), 63);
    EXPECT_EQ(dialog.height(), 263);

    const QImage imageAfter = pBanner->grab().toImage();
    const QRect rcTitle(QPoint(57, 15), QPoint(pBanner->width() - 17, 29));
    EXPECT_NE(imageBefore.copy(rcTitle), imageAfter.copy(rcTitle));
    const QRect rcSubtitle(QPoint(67, 30), QPoint(pBanner->width() - 17, 59));
    EXPECT_EQ(imageBefore.copy(rcSubtitle), imageAfter.copy(rcSubtitle));
    // The real icon shows at the margin on the banner's background.
    const QImage icon = imageAfter.copy(15, 15, 32, 32);
    int nIconPixels = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            nIconPixels += icon.pixelColor(x, y) != pBanner->m_crBack;
    EXPECT_GT(nIconPixels, 200);
}

TEST(BannerWndWidget, RightClickAsksForTheSystemMenuAtTheClick)
{
    QDialog dialog;
    dialog.setGeometry(0, 0, 300, 150);
    auto* pBanner = new CBannerWnd;
    pBanner->CreateBanner(&dialog);
    QSignalSpy spy(pBanner, &CBannerWnd::contextMenuRequested);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10), QPoint(220, 310));
    QCoreApplication::sendEvent(pBanner, &event);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPoint(), QPoint(220, 310));
    EXPECT_TRUE(event.isAccepted());
}

TEST(IconResources, EveryIconHasAllFourSizesWithAlpha)
{
    for (int nId : {IDR_MAINFRAME, IDI_BANNER}) {
        const QIcon icon = LoadIconResource(nId);
        ASSERT_FALSE(icon.isNull()) << nId;
        const QList<QSize> listSizes = icon.availableSizes();
        for (int nSize : kIconResourceSizes) {
            EXPECT_TRUE(listSizes.contains(QSize(nSize, nSize))) << nId << " at " << nSize;
            const QImage image = LoadIconPixmap(nId, nSize).toImage();
            ASSERT_EQ(image.size(), QSize(nSize, nSize)) << nId << " at " << nSize;
            EXPECT_TRUE(image.hasAlphaChannel()) << nId << " at " << nSize;
            // Transparent corner, opaque artwork in the middle of the gear's rim.
            EXPECT_EQ(image.pixelColor(0, nSize - 1).alpha(), 0) << nId << " at " << nSize;
            int nOpaque = 0;
            for (int y = 0; y < nSize; ++y)
                for (int x = 0; x < nSize; ++x)
                    nOpaque += image.pixelColor(x, y).alpha() == 255;
            EXPECT_GT(nOpaque, nSize * nSize / 6) << nId << " at " << nSize;
        }
    }
    EXPECT_NE(LoadIconPixmap(IDR_MAINFRAME, 32).toImage(), LoadIconPixmap(IDI_BANNER, 32).toImage());
}

TEST(IconResources, OtherSizesAreScaledAndUnknownIdsAreNull)
{
    EXPECT_EQ(LoadIconPixmap(IDI_BANNER, 20).size(), QSize(20, 20));
    EXPECT_EQ(LoadIconPixmap(IDI_BANNER, 64).size(), QSize(64, 64));
    EXPECT_TRUE(LoadIconPixmap(IDI_BANNER, 0).isNull());
    EXPECT_TRUE(LoadIconPixmap(999, 32).isNull());
    EXPECT_TRUE(LoadIconResource(999).isNull());
}
