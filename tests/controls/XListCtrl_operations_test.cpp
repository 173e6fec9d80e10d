// The item operations of the check-list: index checks, results, the cell
// records they keep and the header box they keep in step.
#include "XListTestUtil.h"

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Everything the operations can change, to prove that a refused call changed nothing.
struct CListState
{
    int nRows = 0;
    // The three cell vectors run row by row, so cell (r, c) sits at r * columns + c: with three
    // columns, cell (1, 2) is entry 5.
    std::vector<std::string> vTexts;
    std::vector<int> vChecks;
    std::vector<int> vImages;
    std::vector<int> vHeader;

    // Column widths, colours and alignment are not compared. That is why the "SetColumnWidth
    // valid" case, which does change a width, is still marked as changing nothing.
    bool operator==(const CListState& o) const
    {
        return nRows == o.nRows && vTexts == o.vTexts && vChecks == o.vChecks && vImages == o.vImages &&
               vHeader == o.vHeader;
    }
};

CListState Snapshot(const CXListCtrl& list)
{
    CListState s;
    s.nRows = list.GetItemCount();
    for (int r = 0; r < s.nRows; ++r) {
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            s.vTexts.push_back(list.GetItemText(r, c).toStdString());
            s.vChecks.push_back(list.GetCellCheck(r, c));
            const XCELLDATA* p = list.GetCellData(r, c);
            // -100 marks a cell without a record. It must differ from -1, the image of a new
            // record, or a record gained or lost could look like no change.
            s.vImages.push_back(p ? p->nImage : -100);
        }
    }
    for (int c = 0; c < list.GetColumnCount(); ++c)
        s.vHeader.push_back(list.GetHeaderCheck(c));
    return s;
}

// One entry of the table: a call, the result it must give and whether the list may differ
// afterwards. The call returns int so that row indexes, BOOLs, check states and pixel widths fit
// one table.
struct COpCase
{
    const char* pszName;
    std::function<int(CXListCtrl&)> fnCall;
    int nExpected;
    // When false, the two snapshots must differ, so a valid call has to write something other than
    // what Fill stored: "SetCellImage valid" puts image 1 over Fill's 2, and "SetCellCheck valid"
    // puts 0 over 1.
    bool bChangesNothing;
};

} // namespace

