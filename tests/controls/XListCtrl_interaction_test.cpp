// Mouse and keyboard on the check-list, through real input events.
#include "XListTestUtil.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const QColor kTick(51, 153, 51);

// The parent that receives the check-box notification events.
class CNotifiedParent : public QWidget
{
public:
    std::vector<std::pair<int, int>> m_vEvents;

protected:
    bool event(QEvent* pEvent) override
    {
        // The type is checked before the cast, as the cast itself checks nothing. Returning true
        // marks the event as handled; all others go to QWidget.
        if (pEvent->type() == static_cast<QEvent::Type>(WM_XLISTCTRL_CHECKBOX_CLICKED)) {
            const auto* p = static_cast<CXListCheckBoxEvent*>(pEvent);
            m_vEvents.emplace_back(p->GetItem(), p->GetSubItem());
            return true;
        }
        return QWidget::event(pEvent);
    }
};

// The order of the members matters. m_rig comes before the reference that is bound to its list,
// and m_parent comes first so that it is destroyed last: the list has then left its parent, which
// would otherwise delete a child that belongs to m_rig.
struct CParentedRig
{
    CNotifiedParent m_parent;
    CListRig m_rig;
    CTestXListCtrl& m_list;

    CParentedRig()
        : m_list(m_rig.m_list)
    {
        m_list.setParent(&m_parent);
        // With the list in the corner of a parent of the same size, nothing of it is cut off.
        m_list.move(0, 0);
        m_parent.resize(m_list.size());
        m_parent.show();
        QApplication::processEvents();
    }

    // Clicks the middle of the cell, moved by dx pixels sideways. The event goes to the viewport,
    // which is the widget that receives the mouse in an item view and whose coordinates CellRect
    // uses.
    void Click(int nRow, int nCol, int dx = 0)
    {
        const QRect rc = CellRect(m_list, nRow, nCol);
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rc.left() + rc.width() / 2 + dx, rc.center().y()));
    }

    void ClickHeader(int nCol)
    {
        CXHeaderCtrl* pHeader = m_list.GetHeaderCtrl();
        // The position within the viewport already takes horizontal scrolling into account; half
        // the section's width more is its middle, away from the borders where a press would resize
        // the column.
        const int x = pHeader->sectionViewportPosition(nCol) + pHeader->sectionSize(nCol) / 2;
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, pHeader->height() / 2));
    }

    // The stored state of column 0 from top to bottom, with -1 for a row that has no box.
    std::vector<int> Checks() const
    {
        std::vector<int> v;
        for (int r = 0; r < m_list.GetItemCount(); ++r)
            v.push_back(m_list.GetCellCheck(r, 0));
        return v;
    }
};

} // namespace

TEST(XListCtrlInteraction, AClickInABoxCellTogglesRedrawsNotifiesSyncsThenSelects)
{
    CParentedRig r;
    r.m_rig.Fill({0, 1, 1});
    QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
    // What the parent sees while it is told: the tick already on screen, the
    // header not yet in step, the row not yet selected.
    int nPaintedWhenTold = -1;
    // Start values that a real call would not leave behind. For the selection -1 is the genuine
    // answer "none", so it starts at -2 to show whether the handler ran.
    int nHeaderWhenTold = -1;
    int nSelectedWhenTold = -2;
    QObject::connect(&r.m_list, &CXListCtrl::checkChanged, [&](int nItem, int nSubItem, int nCheck) {
        (void)nItem;
        (void)nSubItem;
        (void)nCheck;
        // The handler is called directly, inside the click, so these values are a snapshot of the
        // list halfway through its work.
        nPaintedWhenTold = r.m_list.GetPaintedCellCount();
        nHeaderWhenTold = r.m_list.GetHeaderCheck(0);
        nSelectedWhenTold = r.m_list.GetFirstSelected();
    });
    // On the text, right of the box: the whole cell counts.
    r.m_list.setFocus();
    // The list gets the focus before the count is reset; otherwise the click itself would bring
    // the focus in, and painting caused by that could be counted too.
    QApplication::processEvents();
    // A repaint also paints whatever else waits to be painted: paint it now.
    r.m_parent.repaint();
    r.m_list.ResetPaintedCellCount();
    r.Click(0, 0, 20);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
    EXPECT_EQ(spy.at(0).at(2).toInt(), 1);
    // The parent is told by an event as well as by the signal, here once and for row 0, column 0.
    EXPECT_EQ(r.m_parent.m_vEvents, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(nPaintedWhenTold, 1); // the cell was repainted before the parent was told
    // All boxes are ticked by now, yet the header still says unticked: it is brought into step
    // after the notification, and the row is selected last. A handler that reads the header sees
    // the state before the click.
    EXPECT_EQ(nHeaderWhenTold, 1);
    EXPECT_EQ(nSelectedWhenTold, -1);
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 2);
    EXPECT_EQ(r.m_list.GetFirstSelected(), 0);

    // The other direction: row 2 loses its tick, and one unticked box is enough to take the header
    // back from 2 to 1.
    r.Click(2, 0);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, 1, 0}));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(1).at(2).toInt(), 0);
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
    EXPECT_EQ(r.m_list.GetFirstSelected(), 2);
}

