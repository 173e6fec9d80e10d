// The main dialog against a real script in a temporary start directory:
// caption, banner texts, columns, rows, the fold, the About command and the
// write-back of the ticks.
#include "MainDlgFixture.h"

#include "exec/ProcessRunner.h"
#include "res/resource.h"
#include "modal_catcher.h"
#include "ui/ControlStates.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QProxyStyle>

#include <vector>

namespace {

// Each item has Select=yes, and the header-image test depends on that: changing one to no would
// leave the header box unticked and its image would be 1 instead of 2. BaseDir=. keeps the base in
// the test's own directory.
std::string ThreeItemScript()
{
    return "[Common]\n"
           "Project=Anvil\n"
           "Author=Ada Smith\n"
           "Comments=Three small targets\n"
           "BaseDir=.\n"
           "Items=3\n"
           "\n"
           "[Item1]\nComponent=alpha\nComments=first\nCommand=true\nSelect=yes\n"
           "\n"
           "[Item2]\nComponent=beta\nComments=second\nCommand=true\nSelect=yes\n"
           "\n"
           "[Item3]\nComponent=gamma\nComments=third\nCommand=true\nSelect=yes\n";
}

// A style whose vertical scroll bar is 17 pixels wide, the width the column
// rule was first written against.
class CScrollBar17Style : public QProxyStyle
{
public:
    // Overrides the scroll bar extent and passes the other metrics on to the base style, so
    // expected column widths can be fixed numbers whatever style the machine running the test
    // uses.
    int pixelMetric(PixelMetric metric, const QStyleOption* pOption, const QWidget* pWidget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return 17;
        return QProxyStyle::pixelMetric(metric, pOption, pWidget);
    }
};

} // namespace

using MainDlgTest = MainDlgFixture;

