// What the check-list paints, read back from real pixels of the widget.
#include "XListTestUtil.h"

#include "controls/CellPainter.h"

#include <cmath>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Written out as fixed values rather than read from the painter, so a change of the painted frame
// or tick colour shows up as a failure here.
const QColor kFrame(51, 102, 153);
const QColor kTick(51, 153, 51);
// Top row of each stroke, relative to the box's top edge, for the columns 3 to 9 right of its left
// edge. The rows grow to 7 at the third column and shrink to 3 at the last: a short arm down, a
// long arm up.
constexpr int kStrokeTop[7] = {5, 6, 7, 6, 5, 4, 3};

QImage Grab(CXListCtrl& list)
{
    // Pending show, layout and resize events are handled first, so the image has the geometry that
    // CellRect reports afterwards. The conversion to RGB32 drops the alpha channel, so pixels
    // compare equal to opaque colours.
    QApplication::processEvents();
    return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Columns of rc holding a pixel that differs from crBack; -1 when none.
int FirstInkColumn(const QImage& img, const QRect& rc, const QColor& crBack)
{
    // Columns are the outer loop, so the first hit is the leftmost ink whatever its height.
    // QRect's right() and bottom() are the last pixels inside, hence the <= in both loops.
    for (int x = rc.left(); x <= rc.right(); ++x)
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            if (PixelAt(img, x, y) != crBack)
                return x;
    return -1;
}

// The same scan from the right edge inwards: the column of the rightmost pixel that differs from
// crBack, or -1 when the area is blank.
int LastInkColumn(const QImage& img, const QRect& rc, const QColor& crBack)
{
    for (int x = rc.right(); x >= rc.left(); --x)
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            if (PixelAt(img, x, y) != crBack)
                return x;
    return -1;
}

// The match is exact. For smoothed text this needs at least one pixel that the glyphs cover fully;
// blended edge pixels do not count.
bool HasColor(const QImage& img, const QRect& rc, const QColor& cr)
{
    for (int x = rc.left(); x <= rc.right(); ++x)
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            if (PixelAt(img, x, y) == cr)
                return true;
    return false;
}

// The box: frame on its four edges, window colour inside, nothing of it outside.
void ExpectBoxAt(const QImage& img, const QRect& rcBox, const QColor& crWindow, const QColor& crOutside)
{
    // The edges are inclusive: with left 9 and side 16 the right edge is column 24, and column 25
    // is already outside.
    const int l = rcBox.left(), t = rcBox.top(), r = rcBox.right(), b = rcBox.bottom();
    const int ym = (t + b) / 2, xm = (l + r) / 2;
    EXPECT_EQ(PixelAt(img, l, ym), kFrame);
    EXPECT_EQ(PixelAt(img, r, ym), kFrame);
    EXPECT_EQ(PixelAt(img, xm, t), kFrame);
    EXPECT_EQ(PixelAt(img, xm, b), kFrame);
    // Two opposite inner corners stand for the inside. The middle would not do, because a ticked
    // box has strokes there.
    EXPECT_EQ(PixelAt(img, l + 1, t + 1), crWindow);
    EXPECT_EQ(PixelAt(img, r - 1, b - 1), crWindow);
    // Left, right and below are probed, but not above: the callers place the box on the top row of
    // its cell, so the pixel above belongs to something else. Its side is one less than the cell
    // height, which leaves one cell row below for the last probe.
    EXPECT_EQ(PixelAt(img, l - 1, ym), crOutside);
    EXPECT_EQ(PixelAt(img, r + 1, ym), crOutside);
    EXPECT_EQ(PixelAt(img, xm, b + 1), crOutside);
}

// The tick's seven 3-pixel strokes relative to the box corner, and the window
// colour just above and below each.
void ExpectTick(const QImage& img, int L, int T, const QColor& crWindow)
{
    // For k = 2 the stroke is in column L + 5 and covers rows T + 7 to T + 9, so T + 6 and T + 10
    // must be window colour. Checking both neighbours pins the stroke's length as well as its
    // place.
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const int x = L + 3 + k;
        const int y = T + kStrokeTop[k];
        EXPECT_EQ(PixelAt(img, x, y - 1), crWindow);
        EXPECT_EQ(PixelAt(img, x, y), kTick);
        EXPECT_EQ(PixelAt(img, x, y + 1), kTick);
        EXPECT_EQ(PixelAt(img, x, y + 2), kTick);
        EXPECT_EQ(PixelAt(img, x, y + 3), crWindow);
    }
    // The columns just outside the tick, each at the middle row of its nearest stroke: the first
    // covers rows 5 to 7, the last rows 3 to 5. A tick with an eighth stroke at either end would
    // fail here. The box must be wide enough for column L + 10 to lie inside its frame.
    EXPECT_EQ(PixelAt(img, L + 2, T + 6), crWindow);
    EXPECT_EQ(PixelAt(img, L + 10, T + 4), crWindow);
}