TEST(XListCtrlInteraction, OtherCellsOnlySelect)
{
    struct
    {
        const char* pszName;
        int nRow, nCol;
    } cases[] = {
        {"Comments cell", 0, 1},
        {"Status cell", 1, 2},
        {"Target cell without a box", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A fresh rig for each case, so the selection starts empty and the row found selected
        // comes from this click.
        CParentedRig r;
        r.m_rig.Fill({0, 1, -1});
        QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
        r.Click(c.nRow, c.nCol);
        // Nothing may change besides the selection: no box, no signal, no event to the parent and
        // no header state.
        EXPECT_EQ(r.Checks(), (std::vector<int>{0, 1, -1}));
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(r.m_parent.m_vEvents.empty());
        EXPECT_EQ(r.m_list.GetFirstSelected(), c.nRow);
        EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
    }
}

TEST(XListCtrlInteraction, AClickBelowTheLastRowChangesNoBox)
{
    CParentedRig r;
    r.m_rig.Fill({0, 1});
    QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
    const QRect rc = CellRect(r.m_list, 1, 0);
    // In the column of the boxes, 12 pixels in where a box would be, but 20 pixels under the last
    // row. The position is right for a box, but there is no row to own one.
    QTest::mouseClick(r.m_list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rc.left() + 12, rc.bottom() + 20));
    EXPECT_EQ(r.Checks(), (std::vector<int>{0, 1}));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(r.m_list.GetFirstSelected(), -1);
}

TEST(XListCtrlInteraction, TheHeaderBoxTicksAndUnticksTheColumnAndTellsEachChangedBox)
{
    CParentedRig r;
    r.m_rig.Fill({0, -1, 1, 0});
    std::vector<std::vector<int>> told;
    // Collects row, column and new state in the order of the calls, so the comparisons below also
    // fix the order in which rows are reported.
    QObject::connect(&r.m_list, &CXListCtrl::checkChanged,
                     [&](int nItem, int nSubItem, int nCheck) { told.push_back({nItem, nSubItem, nCheck}); });
    r.ClickHeader(0);
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 2);
    // Row 1 has no box, and ticking the whole column does not give it one.
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, -1, 1, 1}));
    // Only the boxes that changed: row 2 was ticked already.
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{0, 0, 1}, {3, 0, 1}}));
    told.clear();
    // On screen too: the first row's box shows the tick.
    const QImage img = r.m_list.viewport()->grab().toImage();
    const QRect rc = CellRect(r.m_list, 0, 0);
    // The box starts 9 pixels into the cell. Column 3 and row 6 from its corner are the middle of
    // the tick's first stroke.
    EXPECT_EQ(QColor(img.pixel(rc.left() + 9 + 3, rc.top() + 6)), kTick);

    r.ClickHeader(0);
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
    EXPECT_EQ(r.Checks(), (std::vector<int>{0, -1, 0, 0}));
    // Row 2 is reported this time: after the first click all three boxes were ticked, so all three
    // change.
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{0, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    told.clear();

    // Columns whose header shows no box change nothing.
    r.ClickHeader(1);
    r.ClickHeader(2);
    // State 0 is a header without a box, unlike 1, which is a box without a tick.
    EXPECT_EQ(r.m_list.GetHeaderCheck(1), 0);
    EXPECT_EQ(r.m_list.GetHeaderCheck(2), 0);
    EXPECT_EQ(r.Checks(), (std::vector<int>{0, -1, 0, 0}));
    EXPECT_TRUE(told.empty());
    // The click event is for clicks on a single box; a change through the header is told by the
    // signal alone.
    EXPECT_TRUE(r.m_parent.m_vEvents.empty());
    EXPECT_EQ(r.m_list.GetFirstSelected(), -1); // header clicks select nothing
}

