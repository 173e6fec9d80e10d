// Choosing what to build in the real main dialog, offscreen: Space on the
// list, the row's menu (right click, Menu key, Shift+F10) and Ctrl+Enter,
// each building exactly what it says, told by the order the children write.
#include "MainDlgFixture.h"

#include "res/resource.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>

#include <vector>

namespace {

// Each step appends its own name, so order.txt lists the steps that ran in the order they ran. The
// path is relative: it ends up where Order() reads it because the script's BaseDir is the
// fixture's directory.
std::string Step(const std::string& strName)
{
    return "sh -c \"echo " + strName + " >> order.txt\"";
}

// A test opens the five-target script, starts a build through WaitForBuild and compares Order()
// with the names it expects, the pre and post steps included.
class MainDlgChooseTest : public MainDlgFixture
{
protected:
    // a ticked, b unticked, c ticked, d without a box, e unticked.
    CMainDlg& OpenFiveTargets()
    {
        const std::string strBase = m_dir.path().toStdString();
        std::string strIni = "[Common]\nProject=Choose\nItems=5\nBaseDir=" + strBase + "\nPreCompile=" + Step("pre")
            + "\nPostCompile=" + Step("post") + "\n";
        const char* const aItems[][2] = {{"a", "yes"}, {"b", "no"}, {"c", "yes"}, {"d", "later"}, {"e", "no"}};
        int i = 1;
        // The fourth Select value, "later", is neither yes nor no; that is what leaves row 3 (d)
        // without a box. Rows count from 0 while the [Item] sections count from 1.
        for (const auto& item : aItems)
            strIni += "[Item" + std::to_string(i++) + "]\nComponent=" + item[0] + "\nComments=the " + item[0]
                + " target\nCommand=" + Step(item[0]) + "\nSelect=" + item[1] + "\n";
        WriteScript(strIni);
        CMainDlg& dlg = MakeDialog();
        dlg.activateWindow();
        dlg.List().setFocus();
        QApplication::processEvents();
        return dlg;
    }

    // Reading also removes order.txt, so each call returns only the steps run since the previous
    // one, and a second call without a build in between returns nothing.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> names;
        const std::string strText = ReadTextFile((m_dir.path() + "/order.txt").toStdString());
        size_t nStart = 0;
        while (nStart < strText.size()) {
            const size_t nEnd = strText.find('\n', nStart);
            // For a last line without a newline nEnd is npos; the length is then far past the end,
            // substr stops at the end of the text, and the next start is set to the size to end
            // the loop.
            names.push_back(strText.substr(nStart, nEnd - nStart));
            nStart = nEnd == std::string::npos ? strText.size() : nEnd + 1;
        }
        QFile::remove(m_dir.path() + "/order.txt");
        return names;
    }

    // Runs what the action starts (queued behind the closing menu) and waits
    // for the build's end.
    static bool WaitForBuild(CMainDlg& dlg, const std::function<void()>& start)
    {
        // The spy has to exist before start() runs, or an end signalled during it would be missed.
        // The count is looked at first because wait() only answers to a signal that arrives after
        // it is called; it gives up after 20 seconds.
        QSignalSpy ended(&dlg, &CMainDlg::BuildEnded);
        start();
        return ended.count() > 0 || ended.wait(20000);
    }

    static QStringList Entries(const QMenu* pMenu)
    {
        QStringList texts;
        for (const QAction* pAction : pMenu->actions())
            texts << pAction->text();
        return texts;
    }

    // Matches the whole text and returns nullptr when no entry has it, so callers check before
    // triggering.
    static QAction* Entry(QMenu* pMenu, const QString& strText)
    {
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == strText)
                return pAction;
        return nullptr;
    }
};

} // namespace

TEST_F(MainDlgChooseTest, SpaceTicksTheFocusedRowAndTheTickIsWrittenBack)
{
    CMainDlg& dlg = OpenFiveTargets();
    ASSERT_TRUE(dlg.List().hasFocus());
    dlg.List().SelectAndFocus(1, TRUE);
    QTest::keyClick(&dlg.List(), Qt::Key_Space);
    EXPECT_EQ(dlg.Session().Tick(1), 1);
    EXPECT_EQ(dlg.List().GetCellCheck(1, 0), 1);
    QTest::keyClick(&dlg.List(), Qt::Key_Down);
    QTest::keyClick(&dlg.List(), Qt::Key_Down); // d: no box
    QTest::keyClick(&dlg.List(), Qt::Key_Space);
    // Space on a row without a box changes nothing: its tick stays -1.
    EXPECT_EQ(dlg.Session().Tick(3), -1);
    QTest::keyClick(&dlg.List(), Qt::Key_Down);
    QTest::keyClick(&dlg.List(), Qt::Key_Space);
    EXPECT_EQ(dlg.Session().Tick(4), 1);
    // Row d does not count here: a, b, c and e are ticked, and that is enough for the header to
    // show 2. Unticking a below makes it mixed, 1.
    EXPECT_EQ(dlg.List().GetHeaderCheck(0), 2); // every box ticked
    QTest::keyClick(&dlg.List(), Qt::Key_Home);
    QTest::keyClick(&dlg.List(), Qt::Key_Space);
    EXPECT_EQ(dlg.Session().Tick(0), 0);
    EXPECT_EQ(dlg.List().GetHeaderCheck(0), 1);

    // The ticks are written back even when the dialog ends as rejected, so the script is read only
    // after this.
    dlg.done(QDialog::Rejected);
    const std::string strScript = ReadScript();
    EXPECT_NE(strScript.find("Component=a\nComments=the a target\nCommand=" + Step("a") + "\nSelect=no\n"),
              std::string::npos)
        << strScript;
    EXPECT_NE(strScript.find("Command=" + Step("b") + "\nSelect=yes\n"), std::string::npos) << strScript;
    // The odd value of the row without a box survives the write-back as it was.
    EXPECT_NE(strScript.find("Command=" + Step("d") + "\nSelect=later\n"), std::string::npos) << strScript;
    EXPECT_NE(strScript.find("Command=" + Step("e") + "\nSelect=yes\n"), std::string::npos) << strScript;
}

