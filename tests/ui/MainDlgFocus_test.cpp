// Where the keyboard focus goes in the main dialog, driven by real key events
// through the window: the folded pane is out of the Tab order, and a build
// keeps the focus on "&Stop" and gives it back afterwards.
#include "MainDlgFixture.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <set>
#include <vector>

namespace {

const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nBaseDir=.\nPreCompile=true\nPostCompile=true\nItems=2\n"
    "[Item1]\nComponent=alpha\nCommand=sleep 0.3\nSelect=yes\n"
    "[Item2]\nComponent=beta\nCommand=true\nSelect=yes\n";

class MainDlgFocusTest : public MainDlgFixture
{
protected:
    CMainDlg& OpenActive()
    {
        WriteScript(kScript);
        CMainDlg& dlg = MakeDialog();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        return dlg;
    }
    void Press(CMainDlg& dlg, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(dlg.windowHandle(), key, mods);
    }
    // Every widget the focus visits on a full round of Tab presses.
    std::set<QWidget*> TabRound(CMainDlg& dlg)
    {
        std::set<QWidget*> seen;
        for (int i = 0; i < 12; ++i) {
            Press(dlg, Qt::Key_Tab);
            seen.insert(QApplication::focusWidget());
        }
        return seen;
    }
};

} // namespace

TEST_F(MainDlgFocusTest, TheFoldedPaneIsOutOfTheTabOrder)
{
    CMainDlg& dlg = OpenActive();
    QWidget* pDetails = GetDlgItem(&dlg, IDC_DETAILS);
    ASSERT_NE(pDetails, nullptr);

    std::set<QWidget*> seen = TabRound(dlg);
    EXPECT_TRUE(seen.count(pDetails));
    EXPECT_FALSE(seen.count(&dlg.Output())) << "Tab reached the folded pane";

    // Space on " Details" unfolds; now Tab reaches the pane, and typed keys
    // go there.
    pDetails->setFocus(Qt::TabFocusReason);
    Press(dlg, Qt::Key_Space);
    ASSERT_TRUE(qobject_cast<QAbstractButton*>(pDetails)->isChecked());
    Press(dlg, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &dlg.Output());

    // Back to " Details" and fold again: the pane drops out once more.
    Press(dlg, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), pDetails);
    Press(dlg, Qt::Key_Space);
    ASSERT_FALSE(qobject_cast<QAbstractButton*>(pDetails)->isChecked());
    seen = TabRound(dlg);
    EXPECT_FALSE(seen.count(&dlg.Output())) << "Tab reached the pane after folding";

    // Folded by other means while the pane has the focus: the focus moves to
    // " Details" rather than stay below the edge.
    qobject_cast<QAbstractButton*>(pDetails)->setChecked(true);
    dlg.OnDetails();
    dlg.Output().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(dlg.Output().hasFocus());
    qobject_cast<QAbstractButton*>(pDetails)->setChecked(false);
    dlg.OnDetails();
    EXPECT_EQ(QApplication::focusWidget(), pDetails);
}

// The build starts from a key where the focus is; while a child runs the
// focus is on "&Stop" and never on " Details" (Space there would fold the
// pane); afterwards it is back where it was.
TEST_F(MainDlgFocusTest, ABuildKeepsTheFocusOnStopAndGivesItBack)
{
    struct Case
    {
        const char* pszName;
        int nStartId; // where the focus is when the key is pressed
        Qt::Key key;
    };
    const Case cases[] = {
        { "Enter in the list", IDC_LIST, Qt::Key_Return },
        { "Space on Build", IDC_BUILD, Qt::Key_Space },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CMainDlg& dlg = OpenActive();
        QWidget* pStart = GetDlgItem(&dlg, c.nStartId);
        QWidget* pStop = GetDlgItem(&dlg, IDC_STOP);
        QWidget* pDetails = GetDlgItem(&dlg, IDC_DETAILS);
        pStart->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), pStart);

        std::vector<QWidget*> visited;
        QObject::connect(qApp, &QApplication::focusChanged, &dlg,
                         [&visited](QWidget*, QWidget* pNow) { visited.push_back(pNow); });
        int nSamples = 0;
        int nOnStop = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (dlg.Session().Runner() == nullptr)
                return;
            ++nSamples;
            nOnStop += QApplication::focusWidget() == pStop;
        });
        timer.start(5);
        Press(dlg, c.key); // returns when the build has ended
        timer.stop();

        EXPECT_EQ(dlg.List().GetCellData(1, CMainDlg::kStatusColumn)->nImage, CMainDlg::kImageSuccess)
            << "the build did not run to its end";
        ASSERT_GT(nSamples, 0);
        EXPECT_EQ(nOnStop, nSamples) << "the focus left Stop while a child ran";
        for (QWidget* p : visited)
            EXPECT_NE(p, pDetails) << "the focus passed through Details";
        EXPECT_EQ(QApplication::focusWidget(), pStart);
        m_pDlg.reset();
    }
}