TEST(XListCtrlInteraction, AfterAHeaderTickRetickingARowTicksTheHeaderAgain)
{
    CParentedRig r;
    r.m_rig.Fill({0, -1, 0});
    r.ClickHeader(0);
    ASSERT_EQ(r.m_list.GetHeaderCheck(0), 2);
    // The first click unticks row 0, so the column is no longer complete and the header drops to
    // 1. The second restores the tick and with it state 2.
    r.Click(0, 0);
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
    r.Click(0, 0);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 2); // the row without a box has no say
}

TEST(XListCtrlInteraction, AHeaderClickOnAColumnWithoutBoxesLeavesItUnticked)
{
    // An empty list, a single row and several rows, none with a box.
    const std::vector<int> lists[] = {{}, {-1}, {-1, -1, -1}};
    for (const std::vector<int>& vChecks : lists) {
        SCOPED_TRACE(vChecks.size());
        CParentedRig r;
        int i = 0;
        for (int nCheck : vChecks) {
            r.m_list.InsertItem(i, QString("item%1").arg(i));
            r.m_list.SetCellCheck(i++, 0, nCheck);
        }
        r.ClickHeader(0);
        // With no box to tick the header cannot become ticked, and a second click must not bring
        // it there either.
        EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
        r.ClickHeader(0);
        EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
        EXPECT_EQ(r.Checks(), vChecks);
    }
}

TEST(XListCtrlInteraction, ADoubleClickOnTheHeaderEndsAsItStarted)
{
    // Started once with the header unticked and once with it ticked, the two clicks must bring the
    // header back to its first state.
    for (int nStart : {1, 2}) {
        SCOPED_TRACE(nStart);
        CParentedRig r;
        r.m_rig.Fill({0, 1, -1});
        if (nStart == 2)
            r.ClickHeader(0);
        const std::vector<int> vBefore = r.Checks();
        // Created after the click that prepares the ticked start, so that click's signals are not
        // counted.
        QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
        std::vector<int> vHeaderStates;
        CXHeaderCtrl* pHeader = r.m_list.GetHeaderCtrl();
        QObject::connect(pHeader, &QHeaderView::sectionClicked,
                         [&](int) { vHeaderStates.push_back(r.m_list.GetHeaderCheck(0)); });
        // Through the window, so the application itself makes the double click
        // out of two presses, as it does for a user.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.m_parent));
        // The middle of the first section, then turned into coordinates of the parent, which is
        // the window here.
        const QPoint pt(pHeader->sectionSize(0) / 2, pHeader->height() / 2);
        QTest::mouseDClick(r.m_parent.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           pHeader->viewport()->mapTo(&r.m_parent, pt));
        EXPECT_EQ(vHeaderStates.size(), 2u); // two column clicks
        EXPECT_EQ(r.m_list.GetHeaderCheck(0), nStart);
        // From an unticked header the first click ticks all and the second unticks all, so the
        // boxes end as {0, 0, -1} although they began as {0, 1, -1}. From a ticked header they
        // come back exactly.
        const std::vector<int> vExpected = nStart == 2 ? std::vector<int>{1, 1, -1} : std::vector<int>{0, 0, -1};
        EXPECT_EQ(r.Checks(), vExpected);
        if (nStart == 2) {
            EXPECT_EQ(vBefore, vExpected);
        }
        // Each box the two clicks changed was told, the click event never.
        EXPECT_EQ(spy.count(), nStart == 2 ? 4 : 3);
        EXPECT_TRUE(r.m_parent.m_vEvents.empty());
    }
}