// How far right of its drawing position a text's first ink lies in this font
// (the first glyph's bearing), found by drawing it alone.
int InkOffset(const QFont& font, const QString& strText)
{
    // The text is drawn at x = 20 rather than 0, so a glyph that reaches left of its drawing
    // position still lands inside the image and gives a negative offset.
    QImage img(200, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&img);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(20, 0, 180, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, strText);
    }
    // The text must leave ink: a blank one would give -1 - 20 = -21, which is no bearing at all.
    return FirstInkColumn(img, img.rect(), Qt::white) - 20;
}

} // namespace

// Row 0 is unticked and row 1 ticked, so both states of the box are checked against the same
// geometry.
TEST(XListCtrlDrawing, BoxNinePixelsInTextFourAfterAndTickedBoxHasTheSevenStrokes)
{
    CListRig rig;
    rig.Fill({0, 1});
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QColor crWindow = rig.m_list.m_crWindow;
    for (int nRow = 0; nRow < 2; ++nRow) {
        SCOPED_TRACE(nRow);
        const QRect rc = CellRect(rig.m_list, nRow, 0);
        // The box is a square one pixel smaller than the cell is high, which leaves the cell's
        // last row free under it.
        const int nSide = rc.height() - 1;
        const QRect rcBox(rc.left() + 9, rc.top(), nSide, nSide);
        ExpectBoxAt(img, rcBox, crWindow, crWindow);
        // Everything from the first column after the box to the cell's right edge. The box itself
        // has to stay out, or its frame would be found as the first ink.
        const QRect rcAfterBox(rcBox.right() + 1, rc.top(), rc.right() - rcBox.right(), rc.height());
        const int nInk = FirstInkColumn(img, rcAfterBox, crWindow);
        // With a box side of 16 the text position is 9 + 16 + 4 = 29 pixels from the cell's left
        // edge. The ink starts there plus the bearing of the first letter, which InkOffset
        // measures in the list's own font.
        const int nTextLeft = rcBox.right() + 1 + 4;
        EXPECT_EQ(nInk, nTextLeft + InkOffset(rig.m_list.font(), rig.m_list.GetItemText(nRow, 0)));
        if (nRow == 0)
            EXPECT_FALSE(HasColor(img, rcBox, kTick)); // unticked: frame and fill only
        else
            ExpectTick(img, rcBox.left(), rcBox.top(), crWindow);
    }
}

// Without text the box leaves its place at the left margin and moves to the middle of the cell.
TEST(XListCtrlDrawing, AnEmptyTextCentresTheBox)
{
    CListRig rig;
    rig.Fill({1});
    rig.m_list.SetItemText(0, 0, "");
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QRect rc = CellRect(rig.m_list, 0, 0);
    const int h = rc.height() - 1;
    // The halves are integer divisions and one more pixel is taken off. In a cell 100 wide and 17
    // high, h is 16 and the box starts 50 - 8 - 1 = 41 pixels from the left.
    const int nLeft = rc.left() + rc.width() / 2 - h / 2 - 1;
    const QRect rcBox(nLeft, rc.top(), h, h);
    ExpectBoxAt(img, rcBox, rig.m_list.m_crWindow, rig.m_list.m_crWindow);
    ExpectTick(img, rcBox.left(), rcBox.top(), rig.m_list.m_crWindow);
    // This is where the left edge of the frame would be if the box had stayed 9 pixels in, so
    // window colour here shows that it moved.
    EXPECT_EQ(PixelAt(img, rc.left() + 9, rc.top() + 3), rig.m_list.m_crWindow);
}