// Each case builds a new dialog, because the script is picked up when the dialog is made. The
// second case covers the fallback caption and banner used when there is no script file.
TEST_F(MainDlgTest, CaptionAndBannerComeFromTheScript)
{
    struct Case
    {
        const char* pszScript; // nullptr: no script file at all
        // The expected captions end in a space, and the comparison is exact, so trimming the
        // caption would fail here.
        const char* pszCaption;
        const char* pszTitle;
        const char* pszSubtitle;
    };
    const Case cases[] = {
        { "[Common]\nProject=Anvil\nAuthor=Ada Smith\nComments=Three small targets\n",
          "Forgekit - script by Ada Smith ", "Anvil", "Three small targets" },
        { nullptr, "Forgekit - script by Quillon ", "Forgeworks 2008", "Please provide me a Forgekit.ini file." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCaption);
        // The script of the previous case is still on disk at this point. Without the removal the
        // nullptr case would open with Anvil's texts instead of the fallback ones.
        QFile::remove(QString::fromStdString(ScriptPath()));
        if (c.pszScript != nullptr)
            WriteScript(c.pszScript);
        CMainDlg& dlg = MakeDialog();
        EXPECT_EQ(dlg.windowTitle().toStdString(), c.pszCaption);
        EXPECT_EQ(dlg.Banner().m_strTitle.toStdString(), c.pszTitle);
        EXPECT_EQ(dlg.Banner().m_strSubtitle.toStdString(), c.pszSubtitle);
        // The dialog goes before the next round replaces the script, so two dialogs never share
        // the directory. The current directory is then set back, since opening a script can change
        // it and the next dialog looks for its script there.
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}

// Calls InitListColumns on bare lists of chosen widths, apart from the dialog's own list, so the
// integer division can be checked against exact numbers.
TEST_F(MainDlgTest, ColumnWidthsFollowTheListWidth)
{
    WriteScript(ThreeItemScript());
    CMainDlg& dlg = MakeDialog(false);
    CScrollBar17Style style;
    struct Case
    {
        // For 612 the usable width is 612 - 2 - 17 = 593. Target gets 593*16/64 = 148, Comments
        // 593*38/64 = 352, both rounded down, and Status takes 593 - 148 - 352 - 2 = 91. Width 83
        // leaves exactly 64, so nothing is rounded there.
        int nListWidth;
        int nTarget, nComments, nStatus;
    };
    // w = width - 2 - 17; Target w*16/64, Comments w*38/64, Status the rest - 2.
    const Case cases[] = {
        { 612, 148, 352, 91 },
        { 400, 95, 226, 58 },
        { 83, 16, 38, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nListWidth);
        CXListCtrl list;
        // setStyle does not take ownership, so the style is declared outside the loop and outlives
        // each list. Style and size must both be set before InitListColumns, which works from the
        // list's width and scroll bar extent at the time of the call.
        list.setStyle(&style);
        list.resize(c.nListWidth, 200);
        dlg.InitListColumns(&list);
        ASSERT_EQ(list.GetColumnCount(), 3);
        EXPECT_EQ(list.GetColumnWidth(0), c.nTarget);
        EXPECT_EQ(list.GetColumnWidth(1), c.nComments);
        EXPECT_EQ(list.GetColumnWidth(2), c.nStatus);
    }
    dlg.InitListColumns(nullptr); // nothing happens
}

// Reads the header back item by item, then checks the image lists and the widths of the dialog's
// own list, where the real style decides the scroll bar width.
TEST_F(MainDlgTest, ColumnsHeaderImagesAndFormats)
{
    WriteScript(ThreeItemScript());
    CMainDlg& dlg = MakeDialog();
    CXListCtrl& list = dlg.List();
    CXHeaderCtrl* pHeader = list.GetHeaderCtrl();
    ASSERT_NE(pHeader, nullptr);
    ASSERT_EQ(pHeader->GetItemCount(), 3);

    const char* const texts[] = { "Target", "Comments", "Status" };
    const int formats[] = { HDF_CENTER, HDF_LEFT, HDF_CENTER };
    // Every row is ticked, so the Target box that started unticked is ticked.
    const int images[] = { 2, 0, 0 };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        HDITEM hdi;
        // The mask selects which fields GetItem fills in, so it has to be set before the call. A
        // field left out of it would be compared with its default value.
        hdi.mask = HDI_FORMAT | HDI_IMAGE | HDI_TEXT;
        ASSERT_TRUE(pHeader->GetItem(i, &hdi));
        EXPECT_EQ(hdi.strText.toStdString(), texts[i]);
        // The format word carries flags besides the alignment. Masking it isolates left or centre,
        // and the image flag is then tested separately on the next line.
        EXPECT_EQ(hdi.fmt & HDF_JUSTIFYMASK, formats[i]);
        EXPECT_NE(hdi.fmt & HDF_IMAGE, 0);
        EXPECT_EQ(hdi.iImage, images[i]);
    }
    // Compares addresses: the list must use the dialog's own image list and not a copy of it.
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &dlg.StatusImages());
    EXPECT_EQ(dlg.StatusImages().GetImageCount(), 5);
    EXPECT_EQ(dlg.StatusImages().GetImageSize(), QSize(13, 13));
    EXPECT_EQ(list.m_imlHeaderChecks.GetImageCount(), 3);
    // An exact comparison of the whole style word, so an additional extended style fails here as
    // well as a missing one.
    EXPECT_EQ(list.GetExtendedStyle(), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

    // The dialog's own list: the rule applied to its real width.
    const int w = list.width() - 2 - list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    // The same rule as in the width test, but computed from the real width instead of fixed
    // numbers. Status receives whatever the two rounded divisions leave, less 2.
    EXPECT_EQ(list.GetColumnWidth(0), w * 16 / 64);
    EXPECT_EQ(list.GetColumnWidth(1), w * 38 / 64);
    EXPECT_EQ(list.GetColumnWidth(2), w - w * 16 / 64 - w * 38 / 64 - 2);
}