TEST(XListCtrlInteraction, AfterEveryKeyTheSelectedRowIsFocusedAndFullyVisible)
{
    CParentedRig r;
    r.m_list.setUpdatesEnabled(false);
    // Sixty rows do not fit into the viewport at once, so End, Home and the page keys have to
    // scroll.
    for (int i = 0; i < 60; ++i) {
        r.m_list.InsertItem(i, QString("row %1").arg(i));
        r.m_list.SetCellCheck(i, 0, 0);
    }
    r.m_list.setUpdatesEnabled(true);
    r.m_list.SelectAndFocus(0, TRUE);
    r.m_list.setFocus();
    // The steps build on each other: each starts from the row where the one before ended. How far
    // a page goes depends on the height of the viewport, so for those keys it is only asked that
    // the row changes.
    struct
    {
        Qt::Key key;
        int nExpected; // -1: anything but the row before
    } steps[] = {
        {Qt::Key_End, 59}, {Qt::Key_Up, 58}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1},
        {Qt::Key_PageDown, -1}, {Qt::Key_PageDown, -1}, {Qt::Key_PageUp, -1},
    };
    int nBefore = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        QTest::keyClick(&r.m_list, s.key);
        const int nRow = r.m_list.GetFirstSelected();
        if (s.nExpected >= 0)
            EXPECT_EQ(nRow, s.nExpected);
        else
            EXPECT_NE(nRow, nBefore);
        // Selection and current row are separate things in Qt, so it is checked that they moved
        // together.
        EXPECT_EQ(r.m_list.currentIndex().row(), nRow);
        const QRect rc = CellRect(r.m_list, nRow, 0);
        // Both edges are tested, as a row half scrolled out at the top or the bottom still has a
        // valid rectangle.
        EXPECT_GE(rc.top(), 0);
        EXPECT_LE(rc.bottom(), r.m_list.viewport()->height() - 1);
        EXPECT_EQ(r.Checks()[static_cast<size_t>(nRow)], 0); // no key changes a box
        nBefore = nRow;
    }
    // Space is the one key that changes a box: the focused row's.
    QTest::keyClick(&r.m_list, Qt::Key_Space);
    EXPECT_EQ(r.Checks()[static_cast<size_t>(nBefore)], 1);
}