// Row 0 has an image and a text, row 1 the same text with image -1, which means none. The two rows
// show that the text position depends on the image.
TEST(XListCtrlDrawing, ImageAtSpacingAndTextAfterItOrAtTheMargin)
{
    CListRig rig;
    rig.Fill({0, 0});
    // The positions below count from the left edge, so the column is made left-aligned first.
    rig.m_list.SetColumnFormat(2, LVCFMT_LEFT);
    rig.m_list.SetCellImage(0, 2, 0);
    rig.m_list.SetItemText(0, 2, "Ok");
    rig.m_list.SetCellImage(1, 2, -1);
    rig.m_list.SetItemText(1, 2, "Ok");
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QColor crWindow = rig.m_list.m_crWindow;
    const int nSpacing = rig.m_list.GetHeaderCtrl()->m_nSpacing;
    // The image position takes the spacing from the header, so a different value there would shift
    // all that follows; the test stops here instead of reporting each pixel.
    ASSERT_EQ(nSpacing, 6);

    const QRect rc = CellRect(rig.m_list, 0, 2);
    const int x0 = rc.left() + nSpacing;
    // Centred vertically with integer halves. For a cell with top 20 and height 17 this is (20 +
    // 37) / 2 - 6 = 22.
    const int y0 = (rc.top() + rc.top() + rc.height()) / 2 - 13 / 2;
    // A format with an alpha channel is needed here, as the loop tells transparent pixels from
    // painted ones by it.
    const QImage imgStatus = rig.m_imlStatus.GetImage(0).convertToFormat(QImage::Format_ARGB32);
    int nOpaque = 0;
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            const QRgb px = imgStatus.pixel(x, y);
            // Where the image is transparent the window colour must show through; elsewhere its
            // own colour is expected. QColor(px) ignores alpha, so a pixel that is not fully
            // transparent counts as opaque.
            const QColor crExpected = qAlpha(px) == 0 ? crWindow : QColor(px);
            nOpaque += qAlpha(px) != 0;
            // An ASSERT, so a misplaced image gives one message with its first wrong pixel and not
            // up to 169 of them.
            ASSERT_EQ(PixelAt(img, x0 + x, y0 + y), crExpected) << x << "," << y;
        }
    }
    // Guards the comparison above: a fully transparent image would match an empty cell and prove
    // nothing.
    EXPECT_GT(nOpaque, 40);
    const QRect rcLeftOfImage(rc.left(), rc.top(), nSpacing, rc.height());
    EXPECT_EQ(FirstInkColumn(img, rcLeftOfImage, crWindow), -1);

    // Starts right after the 13 image columns; the width is chosen so that the rectangle ends
    // exactly on rc.right().
    const QRect rcText(x0 + 13, rc.top(), rc.right() - x0 - 12, rc.height());
    const int nBearing = InkOffset(rig.m_list.font(), "Ok");
    // The text begins 6 + 13 + 5 = 24 pixels into the cell, before the letter's own bearing is
    // added.
    EXPECT_EQ(FirstInkColumn(img, rcText, crWindow), rc.left() + nSpacing + 13 + 5 + nBearing);

    const QRect rc1 = CellRect(rig.m_list, 1, 2);
    // With no image, neither the image's width nor its spacing is reserved: the text starts at the
    // plain margin of 5.
    EXPECT_EQ(FirstInkColumn(img, rc1, crWindow), rc1.left() + 5 + nBearing);
}