// Shows how the Select value becomes a box: text starting with yes in any case ticks it, text
// starting with no unticks it, and anything else gives -1, a row without a box.
TEST_F(MainDlgTest, OneRowPerRecordWithItsBox)
{
    struct Row
    {
        const char* pszSelectLine; // the whole "Select" line, or "" for none
        int nCheck;
    };
    // The rows probe the edges of the prefix rule: yesterday counts as yes and none as no, while a
    // lone y, 1, true, an empty value and a missing line give no box.
    const Row rows[] = {
        { "Select=yes", 1 }, { "Select=YES", 1 }, { "Select=yesterday", 1 },
        { "Select=no", 0 },  { "Select=No", 0 },  { "Select=none", 0 },
        { "Select=", -1 },   { "Select=y", -1 },  { "Select=1", -1 },
        { "Select=true", -1 }, { "", -1 },
    };
    // Taken from the array, so a new row needs no other edit. With 11 rows the script declares
    // Items=13, and sections 12 and 13 do not exist.
    const int nRows = static_cast<int>(sizeof(rows) / sizeof(rows[0]));
    // The declared count is two more than there are sections: they add no rows.
    std::string strScript = "[Common]\nAuthor=A\nItems=" + std::to_string(nRows + 2) + "\n";
    for (int i = 0; i < nRows; ++i) {
        // Sections count from 1 and targets from 0, so [Item1] holds target0, which is list row 0.
        // An empty Select text leaves just a blank line, so the key is absent from that section.
        strScript += "[Item" + std::to_string(i + 1) + "]\nComponent=target" + std::to_string(i) +
                     "\nComments=note " + std::to_string(i) + "\n" + rows[i].pszSelectLine + "\n";
    }
    WriteScript(strScript);
    CMainDlg& dlg = MakeDialog();
    CXListCtrl& list = dlg.List();
    ASSERT_EQ(list.GetItemCount(), nRows);
    for (int i = 0; i < nRows; ++i) {
        SCOPED_TRACE(rows[i].pszSelectLine);
        EXPECT_EQ(list.GetCellCheck(i, 0), rows[i].nCheck);
        EXPECT_EQ(list.GetItemText(i, 0).toStdString(), "target" + std::to_string(i));
        EXPECT_EQ(list.GetItemText(i, 1).toStdString(), "note " + std::to_string(i));
        // A status cell that has not run holds one space, not an empty string.
        EXPECT_EQ(list.GetItemText(i, 2).toStdString(), " ");
    }
    // Header values differ from cell values: 0 means no box, 1 an unticked box and 2 a ticked one.
    EXPECT_EQ(list.GetHeaderCheck(0), 1); // some boxes are unticked
}

// With no rows, "all boxes are ticked" would hold trivially. The header must still show its
// unticked box, value 1, and the other two columns must have none.
TEST_F(MainDlgTest, EmptyListKeepsAnUntickedHeaderBox)
{
    WriteScript("[Common]\nProject=Empty\nAuthor=Nobody\nItems=0\n");
    CMainDlg& dlg = MakeDialog();
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
    EXPECT_EQ(dlg.List().GetHeaderCheck(0), 1);
    EXPECT_EQ(dlg.List().GetHeaderCheck(1), 0);
    EXPECT_EQ(dlg.List().GetHeaderCheck(2), 0);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Forgekit - script by Nobody ");
    EXPECT_EQ(dlg.Banner().m_strTitle.toStdString(), "Empty");
}