TEST_F(MainDlgChooseTest, TheRowsMenuBuildsThisTargetOrFromHere)
{
    CMainDlg& dlg = OpenFiveTargets();
    CXListCtrl& list = dlg.List();
    const auto RightClick = [&](int nRow) {
        QRect rc;
        // Column 1 keeps the click off the boxes, which are in column 0.
        list.GetCellRect(nRow, 1, rc);
        // A real right click: the press selects, the menu event follows.
        QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, rc.center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, rc.center(), list.viewport()->mapToGlobal(rc.center()));
        QApplication::sendEvent(list.viewport(), &event);
        QApplication::processEvents();
    };

    struct CASE
    {
        const char* pszHow;
        int nRow;
        std::function<void()> open;
        const char* pszEntry;
        // "From here" takes the clicked row whatever its tick, then only the ticked rows below it:
        // from b that is b and c, with d (no box) and e (unticked) left out. "This target" leaves
        // out every other row, ticked or not.
        std::vector<std::string> order;
    } cases[] = {
        {"right click, this target (unticked)", 1, [&] { RightClick(1); }, "Build this target", {"pre", "b", "post"}},
        {"right click, from here", 1, [&] { RightClick(1); }, "Build from here", {"pre", "b", "c", "post"}},
        {"Menu key, from here on the last row", 4,
         [&] {
             list.SelectAndFocus(4, TRUE);
             QTest::keyClick(&list, Qt::Key_Menu);
         },
         "Build from here", {"pre", "e", "post"}},
        {"Shift+F10, this target (ticked)", 0,
         [&] {
             list.SelectAndFocus(0, TRUE);
             QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
         },
         "Build this target", {"pre", "a", "post"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszHow);
        list.setFocus();
        c.open();
        QMenu* pMenu = dlg.GetTargetMenu();
        ASSERT_NE(pMenu, nullptr);
        ASSERT_TRUE(pMenu->isVisible());
        EXPECT_EQ(Entries(pMenu), (QStringList{"Build this target", "Build from here"}));
        QAction* pEntry = Entry(pMenu, c.pszEntry);
        ASSERT_NE(pEntry, nullptr);
        ASSERT_TRUE(WaitForBuild(dlg, [&] {
            pEntry->trigger();
            pMenu->close();
        }));
        // This also empties the record for the next case.
        EXPECT_EQ(Order(), c.order);
        // The ticks are not what the menu changes.
        EXPECT_EQ(dlg.Session().Tick(1), 0);
        EXPECT_EQ(dlg.Session().Tick(0), 1);
        QApplication::processEvents();
    }

    // A row without a box has no menu, by mouse or by key.
    RightClick(3);
    // Earlier cases may have left a closed menu behind, so either no menu or a hidden one will do.
    EXPECT_TRUE(dlg.GetTargetMenu() == nullptr || !dlg.GetTargetMenu()->isVisible());
    list.SelectAndFocus(3, TRUE);
    QTest::keyClick(&list, Qt::Key_Menu);
    EXPECT_TRUE(dlg.GetTargetMenu() == nullptr || !dlg.GetTargetMenu()->isVisible());
    QMenu empty;
    dlg.BuildTargetMenu(&empty, 3);
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(MainDlgChooseTest, CtrlEnterBuildsTheFocusedRowsTarget)
{
    CMainDlg& dlg = OpenFiveTargets();
    CXListCtrl& list = dlg.List();
    // Row e is unticked, and is still the one built, without the ticked a and c.
    list.SelectAndFocus(4, TRUE);
    ASSERT_TRUE(WaitForBuild(dlg, [&] { QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier); }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "e", "post"}));
    list.setFocus();
    list.SelectAndFocus(2, TRUE);
    // Key_Enter is the keypad's key, Key_Return the main one; both must work.
    ASSERT_TRUE(WaitForBuild(dlg, [&] { QTest::keyClick(&list, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier); }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "c", "post"}));

    // On a row without a box it builds nothing.
    list.setFocus();
    list.SelectAndFocus(3, TRUE);
    QSignalSpy ended(&dlg, &CMainDlg::BuildEnded);
    QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
    // Gives a build that was wrongly queued the chance to start before the checks. The Order()
    // call above removed the file, so a name found now could only come from this key press.
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(Order().empty());
}