TEST(XListCtrlDrawing, SelectionColoursWithAndWithoutFocusAndTheBoxKeepsTheWindowColour)
{
    // The window is declared before the rig and so is destroyed after it. The list is then gone
    // from the window's children by the time the window deletes them; in the other order the
    // window would delete a list that belongs to the rig.
    QWidget window;
    QVBoxLayout* pLayout = new QVBoxLayout(&window);
    CListRig rig;
    QLineEdit* pEdit = new QLineEdit(&window);
    pLayout->addWidget(pEdit);
    rig.m_list.setParent(&window);
    pLayout->addWidget(&rig.m_list);
    window.resize(500, 300);
    rig.Fill({1, 0, -1});
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus cases below would
    // mean nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CXListCtrl& list = rig.m_list;
    list.SelectAndFocus(0, TRUE);
    // Colours that differ from every other role in play.
    list.m_crHighlight = QColor(10, 20, 200);
    list.m_crHighlightText = QColor(250, 250, 0);
    // The button face gets a colour of its own too, so a selection painted in it by mistake does
    // not match any expected background.
    list.m_crBtnFace = QColor(200, 190, 180);
    const QColor crWindow = list.m_crWindow;

    // The list without focus has two outcomes: a weaker highlight, or no highlight when the
    // selection is not always shown. The weaker colour is taken from InactiveSelectionColor, so
    // this test checks which colour is used; the next one checks that such a colour can be seen.
    struct
    {
        const char* pszName;
        bool bFocus;
        BOOL bShowSelAlways;
        QColor crBack;
    } cases[] = {
        {"with focus", true, TRUE, QColor(10, 20, 200)},
        {"without focus", false, TRUE, InactiveSelectionColor(QColor(10, 20, 200), crWindow)},
        {"without focus, selection not always shown", false, FALSE, crWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        list.SetShowSelAlways(c.bShowSelAlways);
        if (c.bFocus)
            list.setFocus();
        else
            pEdit->setFocus();
        QApplication::processEvents();
        // Stops the test if the focus did not go where the case wants it, since the colours read
        // below depend on it.
        ASSERT_EQ(list.hasFocus(), c.bFocus);
        const QImage img = Grab(list);
        for (int nCol = 0; nCol < 3; ++nCol) {
            const QRect rc = CellRect(list, 0, nCol);
            // One pixel in from the top right corner, away from the box and the start of the text,
            // shows the bare background. It is read in three columns, as the whole row is to be
            // highlighted.
            EXPECT_EQ(PixelAt(img, rc.right() - 1, rc.top() + 1), c.crBack) << nCol;
        }
        // The unselected row keeps its own colours.
        const QRect rc1 = CellRect(list, 1, 1);
        EXPECT_EQ(PixelAt(img, rc1.right() - 1, rc1.top() + 1), crWindow);
        // Text colour: the highlight text with the focus, window text without.
        const QRect rcComment = CellRect(list, 0, 1);
        // The yellow is used by nothing else in the list, so finding it means the text was drawn
        // as highlighted, and its absence that it was not.
        EXPECT_EQ(HasColor(img, rcComment, QColor(250, 250, 0)), c.bFocus);
        // The box stays in the window colour inside the selection.
        const QRect rc = CellRect(list, 0, 0);
        const QRect rcBox(rc.left() + 9, rc.top(), rc.height() - 1, rc.height() - 1);
        // Inside the frame the window colour is expected, outside it the background of the current
        // case. In the last case the two are the same.
        ExpectBoxAt(img, rcBox, crWindow, c.crBack);
        ExpectTick(img, rcBox.left(), rcBox.top(), crWindow);
    }
}

// A selected row of a list without the focus, in a light and a dark palette:
// its colour must stand apart from the window colour around it and from the
// grid lines, or the selection vanishes.
TEST(XListCtrlDrawing, ASelectionWithoutFocusIsVisibleInLightAndDarkPalettes)
{
    // The light palette comes from the style and not from the application, whose palette may be
    // set by the desktop. The dark one is a copy with seven roles replaced.
    QPalette light = QApplication::style()->standardPalette();
    QPalette dark = light;
    const struct
    {
        QPalette::ColorRole role;
        QColor cr;
    } darkRoles[] = {
        {QPalette::Window, QColor(53, 53, 53)},     {QPalette::Base, QColor(42, 42, 42)},
        {QPalette::Button, QColor(53, 53, 53)},     {QPalette::Text, QColor(230, 230, 230)},
        {QPalette::ButtonText, QColor(230, 230, 230)}, {QPalette::Highlight, QColor(42, 130, 218)},
        {QPalette::HighlightedText, QColor(255, 255, 255)},
    };
    for (const auto& r : darkRoles)
        dark.setColor(r.role, r.cr);
    // Straight-line distance in RGB. The dark palette's window (42, 42, 42) and grid (53, 53, 53)
    // differ by 11 in each channel, which gives about 19; the selection has to be more than 40
    // away from both.
    const auto Distance = [](const QColor& a, const QColor& b) {
        const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
        return std::sqrt(double(dr * dr + dg * dg + db * db));
    };
    for (const QPalette* pPalette : {&light, &dark}) {
        SCOPED_TRACE(pPalette == &light ? "light" : "dark");
        // The palette of the whole application, as a desktop theme sets it: the
        // cell records take their colours from it when they are made.
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(*pPalette);
        // Puts the old palette back on every way out of the loop body, including the return that a
        // failed ASSERT makes, so later tests are not run in the dark palette. Being declared
        // before the window and the rig, it acts after both are destroyed.
        struct Restore
        {
            QPalette p;
            ~Restore() { QApplication::setPalette(p); }
        } restore{saved};
        QWidget window;
        QVBoxLayout* pLayout = new QVBoxLayout(&window);
        QLineEdit* pEdit = new QLineEdit(&window);
        pLayout->addWidget(pEdit);
        CListRig rig;
        rig.m_list.setParent(&window);
        pLayout->addWidget(&rig.m_list);
        window.resize(500, 300);
        rig.Fill({1, 0, 0});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Row 1 is selected so that row 2 below it can serve as the unselected row to compare
        // with.
        rig.m_list.SelectAndFocus(1, TRUE);
        pEdit->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(rig.m_list.hasFocus());
        const QImage img = Grab(rig.m_list);
        const QRect rc = CellRect(rig.m_list, 1, 1);
        const QColor crSelected = PixelAt(img, rc.right() - 1, rc.top() + 1);
        const QRect rc2 = CellRect(rig.m_list, 2, 1);
        const QColor crWindow = PixelAt(img, rc2.right() - 1, rc2.top() + 1);
        // The pixel just under the cell belongs to the grid line between rows 1 and 2.
        const QColor crGrid = PixelAt(img, rc.center().x(), rc.bottom() + 1);
        // These two comparisons show that the probes hit window and grid; without them the
        // distances below could be measured against the wrong thing.
        EXPECT_EQ(crWindow, pPalette->color(QPalette::Active, QPalette::Base));
        EXPECT_EQ(crGrid, pPalette->color(QPalette::Active, QPalette::Button));
        EXPECT_GT(Distance(crSelected, crWindow), 40.0) << crSelected.name().toStdString();
        EXPECT_GT(Distance(crSelected, crGrid), 40.0) << crSelected.name().toStdString();
        // The row's text is still drawn, in window text.
        EXPECT_TRUE(HasColor(img, rc, pPalette->color(QPalette::Active, QPalette::Text)));
    }
}

TEST(XListCtrlDrawing, WithoutFullRowSelectionOnlyColumnZeroIsHighlighted)
{
    CListRig rig;
    rig.Fill({1, 0});
    // The call replaces the whole set of styles, so leaving LVS_EX_FULLROWSELECT out turns full
    // row selection off while the grid stays.
    rig.m_list.SetExtendedStyle(LVS_EX_GRIDLINES);
    rig.m_list.m_crBtnFace = QColor(200, 190, 180);
    rig.m_list.m_crHighlight = QColor(200, 190, 180); // focus or not
    rig.m_list.SelectAndFocus(1, FALSE);
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QRect rc0 = CellRect(rig.m_list, 1, 0);
    const QRect rc1 = CellRect(rig.m_list, 1, 1);
    // Both probes are in the selected row: the first cell has the highlight, its neighbour keeps
    // the window colour.
    EXPECT_EQ(PixelAt(img, rc0.right() - 1, rc0.top() + 1), QColor(200, 190, 180));
    EXPECT_EQ(PixelAt(img, rc1.right() - 1, rc1.top() + 1), rig.m_list.m_crWindow);
}

TEST(XListCtrlDrawing, EmptyListShowsTheNoticeTenPixelsBelowTheHeader)
{
    CListRig rig;
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QColor crWindow = rig.m_list.m_crWindow;
    const QRect rcAll = rig.m_list.viewport()->rect();
    // Rows are the outer loop here, so the result is the topmost row with any ink, or -1 for a
    // blank image, which then fails the next check.
    const int nFirstInkRow = [&] {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (PixelAt(img, x, y) != crWindow)
                    return y;
        return -1;
    }();
    ASSERT_GE(nFirstInkRow, 10);
    // The text starts 10 pixels down, but its ink may begin a little lower, since a line has some
    // room above its capitals. Six pixels are allowed for that.
    EXPECT_LE(nFirstInkRow, 10 + 6);
    EXPECT_TRUE(HasColor(img, rcAll, rig.m_list.m_crWindowText));
    const int nLeft = FirstInkColumn(img, rcAll, crWindow);
    const int nRight = LastInkColumn(img, rcAll, crWindow);
    // Compares the free space on the left with that on the right. With a width of 400 and ink from
    // 120 to 279, both are 120. Two pixels of difference are allowed for rounding and letter
    // bearings.
    EXPECT_NEAR(nLeft, rcAll.width() - 1 - nRight, 2); // centred
    // Wider than a few letters: it is the notice, not a stray pixel.
    EXPECT_GT(nRight - nLeft, QFontMetrics(rig.m_list.font()).horizontalAdvance("There are no items"));

    // One row is enough to make the notice go away.
    rig.Fill({1});
    const QImage imgRows = Grab(rig.m_list);
    // Starts two pixels under the first row's cell, past its grid line, and reaches to the bottom
    // of the viewport. Any remains of the notice there would count as ink.
    const QRect rcBelow(0, CellRect(rig.m_list, 0, 0).bottom() + 2, rcAll.width(),
                        rcAll.height() - CellRect(rig.m_list, 0, 0).bottom() - 2);
    EXPECT_EQ(FirstInkColumn(imgRows, rcBelow, crWindow), -1);
}

TEST(XListCtrlDrawing, TooLongTextEndsInAnEllipsis)
{
    CListRig rig(120, 90, 80);
    rig.Fill({0});
    const QString strLong = "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
    rig.m_list.SetItemText(0, 1, strLong);
    rig.m_list.show();
    const QColor crWindow = rig.m_list.m_crWindow;
    const QRect rc = CellRect(rig.m_list, 0, 1);
    // The text has a margin of 5 pixels on both sides of the cell.
    const QRect rcText = rc.adjusted(5, 0, -5, 0);
    const int nDots = QFontMetrics(rig.m_list.font()).horizontalAdvance(QChar(0x2026));

    // Ink stays inside the margins, and its last columns are dots on the
    // baseline: nothing there reaches the upper half of the letters.
    const auto LastColumnsAreLow = [&](const QImage& img) {
        const int nRight = LastInkColumn(img, rc, crWindow);
        int nTopOfText = rc.bottom();
        for (int x = rc.left(); x <= rc.right(); ++x)
            for (int y = rc.top(); y <= rc.bottom(); ++y)
                if (PixelAt(img, x, y) != crWindow)
                    nTopOfText = std::min(nTopOfText, y);
        // A strip as wide as the ellipsis less two columns, ending one column before the last ink.
        // For a width of 12 it covers nRight - 10 to nRight - 1, so the letter in front of the
        // dots stays out of it.
        const QRect rcTail(nRight - nDots + 2, rc.top(), nDots - 2, rc.height());
        int nTopOfTail = rc.bottom();
        for (int x = rcTail.left(); x <= rcTail.right(); ++x)
            for (int y = rcTail.top(); y <= rcTail.bottom(); ++y)
                if (PixelAt(img, x, y) != crWindow)
                    nTopOfTail = std::min(nTopOfTail, y);
        // The second value says how much lower the ink of the tail begins than the ink of the
        // whole text: large for dots on the baseline, small for letters.
        return std::make_pair(nRight, nTopOfTail - nTopOfText);
    };
    const QImage img = Grab(rig.m_list);
    const auto [nRight, nDrop] = LastColumnsAreLow(img);
    EXPECT_LE(nRight, rcText.right());
    EXPECT_GE(nDrop, 5);

    // The flag is a plain member and setting it repaints nothing, so the repaint is asked for by
    // hand.
    rig.m_list.m_bEllipsis = FALSE;
    rig.m_list.viewport()->repaint();
    const QImage imgCut = Grab(rig.m_list);
    const auto [nRightCut, nDropCut] = LastColumnsAreLow(imgCut);
    // Cut text must respect the right margin too. The small drop allowed next is the difference
    // between the capital at the start, which sets the top of the text, and the lower letters at
    // the cut.
    EXPECT_LE(nRightCut, rcText.right());
    EXPECT_LE(nDropCut, 3); // cut letters reach up to the edge
}

TEST(XListCtrlDrawing, RowsWithoutRecordsArePlainText)
{
    CListRig rig;
    // Must be set before the row is inserted, as it makes the making of the row's records fail.
    rig.m_list.m_setFailRows = {0};
    rig.m_list.InsertItem(0, "bare");
    // The row has no record to keep an image in, so this must leave the Status column blank, which
    // the last check confirms.
    rig.m_list.SetCellImage(0, 2, 0);
    rig.m_list.show();
    const QImage img = Grab(rig.m_list);
    const QColor crWindow = rig.m_list.m_crWindow;
    const QRect rc = CellRect(rig.m_list, 0, 0);
    EXPECT_FALSE(HasColor(img, rc, kFrame));
    // Thin, smoothed letters may have no pixel in the full text colour, so any ink in the cell is
    // accepted as well.
    EXPECT_TRUE(HasColor(img, rc, rig.m_list.m_crWindowText) ||
                FirstInkColumn(img, rc, crWindow) >= 0);
    EXPECT_EQ(FirstInkColumn(img, CellRect(rig.m_list, 0, 2), crWindow), -1); // no image
}

TEST(XListCtrlDrawing, RedrawCellPaintsOnlyThatCellAndBeforeItReturns)
{
    CListRig rig;
    rig.Fill({0, 0, 0});
    rig.m_list.show();
    QApplication::processEvents();
    rig.m_list.repaint(); // nothing else left waiting to be painted
    rig.m_list.ResetPaintedCellCount();
    // No events are processed between this call and the count, so the one painted cell was painted
    // inside the call itself.
    rig.m_list.SetCellCheck(1, 0, 1);
    EXPECT_EQ(rig.m_list.GetPaintedCellCount(), 1);
    // Under a paint lock nothing is painted.
    rig.m_list.setUpdatesEnabled(false);
    rig.m_list.SetCellCheck(2, 0, 1);
    // Turning updates on again schedules a repaint for the event loop, which does not run before
    // the count is read. The count therefore still shows just the paint of the first change.
    rig.m_list.setUpdatesEnabled(true);
    EXPECT_EQ(rig.m_list.GetPaintedCellCount(), 1);
}

TEST(XListCtrlDrawing, GridLinesOnlyWithTheGridStyleAndEverythingElseInTheWindowColour)
{
    CListRig rig;
    rig.Fill({0, 0});
    // A colour found nowhere else in the list, so a pixel that has it can only be a grid line.
    rig.m_list.m_crBtnFace = QColor(200, 190, 180);
    rig.m_list.show();
    const QRect rc = CellRect(rig.m_list, 0, 1);
    const QImage img = Grab(rig.m_list);
    EXPECT_EQ(PixelAt(img, rc.right() + 1, rc.center().y()), QColor(200, 190, 180)); // between columns
    EXPECT_EQ(PixelAt(img, rc.center().x(), rc.bottom() + 1), QColor(200, 190, 180)); // between rows
    const int nRowsRight = rig.m_list.GetHeaderCtrl()->length();
    // One pixel under the last cell is its grid line; from two pixels down the empty area begins.
    const int nRowsBottom = CellRect(rig.m_list, 1, 0).bottom() + 2;
    EXPECT_EQ(PixelAt(img, 10, nRowsBottom + 3), rig.m_list.m_crWindow);            // below the rows
    // Makes sure that the probe right of the columns lies inside the image.
    ASSERT_LT(nRowsRight + 2, img.width());
    EXPECT_EQ(PixelAt(img, nRowsRight + 2, rc.center().y()), rig.m_list.m_crWindow); // right of them

    rig.m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const QRect rcNoGrid = CellRect(rig.m_list, 0, 1);
    // Without the grid the cell also takes the one-pixel column that its line used to occupy.
    EXPECT_EQ(rcNoGrid.width(), rc.width() + 1);
    const QImage imgNoGrid = Grab(rig.m_list);
    EXPECT_FALSE(HasColor(imgNoGrid, imgNoGrid.rect(), QColor(200, 190, 180)));
}

TEST(XListCtrlDrawing, APaletteChangeIsReadAgainButRecordsKeepTheirColours)
{
    CListRig rig;
    rig.Fill({0});
    const QColor crOld = rig.m_list.GetCellData(0, 1)->crBack;
    QPalette pal = rig.m_list.palette();
    pal.setColor(QPalette::Base, QColor(240, 230, 200));
    pal.setColor(QPalette::Highlight, QColor(0, 100, 0));
    // No events are run between this and the checks: the list must have read its colours again by
    // the time the call returns.
    rig.m_list.setPalette(pal);
    EXPECT_EQ(rig.m_list.m_crWindow, QColor(240, 230, 200));
    EXPECT_EQ(rig.m_list.m_crHighlight, QColor(0, 100, 0));
    // Colours are stored in a record when it is made, so this row keeps the old background
    // although the list's own window colour has changed.
    EXPECT_EQ(rig.m_list.GetCellData(0, 1)->crBack, crOld);
    rig.Fill({0}); // a new row's first record takes the new window colour
    EXPECT_EQ(rig.m_list.GetCellData(0, 0)->crBack, QColor(240, 230, 200));
}

namespace {

// Counts the paint events a widget receives.
class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    int m_nPaints = 0;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // The event is counted and then passed on, so the widget still paints itself as usual.
        if (pEvent->type() == QEvent::Paint)
            ++m_nPaints;
        return QObject::eventFilter(pObject, pEvent);
    }
};