// What a screen reader gets through Qt's accessibility: the list and the pane
// by name, each box as a checkable cell with its state (rows without a box
// not checkable), each status cell as a word, the header box's state, and the
// banner's texts.
TEST_F(MainDlgTest, AssistiveTechnologyReadsBoxesStatusesAndNames)
{
    // One row for each kind of box: ticked, unticked, and maybe, which starts with neither yes nor
    // no and so gives a row without a box.
    WriteScript("[Common]\nProject=Anvil\nAuthor=Ada\nComments=Three small targets\nItems=3\n"
                "[Item1]\nComponent=alpha\nSelect=yes\n"
                "[Item2]\nComponent=beta\nSelect=no\n"
                "[Item3]\nComponent=gamma\nSelect=maybe\n");
    CMainDlg& dlg = MakeDialog();
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(&dlg.List());
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->text(QAccessible::Name).toStdString(), "Targets");
    QAccessibleInterface* pPane = QAccessible::queryAccessibleInterface(&dlg.Output());
    ASSERT_NE(pPane, nullptr);
    EXPECT_EQ(pPane->text(QAccessible::Name).toStdString(), "Build output");
    QAccessibleInterface* pBanner = QAccessible::queryAccessibleInterface(&dlg.Banner());
    ASSERT_NE(pBanner, nullptr);
    EXPECT_EQ(pBanner->text(QAccessible::Name).toStdString(), "Anvil");
    EXPECT_EQ(pBanner->text(QAccessible::Description).toStdString(), "Three small targets");

    QAccessibleTableInterface* pTable = pList->tableInterface();
    ASSERT_NE(pTable, nullptr);
    struct Row
    {
        const char* pszName;
        bool bCheckable;
        bool bChecked;
        const char* pszDescription; // for bridges that do not pass "checkable" on
    };
    const Row rows[] = { { "alpha", true, true, "ticked" },
                         { "beta", true, false, "not ticked" },
                         { "gamma", false, false, "" } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].pszName);
        QAccessibleInterface* pBox = pTable->cellAt(i, 0);
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->text(QAccessible::Name).toStdString(), rows[i].pszName);
        // Checkable and checked are tested apart, since beta and gamma are both unchecked and
        // differ only in whether there is a box at all.
        EXPECT_EQ(pBox->state().checkable, rows[i].bCheckable);
        EXPECT_EQ(pBox->state().checked, rows[i].bChecked);
        EXPECT_EQ(pBox->text(QAccessible::Description).toStdString(), rows[i].pszDescription);
        QAccessibleInterface* pStatus = pTable->cellAt(i, CMainDlg::kStatusColumn);
        ASSERT_NE(pStatus, nullptr);
        EXPECT_EQ(pStatus->text(QAccessible::Name).toStdString(), "not run");
        EXPECT_FALSE(pStatus->state().checkable);
    }

    // The header box, through the column header cells.
    const auto HeaderBox = [pList]() -> std::string {
        // Searches the children again on each call, so it reads the current state after a tick
        // changes. The fallback text makes a missing header cell readable in the failure message.
        for (int i = 0; i < pList->childCount(); ++i) {
            QAccessibleInterface* pChild = pList->child(i);
            if (pChild && pChild->role() == QAccessible::ColumnHeader && pChild->text(QAccessible::Name) == "Target")
                return pChild->text(QAccessible::Description).toStdString();
        }
        return "(no header cell)";
    };
    EXPECT_EQ(HeaderBox(), "not ticked");
    // Beta was the one unticked box, so ticking it turns the header to ticked. Gamma has no box
    // and does not hold the header back.
    dlg.List().SetCellCheck(1, 0, 1);
    EXPECT_TRUE(pTable->cellAt(1, 0)->state().checked);
    EXPECT_EQ(pTable->cellAt(1, 0)->text(QAccessible::Description).toStdString(), "ticked");
    EXPECT_EQ(HeaderBox(), "ticked");
}