TEST(XListCtrlInteraction, SpaceTogglesTheFocusedRowsBoxAsAClickDoes)
{
    CParentedRig r;
    r.m_rig.Fill({0, 1, -1});
    r.m_list.setFocus();
    QApplication::processEvents();
    QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
    // What a screen reader reads of the Target cell.
    const auto Said = [&](int nRow) {
        // If the list, its table or the cell offers no accessible object, the answer is false. The
        // check for true further down therefore fails when the interface is missing.
        QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(&r.m_list);
        QAccessibleInterface* pCell = pList && pList->tableInterface() ? pList->tableInterface()->cellAt(nRow, 0) : nullptr;
        return pCell ? pCell->state().checked : false;
    };
    ASSERT_FALSE(Said(0));

    // Sets both the selected and the focused row, so Space has a definite row to work on.
    r.m_list.SelectAndFocus(0, TRUE);
    QTest::keyClick(&r.m_list, Qt::Key_Space);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, 1, -1}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
    EXPECT_EQ(spy.at(0).at(2).toInt(), 1);
    // The same event as for a mouse click, so the parent cannot tell the two apart and needs no
    // extra handling for the key.
    EXPECT_EQ(r.m_parent.m_vEvents, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 2); // every box ticked now
    EXPECT_TRUE(Said(0));
    EXPECT_EQ(r.m_list.GetFirstSelected(), 0);

    // The focused row counts, not the row the keys came from.
    QTest::keyClick(&r.m_list, Qt::Key_Down);
    QTest::keyClick(&r.m_list, Qt::Key_Space);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(r.m_list.GetHeaderCheck(0), 1);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(1).at(2).toInt(), 0);

    // A row without a box is only selected; Space with a modifier is not a tick.
    QTest::keyClick(&r.m_list, Qt::Key_Down);
    QTest::keyClick(&r.m_list, Qt::Key_Space);
    EXPECT_EQ(r.m_list.GetFirstSelected(), 2);
    // Back to a row that has a box. On row 2 the keys with a modifier would change nothing in any
    // case and the check would prove nothing.
    r.m_list.SelectAndFocus(0, TRUE);
    QTest::keyClick(&r.m_list, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&r.m_list, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(r.Checks(), (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(r.m_parent.m_vEvents.size(), 2u);
    // The accessible state follows in both directions: row 1 was ticked at the start and has been
    // unticked since.
    EXPECT_FALSE(Said(1));
}

TEST(XListCtrlInteraction, TheFocusedRowHasADottedFrameWhileTheListHasTheFocus)
{
    CParentedRig r;
    r.m_rig.Fill({0, 0, 0});
    QLineEdit other(&r.m_parent);
    // Laid over the lowest 20 pixels of the list, well away from the three rows whose pixels are
    // read.
    other.move(0, r.m_list.height() - 20);
    other.show();
    r.m_list.SelectAndFocus(1, TRUE);
    other.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(r.m_list.hasFocus());
    QRect rcNone;
    // The return value says whether a frame is to be drawn at all; the rectangle matters only when
    // it is true.
    EXPECT_FALSE(r.m_list.GetFocusFrameRect(rcNone));

    const QRect rcRow1 = CellRect(r.m_list, 1, 0);
    const QImage without = r.m_list.viewport()->grab().toImage();

    // The focus given without the keyboard: no frame yet.
    r.m_list.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(r.m_list.GetFocusFrameRect(rcNone));
    // The focus has to leave first, or giving it again with another reason would change nothing.
    other.setFocus();
    // Tab brings the focus in: the frame shows.
    r.m_list.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QRect rcFrame;
    ASSERT_TRUE(r.m_list.GetFocusFrameRect(rcFrame));
    // The whole row inside its grid lines.
    EXPECT_EQ(rcFrame.top(), rcRow1.top());
    EXPECT_EQ(rcFrame.bottom(), rcRow1.bottom());
    EXPECT_EQ(rcFrame.left(), 0);
    // Reaching past the start of the last column shows that the frame spans the row and not just
    // one cell.
    EXPECT_GT(rcFrame.right(), CellRect(r.m_list, 1, 2).left());
    const QImage with = r.m_list.viewport()->grab().toImage();
    // The row is selected, so the dots are expected in the highlight's text colour.
    const QRgb frame = r.m_list.m_crHighlightText.rgb();
    // On the frame's edges a pixel is a dot when its column and row offsets from the top left
    // corner add up to an even number. For a height of 18 the bottom edge is row 17, so the first
    // dot there is at column 1; for 17 it is at column 0. The right side works the same way with
    // the width. The point (1, 1) is even too but lies inside, so it must stay plain.
    struct
    {
        const char* pszWhere;
        QPoint pt;
        bool bDot;
    } points[] = {
        {"top left corner", rcFrame.topLeft(), true},
        {"next to it", rcFrame.topLeft() + QPoint(1, 0), false},
        {"two along", rcFrame.topLeft() + QPoint(2, 0), true},
        {"left side", rcFrame.topLeft() + QPoint(0, 2), true},
        {"inside", rcFrame.topLeft() + QPoint(1, 1), false},
        {"bottom", QPoint(rcFrame.left() + ((rcFrame.height() - 1) % 2), rcFrame.bottom()), true},
        {"right side, in Status", QPoint(rcFrame.right(), rcFrame.top() + ((rcFrame.width() - 1) % 2)), true},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.pszWhere);
        EXPECT_EQ(with.pixel(p.pt) == frame, p.bDot);
        EXPECT_NE(without.pixel(p.pt), frame); // no frame without the focus
    }
    // Row 0 has none (its corner is the colour beside it); after Up the
    // frame is there and row 1 is plain again.
    const QPoint ptRow0 = CellRect(r.m_list, 0, 0).topLeft();
    const QPoint ptNext(1, 0);
    // Compares a corner with its neighbour instead of a fixed colour: equal means no dots,
    // whatever the background is.
    EXPECT_EQ(with.pixel(ptRow0), with.pixel(ptRow0 + ptNext));
    QTest::keyClick(&r.m_list, Qt::Key_Up);
    QApplication::processEvents();
    const QImage moved = r.m_list.viewport()->grab().toImage();
    EXPECT_EQ(moved.pixel(ptRow0), frame);
    EXPECT_NE(moved.pixel(ptRow0 + ptNext), frame);
    // Row 1 has lost both selection and frame, so its corner looks like the pixel next to it
    // again.
    EXPECT_EQ(moved.pixel(rcFrame.topLeft()), moved.pixel(rcFrame.topLeft() + ptNext));
}

TEST(XListCtrlInteraction, RowsWithoutRecordsNeverBecomeCurrent)
{
    CParentedRig r;
    // Set before the rows are filled in, as it decides which of them get no records: 1, 3 and 4 of
    // the five.
    r.m_list.m_setFailRows = {1, 3, 4};
    r.m_rig.Fill({0, 0, 0, 0, 0});
    r.m_list.setFocus();

    // Clicks, left and right, are dropped.
    QSignalSpy spy(&r.m_list, &CXListCtrl::checkChanged);
    // Row 0 is selected first, so a dropped click shows as a selection that stays where it was,
    // not as an empty one.
    r.m_list.SelectAndFocus(0, TRUE);
    r.Click(1, 0);
    EXPECT_EQ(r.m_list.GetFirstSelected(), 0);
    const QRect rc = CellRect(r.m_list, 1, 1);
    QTest::mouseClick(r.m_list.viewport(), Qt::RightButton, Qt::NoModifier, rc.center());
    EXPECT_EQ(r.m_list.GetFirstSelected(), 0);
    EXPECT_EQ(spy.count(), 0);
    // A right click elsewhere gets the usual handling.
    QTest::mouseClick(r.m_list.viewport(), Qt::RightButton, Qt::NoModifier, CellRect(r.m_list, 2, 1).center());
    EXPECT_EQ(r.m_list.GetFirstSelected(), 2);

    // Up and Down look for the nearest row that has records. End goes to row 4, which has none,
    // and as it is no step in a direction the former row is selected again.
    struct
    {
        int nFrom;
        Qt::Key key;
        int nExpected;
    } cases[] = {
        {0, Qt::Key_Down, 2}, // over row 1
        {2, Qt::Key_Down, 2}, // rows 3 and 4 have none: upwards from the last row finds 2
        {2, Qt::Key_Up, 0},   // over row 1
        {0, Qt::Key_End, 0},  // other keys: the row selected before
    };
    for (const auto& c : cases) {
        // Start row and key are joined into one number to tell the cases apart in a failure
        // message.
        SCOPED_TRACE(c.nFrom * 100 + c.key);
        r.m_list.SelectAndFocus(c.nFrom, TRUE);
        QTest::keyClick(&r.m_list, c.key);
        EXPECT_EQ(r.m_list.GetFirstSelected(), c.nExpected);
        // The current row has to come back together with the selection, or the next key would
        // start from a row without records.
        EXPECT_EQ(r.m_list.currentIndex().row(), c.nExpected);
    }
}