// What the window shows of a child widget: its pixels in the window's
// backing store, as painted so far (not a fresh rendering of it).
QImage Shown(QWidget* pWidget)
{
    // The grab is addressed by the native window, so the child's corner has to be given in that
    // window's coordinates.
    const QPoint pt = pWidget->mapTo(pWidget->window(), QPoint(0, 0));
    return pWidget->screen()
        ->grabWindow(pWidget->window()->winId(), pt.x(), pt.y(), pWidget->width(), pWidget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Ticking each row in turn must not repaint the header for every row, since its box changes with
// the last one alone.
TEST(XListCtrlDrawing, TickingALongColumnRowByRowPaintsTheHeaderOnlyWhenItsBoxChanges)
{
    CListRig rig;
    constexpr int kRows = 300;
    // Painting is held back while the rows are filled in, as 300 inserts and box changes would
    // otherwise be painted one by one.
    rig.m_list.setUpdatesEnabled(false);
    for (int i = 0; i < kRows; ++i) {
        rig.m_list.InsertItem(i, QString("item%1").arg(i));
        rig.m_list.SetCellCheck(i, 0, 0);
    }
    rig.m_list.setUpdatesEnabled(true);
    rig.m_list.show();
    QApplication::processEvents();
    rig.m_list.repaint();
    QWidget* pHeader = rig.m_list.GetHeaderCtrl()->viewport();
    const QImage imgUnticked = Shown(pHeader);
    // Proves that the stored window content can be read and is up to date. Otherwise the later
    // comparisons with imgUnticked would say nothing.
    ASSERT_EQ(imgUnticked, pHeader->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // Installed after the first grabs, so the count starts with the ticking.
    CPaintCounter header(pHeader);
    for (int i = 0; i < kRows; ++i) {
        rig.m_list.SetCellCheck(i, 0, 1);
        // State 1 is an unticked header box and 2 a ticked one. Rows 0 to 298 leave it at 1, and
        // row 299, the last without a tick, turns it to 2.
        ASSERT_EQ(rig.m_list.GetHeaderCheck(0), i == kRows - 1 ? 2 : 1) << i;
    }
    // The visible cells were repainted at once; the header, whose box changed
    // only with the last row, waits for the next paint.
    EXPECT_EQ(header.m_nPaints, 0);
    EXPECT_EQ(Shown(pHeader), imgUnticked);
    QApplication::processEvents();
    // One paint covers the change. The count is read before the grab below, which makes the header
    // paint itself once more.
    EXPECT_EQ(header.m_nPaints, 1);
    const QImage imgTicked = Shown(pHeader);
    EXPECT_NE(imgTicked, imgUnticked);
    EXPECT_EQ(imgTicked, pHeader->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // Unticking a visible row brings the unticked box back at the next paint.
    rig.m_list.SetCellCheck(1, 0, 0);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);
    QApplication::processEvents();
    EXPECT_EQ(Shown(pHeader), imgUnticked);
}