// Follows the controls through a whole build: idle, running, stopping, idle again, and then the
// question after a failed step.
TEST_F(MainDlgTest, UpdateButtonsAndResetStatus)
{
    WriteScript(ThreeItemScript());
    CMainDlg& dlg = MakeDialog();
    QWidget* pBuild = dlg.GetDlgItem(IDC_BUILD);
    QWidget* pStop = dlg.GetDlgItem(IDC_STOP);
    QWidget* pExit = dlg.GetDlgItem(IDCANCEL);
    QWidget* pDetails = dlg.GetDlgItem(IDC_DETAILS);
    ASSERT_TRUE(pBuild && pStop && pExit && pDetails);
    // The dialog opens idle.
    EXPECT_TRUE(pBuild->isEnabled());
    EXPECT_FALSE(pStop->isEnabled());

    // Covers the two-way states, where Stop is the opposite of Build, Exit and the list. The
    // asking state disables all four, so it is checked by hand further down.
    const auto expectIdle = [&](bool bIdle) {
        EXPECT_EQ(pBuild->isEnabled(), bIdle);
        EXPECT_EQ(pStop->isEnabled(), !bIdle);
        EXPECT_EQ(pExit->isEnabled(), bIdle);
        EXPECT_EQ(dlg.List().isEnabled(), bIdle);
        EXPECT_TRUE(pDetails->isEnabled());
    };
    // While a child runs, and while the build stops it, only Stop.
    BuildWhileAChildRuns(dlg, [&] {
        EXPECT_EQ(dlg.Session().State(), ESessionState::Running);
        expectIdle(false);
        // Stopping is a state of its own: the child has not ended when OnStop returns, so the
        // controls must still look busy and Stop stays enabled.
        dlg.OnStop();
        EXPECT_EQ(dlg.Session().State(), ESessionState::Stopping);
        expectIdle(false);
    });
    EXPECT_EQ(dlg.Session().State(), ESessionState::Idle);
    expectIdle(true);

    // While the question after a failed step is up the build waits for that
    // answer alone: nothing starts, stops or leaves it, and " Details" still
    // folds the pane.
    bool bAsked = false;
    // Must exist before Build is called, because Build does not return until the question has been
    // answered. The checks therefore run from inside that call.
    CModalCatcher answerer([&](QWidget* pWindow) {
        auto* pBox = qobject_cast<QMessageBox*>(pWindow);
        // The catcher may call this more than once and for other windows. Waiting for a visible
        // message box and answering once keeps the checks from running twice.
        if (!pBox || !pBox->isVisible() || bAsked)
            return;
        bAsked = true;
        EXPECT_EQ(dlg.Session().State(), ESessionState::Asking);
        EXPECT_FALSE(pBuild->isEnabled());
        EXPECT_FALSE(pStop->isEnabled());
        EXPECT_FALSE(pExit->isEnabled());
        EXPECT_FALSE(dlg.List().isEnabled());
        EXPECT_TRUE(pDetails->isEnabled());
        // The answer closes the box and lets Build return. Without it the test would hang in
        // Build.
        pBox->button(QMessageBox::No)->click();
    });
    BUILDPLAN plan;
    // The command false exits with a nonzero status, which makes the pre-build step fail and
    // brings up the question.
    plan.strPreBuild = "false";
    dlg.Session().Build(plan);
    EXPECT_TRUE(bAsked);
    expectIdle(true);
}

// The one rule behind the controls' states.
TEST(ControlStates, FollowTheSessionState)
{
    // Checks ControlStatesFor without a dialog. Build, Exit and the list are on in Idle alone,
    // Stop is on in Running and Stopping, and Asking turns everything off.
    struct CASE
    {
        ESessionState state;
        bool bBuild, bStop, bExit, bList;
    } cases[] = {
        { ESessionState::Idle, true, false, true, true },
        { ESessionState::Running, false, true, false, false },
        { ESessionState::Asking, false, false, false, false },
        { ESessionState::Stopping, false, true, false, false },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const CControlStates states = ControlStatesFor(c.state);
        EXPECT_EQ(states.bBuild, c.bBuild);
        EXPECT_EQ(states.bStop, c.bStop);
        EXPECT_EQ(states.bExit, c.bExit);
        EXPECT_EQ(states.bList, c.bList);
    }
}

// Compares pixels of the status cells, so it covers what is painted and not just a stored image
// index.
TEST_F(MainDlgTest, ResetStatusGreysEveryRow)
{
    WriteScript(ThreeItemScript());
    CMainDlg& dlg = MakeDialog();
    CXListCtrl& list = dlg.List();
    ASSERT_EQ(list.GetItemCount(), 3);
    auto grabStatus = [&list](int nRow) {
        QRect rc;
        list.GetCellRect(nRow, 2, rc);
        return list.viewport()->grab(rc).toImage();
    };
    // The reference pictures are taken before any status is set, while the rows still have their
    // initial look.
    std::vector<QImage> grey;
    for (int i = 0; i < 3; ++i)
        grey.push_back(grabStatus(i));
    for (int i = 0; i < 3; ++i)
        list.SetCellImage(i, 2, i == 1 ? 1 : 0);
    // Proves that the images really changed the cells. Without this step the last comparison would
    // also pass if ResetStatus did nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(grabStatus(i), grey[static_cast<size_t>(i)]) << i;
    dlg.ResetStatus();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grabStatus(i), grey[static_cast<size_t>(i)]) << i;
}