// The cases assume three rows filled with {1, 1, -1} and three columns, so 3 is the first index
// out of range both ways. An insert past the end returns the index the row really got: 99 becomes
// 3.
TEST(XListCtrlOperations, IndexChecksAndResults)
{
    QRect rcUntouched(1, 2, 3, 4);
    const std::vector<COpCase> cases = {
        {"InsertItem negative", [](CXListCtrl& l) { return l.InsertItem(-1, "x"); }, -1, true},
        {"InsertItem past the end appends", [](CXListCtrl& l) { return l.InsertItem(99, "x"); }, 3, false},
        {"InsertItem in the middle", [](CXListCtrl& l) { return l.InsertItem(1, "x"); }, 1, false},
        {"SetItemText row -1", [](CXListCtrl& l) { return l.SetItemText(-1, 0, "x"); }, FALSE, true},
        {"SetItemText row = count", [](CXListCtrl& l) { return l.SetItemText(3, 0, "x"); }, FALSE, true},
        {"SetItemText column -1", [](CXListCtrl& l) { return l.SetItemText(0, -1, "x"); }, FALSE, true},
        {"SetItemText column = count", [](CXListCtrl& l) { return l.SetItemText(0, 3, "x"); }, FALSE, true},
        {"SetItemText valid", [](CXListCtrl& l) { return l.SetItemText(2, 1, "x"); }, TRUE, false},
        {"GetItemText invalid is empty",
         [](CXListCtrl& l) { return static_cast<int>(l.GetItemText(0, 3).size()); }, 0, true},
        {"SetCellImage row = count", [](CXListCtrl& l) { return l.SetCellImage(3, 2, 0); }, FALSE, true},
        {"SetCellImage column -1", [](CXListCtrl& l) { return l.SetCellImage(0, -1, 0); }, FALSE, true},
        {"SetCellImage valid", [](CXListCtrl& l) { return l.SetCellImage(1, 2, 1); }, TRUE, false},
        {"SetCellCheck row -1", [](CXListCtrl& l) { return l.SetCellCheck(-1, 0, 1); }, FALSE, true},
        {"SetCellCheck column = count", [](CXListCtrl& l) { return l.SetCellCheck(0, 3, 1); }, FALSE, true},
        {"SetCellCheck valid", [](CXListCtrl& l) { return l.SetCellCheck(1, 0, 0); }, TRUE, false},
        {"GetCellCheck invalid row", [](CXListCtrl& l) { return l.GetCellCheck(3, 0); }, -1, true},
        {"GetCellCheck invalid column", [](CXListCtrl& l) { return l.GetCellCheck(0, 7); }, -1, true},
        {"GetCellCheck cell without box", [](CXListCtrl& l) { return l.GetCellCheck(2, 0); }, -1, true},
        {"GetCellCheck ticked", [](CXListCtrl& l) { return l.GetCellCheck(0, 0); }, 1, true},
        {"GetHeaderCheck invalid", [](CXListCtrl& l) { return l.GetHeaderCheck(3); }, -1, true},
        {"GetHeaderCheck -1", [](CXListCtrl& l) { return l.GetHeaderCheck(-1); }, -1, true},
        {"GetHeaderCheck column without box", [](CXListCtrl& l) { return l.GetHeaderCheck(1); }, 0, true},
        {"SetHeaderCheck invalid", [](CXListCtrl& l) { return l.SetHeaderCheck(3, 2); }, FALSE, true},
        {"SetHeaderCheck valid", [](CXListCtrl& l) { return l.SetHeaderCheck(1, 2); }, TRUE, false},
        {"CountCheckedCells invalid", [](CXListCtrl& l) { return l.CountCheckedCells(-1); }, 0, true},
        {"CountCheckedCells column 0", [](CXListCtrl& l) { return l.CountCheckedCells(0); }, 2, true},
        {"GetCellRect invalid row",
         [&](CXListCtrl& l) {
             // A refused GetCellRect must also leave the caller's rectangle as it was. The call
             // gets a copy, and the lambda returns 1 if the call reported success or wrote to that
             // copy.
             QRect rc = rcUntouched;
             const BOOL b = l.GetCellRect(3, 0, rc);
             return (b || rc != rcUntouched) ? 1 : 0;
         },
         0, true},
        {"GetCellRect invalid column",
         [&](CXListCtrl& l) {
             QRect rc = rcUntouched;
             const BOOL b = l.GetCellRect(0, -1, rc);
             return (b || rc != rcUntouched) ? 1 : 0;
         },
         0, true},
        {"RedrawCell invalid paints nothing",
         [](CXListCtrl& l) {
             l.ResetPaintedCellCount();
             l.RedrawCell(3, 0);
             l.RedrawCell(0, 3);
             return l.GetPaintedCellCount();
         },
         0, true},
        {"RedrawCell valid paints the cell",
         [](CXListCtrl& l) {
             l.repaint(); // nothing else left waiting to be painted
             l.ResetPaintedCellCount();
             // The count is read without processing events, so the cell must be painted before
             // RedrawCell returns; a repaint merely queued would give 0.
             l.RedrawCell(1, 1);
             return l.GetPaintedCellCount();
         },
         1, true},
        {"GetColumnWidth invalid", [](CXListCtrl& l) { return l.GetColumnWidth(5); }, 0, true},
        {"GetColumnWidth valid", [](CXListCtrl& l) { return l.GetColumnWidth(1); }, 200, true},
        {"SetColumnWidth invalid", [](CXListCtrl& l) { return l.SetColumnWidth(3, 50); }, FALSE, true},
        {"SetColumnWidth valid",
         [](CXListCtrl& l) { return l.SetColumnWidth(1, 77) ? l.GetColumnWidth(1) : -1; }, 77, true},
        {"SetColumnWidth below zero",
         [](CXListCtrl& l) { return l.SetColumnWidth(1, -9) ? l.GetColumnWidth(1) : -1; }, 0, true},
        {"SetColumnFormat invalid", [](CXListCtrl& l) { return l.SetColumnFormat(3, LVCFMT_RIGHT); }, FALSE, true},
        {"InsertColumn negative", [](CXListCtrl& l) { return l.InsertColumn(-1, "x", LVCFMT_LEFT, 10); }, -1, true},
    };
    for (const COpCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets its own list, because a valid insert would otherwise shift the rows that
        // later cases rely on.
        CListRig rig;
        // Gives two ticked boxes and a row without one, so the header stands at 2. Unticking (1,
        // 0) therefore changes both the cell and the header.
        rig.Fill({1, 1, -1});
        rig.m_list.show();
        QApplication::processEvents();
        const CListState before = Snapshot(rig.m_list);
        EXPECT_EQ(c.fnCall(rig.m_list), c.nExpected);
        const CListState after = Snapshot(rig.m_list);
        if (c.bChangesNothing)
            EXPECT_TRUE(before == after);
        else
            EXPECT_FALSE(before == after);
    }
}

TEST(XListCtrlOperations, NewRowsGetDefaultRecordsAndEmptyTexts)
{
    CListRig rig;
    rig.m_list.m_crWindow = QColor(1, 2, 3);
    rig.m_list.m_crWindowText = QColor(4, 5, 6);
    ASSERT_EQ(rig.m_list.InsertItem(0, "first"), 0);
    EXPECT_EQ(rig.m_list.GetItemText(0, 0), "first");
    EXPECT_EQ(rig.m_list.GetItemText(0, 1), "");
    EXPECT_EQ(rig.m_list.GetItemText(0, 2), "");
    const QPalette pal = QApplication::palette();
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const XCELLDATA* p = rig.m_list.GetCellData(0, c);
        // Stops here on a null record, as the checks below read through p.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->nCheck, -1);
        EXPECT_EQ(p->nImage, -1);
        // Record 0 takes the control's colours, the others the system's.
        EXPECT_EQ(p->crText, c == 0 ? QColor(4, 5, 6) : pal.color(QPalette::Active, QPalette::Text));
        EXPECT_EQ(p->crBack, c == 0 ? QColor(1, 2, 3) : pal.color(QPalette::Active, QPalette::Base));
    }
    rig.m_list.SetCellImage(0, 2, 1);
    EXPECT_EQ(rig.m_list.GetCellData(0, 2)->nImage, 1);
}

// The header values are 0 for no box, 1 for unticked and 2 for ticked, while cells use -1, 0 and
// 1. Traced on {0, 1, 0}: one tick of three gives 1, two give 1, three give 2, and unticking one
// brings it back to 1.
TEST(XListCtrlOperations, HeaderBoxFollowsTheCells)
{
    CListRig rig;
    rig.Fill({0, 1, 0});
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);
    rig.m_list.SetCellCheck(0, 0, 1);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);
    rig.m_list.SetCellCheck(2, 0, 1); // the last unticked one
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 2);
    rig.m_list.SetCellCheck(1, 0, 0);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);

    // A column whose header shows no box keeps showing none.
    rig.m_list.SetCellCheck(0, 1, 1);
    rig.m_list.SetCellCheck(1, 1, 1);
    rig.m_list.SetCellCheck(2, 1, 1);
    EXPECT_EQ(rig.m_list.CountCheckedCells(1), 3);
    // The rig gives a header box to column 0 alone. Three ticks out of three would mean 2 there,
    // but here the count rises and the header stays 0.
    EXPECT_EQ(rig.m_list.GetHeaderCheck(1), 0);
}

// The header is 2 when there is at least one box and none is unticked. Rows at -1 are left out of
// both counts: {1, -1, 1} has two boxes and two ticks, giving 2, but {-1, -1} has none and gives
// 1.
TEST(XListCtrlOperations, TheHeaderCountsOnlyRowsWithABox)
{
    struct
    {
        std::vector<int> vChecks; // column 0 of each row, as filled
        int nHeader;
    } cases[] = {
        {{1, -1, 1}, 2},  // every box ticked: a row without a box has no say
        {{1, -1, 0}, 1},  // one box unticked
        {{-1, -1}, 1},    // no box at all: nothing to be ticked
        {{1}, 2},
        {{-1, 1, -1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vChecks.size() * 10 + c.nHeader);
        CListRig rig;
        for (int i = 0; i < static_cast<int>(c.vChecks.size()); ++i) {
            rig.m_list.InsertItem(i, QString("item%1").arg(i));
            rig.m_list.SetCellCheck(i, 0, c.vChecks[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(rig.m_list.GetHeaderCheck(0), c.nHeader);
    }
    // Taking the last box away from a ticked column leaves no box to be ticked.
    CListRig rig;
    rig.Fill({1, -1});
    // Fixes the starting point: one box, ticked. Removing it leaves zero boxes and zero ticks,
    // which must not pass for "as many ticks as boxes".
    ASSERT_EQ(rig.m_list.GetHeaderCheck(0), 2);
    rig.m_list.SetCellCheck(0, 0, -1);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);
    rig.m_list.SetCellCheck(0, 0, 1);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 2);
    rig.m_list.DeleteAllItems();
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1); // an empty list has nothing ticked
}

TEST(XListCtrlOperations, DeleteAllItemsEmptiesAndIsTrueAlsoWhenEmpty)
{
    CListRig rig;
    EXPECT_EQ(rig.m_list.DeleteAllItems(), TRUE);
    rig.Fill({1, 0, -1});
    EXPECT_EQ(rig.m_list.DeleteAllItems(), TRUE);
    EXPECT_EQ(rig.m_list.GetItemCount(), 0);
    // With no rows left, row 0 is out of range, so the getters answer as for a bad index.
    EXPECT_EQ(rig.m_list.GetCellCheck(0, 0), -1);
    EXPECT_EQ(rig.m_list.GetCellData(0, 0), nullptr);
    // The columns and their header items are not touched.
    EXPECT_EQ(rig.m_list.GetColumnCount(), 3);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 1);
    EXPECT_EQ(rig.m_list.GetColumnWidth(1), 200);
    HDITEM item;
    item.mask = HDI_FORMAT | HDI_TEXT;
    ASSERT_TRUE(rig.m_list.GetHeaderCtrl()->GetItem(2, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_EQ(item.strText, "Status");
    rig.Fill({0});
    EXPECT_EQ(rig.m_list.GetCellCheck(0, 0), 0);
}

// Column 0's rectangle runs to the left edge of the next shown column whose width is not zero, or
// to its own edge when there is none. With widths 120, 0 and 80, column 2 starts at 120, so the
// edge is still 120.
TEST(XListCtrlOperations, ColumnZeroReachesToTheFirstLaterColumnWithAWidth)
{
    struct
    {
        int w1, w2;
        int nExpectedRight; // exclusive, before the grid line
    } cases[] = {
        {200, 80, 120},
        {0, 80, 120},
        {0, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w1 * 1000 + c.w2);
        CListRig rig(120, c.w1, c.w2);
        rig.Fill({1});
        QRect rc;
        ASSERT_TRUE(rig.m_list.GetCellRect(0, 0, rc));
        EXPECT_EQ(rc.left(), 0);
        EXPECT_EQ(rc.left() + rc.width(), c.nExpectedRight - 1); // the grid line is the column's last pixel
        EXPECT_EQ(rc.height(), rig.m_list.rowHeight(0) - 1);
    }
    // Shown in the order 0, 2, 1, column 0 spans column 2 up to column 1.
    {
        CListRig rig(120, 200, 80);
        rig.Fill({1});
        // Moves column 2 from the third place to the second. It now starts at 120 and column 1 at
        // 200, so column 0 reaches to 200 less the grid line, and the rectangles of columns 0 and
        // 2 overlap.
        rig.m_list.GetHeaderCtrl()->moveSection(2, 1);
        QRect rc;
        ASSERT_TRUE(rig.m_list.GetCellRect(0, 0, rc));
        EXPECT_EQ(rc.left(), 0);
        EXPECT_EQ(rc.left() + rc.width(), 200 - 1);
        EXPECT_EQ(CellRect(rig.m_list, 0, 2).left(), 120);
    }
    // Other columns are their own section less the grid line.
    CListRig rig;
    rig.Fill({1, 0});
    const QRect rc = CellRect(rig.m_list, 1, 2);
    // Left is 120 + 200 = 320, width is 80 less the grid line, and the top is the height of the
    // row above.
    EXPECT_EQ(rc, QRect(320, rig.m_list.rowHeight(0), 79, rig.m_list.rowHeight(1) - 1));
}

// A column inserted at the left end comes out left-aligned even when centring is asked for; a
// later SetColumnFormat does centre it, so the rig has to call that after inserting. Position 7
// with one column present becomes 1.
TEST(XListCtrlOperations, ColumnsInsertLeftmostLeftAlignedAndAppendPastTheEnd)
{
    CXListCtrl list;
    EXPECT_EQ(list.InsertColumn(0, "A", LVCFMT_CENTER, 50), 0);
    EXPECT_EQ(list.InsertColumn(7, "B", LVCFMT_RIGHT, 60), 1);
    EXPECT_EQ(list.GetColumnCount(), 2);
    HDITEM item;
    item.mask = HDI_FORMAT | HDI_TEXT;
    ASSERT_TRUE(list.GetHeaderCtrl()->GetItem(0, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_LEFT);
    EXPECT_EQ(item.strText, "A");
    EXPECT_TRUE(item.fmt & HDF_STRING);
    ASSERT_TRUE(list.GetHeaderCtrl()->GetItem(1, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    EXPECT_TRUE(list.SetColumnFormat(0, LVCFMT_CENTER));
    ASSERT_TRUE(list.GetHeaderCtrl()->GetItem(0, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_TRUE(item.fmt & HDF_STRING);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
}

TEST(XListCtrlOperations, RowsWithoutRecordsAreAcceptedEverywhere)
{
    CListRig rig;
    // Must be set before the first insert, because the numbers count InsertItem calls from 0: 1
    // fails the second insert.
    rig.m_list.m_setFailRows = {1};
    EXPECT_EQ(rig.m_list.InsertItem(0, "a"), 0);
    EXPECT_EQ(rig.m_list.InsertItem(1, "b"), -1); // the records could not be made
    EXPECT_EQ(rig.m_list.GetItemCount(), 2);        // but the row stays
    EXPECT_EQ(rig.m_list.GetItemText(1, 0), "b");
    EXPECT_EQ(rig.m_list.GetCellData(1, 0), nullptr);
    // The setters differ on a cell without a record: SetCellCheck reports FALSE, but SetCellImage
    // and SetItemText report TRUE for the same row.
    EXPECT_EQ(rig.m_list.SetCellCheck(1, 0, 1), FALSE);
    EXPECT_EQ(rig.m_list.GetCellCheck(1, 0), -1);
    EXPECT_EQ(rig.m_list.SetCellImage(1, 2, 0), TRUE); // stores nothing, still TRUE
    EXPECT_EQ(rig.m_list.SetItemText(1, 1, "text"), TRUE);
    rig.m_list.SetCellCheck(0, 0, 1);
    EXPECT_EQ(rig.m_list.CountCheckedCells(0), 1);
    EXPECT_EQ(rig.m_list.GetHeaderCheck(0), 2); // the row without records has no box to count
    EXPECT_EQ(rig.m_list.DeleteAllItems(), TRUE);
}

// The records of a row are made at insertion, for the columns there are then, so column 3 has none
// in rows 0 and 1. Its text is kept all the same.
TEST(XListCtrlOperations, AColumnAddedAfterTheRowsHasNoRecordsInThem)
{
    CListRig rig;
    rig.Fill({1, 0});
    EXPECT_EQ(rig.m_list.InsertColumn(3, "Extra", LVCFMT_LEFT, 40), 3);
    EXPECT_EQ(rig.m_list.GetCellCheck(0, 3), -1);
    EXPECT_EQ(rig.m_list.SetCellCheck(0, 3, 1), FALSE);
    EXPECT_EQ(rig.m_list.SetCellImage(0, 3, 1), TRUE);
    EXPECT_EQ(rig.m_list.SetItemText(0, 3, "x"), TRUE);
    EXPECT_EQ(rig.m_list.GetItemText(0, 3), "x");
    rig.m_list.show();
    QApplication::processEvents();
    rig.m_list.ResetPaintedCellCount();
    rig.m_list.viewport()->repaint();
    // Two rows by four columns. Cells without records are painted too, and the rig leaves 40
    // pixels beside its own columns for the new one.
    EXPECT_EQ(rig.m_list.GetPaintedCellCount(), 8);
}

// Mixes direct calls, cell clicks, header clicks and refills, then compares the list's tick count
// and header with a fresh recount after every step. Counted and Boxes read each cell, so a count
// that drifts shows at the step that caused it.
TEST(XListCtrlOperations, TheTickCountMatchesTheCellsThroughEveryKindOfChange)
{
    CListRig rig;
    rig.Fill({0, 1, -1, 0, 1, 0});
    rig.m_list.show();
    QApplication::processEvents();
    const auto Counted = [&](int nCol) {
        int n = 0;
        for (int r = 0; r < rig.m_list.GetItemCount(); ++r)
            n += rig.m_list.GetCellCheck(r, nCol) == 1;
        return n;
    };
    // Anything but -1 counts as a box, so a cell holding 2 would be a box that is not ticked.
    const auto Boxes = [&](int nCol) {
        int n = 0;
        for (int r = 0; r < rig.m_list.GetItemCount(); ++r)
            n += rig.m_list.GetCellCheck(r, nCol) != -1;
        return n;
    };
    // A fixed seed repeats the same sequence, so a failing nStep can be reached again.
    unsigned nSeed = 12345;
    const auto Next = [&](unsigned nMod) {
        // Unsigned arithmetic wraps without undefined behaviour, and the upper bits are used
        // because the low bits of such a generator repeat quickly. Results lie in 0 to nMod - 1.
        nSeed = nSeed * 1103515245u + 12345u;
        return static_cast<int>((nSeed >> 16) % nMod);
    };
    CXHeaderCtrl* pHeader = rig.m_list.GetHeaderCtrl();
    for (int nStep = 0; nStep < 300; ++nStep) {
        SCOPED_TRACE(nStep);
        const int nRow = Next(6);
        switch (Next(4)) {
        case 0:
            rig.m_list.SetCellCheck(nRow, Next(2), Next(4) - 1); // -1, 0, 1 or 2
            break;
        case 1: {
            const QRect rc = CellRect(rig.m_list, nRow, 0);
            QTest::mouseClick(rig.m_list.viewport(), Qt::LeftButton, Qt::NoModifier, rc.center());
            break;
        }
        case 2:
            QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(pHeader->sectionSize(0) / 2, pHeader->height() / 2));
            break;
        default:
            // Reached in about one step of forty. The refill has six rows again, so nRow, 0 to 5,
            // stays in range for the cell click.
            if (Next(10) == 0) {
                rig.m_list.DeleteAllItems();
                rig.Fill({1, 0, 1, -1, 0, 0});
            }
            break;
        }
        ASSERT_EQ(rig.m_list.CountCheckedCells(0), Counted(0));
        ASSERT_EQ(rig.m_list.CountCheckedCells(1), Counted(1));
        const int nHeader = rig.m_list.GetHeaderCheck(0);
        ASSERT_TRUE(nHeader == 1 || nHeader == 2);
        // A direct SetCellCheck does bring the header in step; so the rule holds
        // after every change.
        ASSERT_EQ(nHeader, Boxes(0) > 0 && Counted(0) == Boxes(0) ? 2 : 1);
    }
}
