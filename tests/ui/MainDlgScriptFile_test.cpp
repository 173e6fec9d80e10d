// The script file while the real main dialog is open, offscreen: an edit in
// an editor is read again (at once, or after the build that runs), and the
// write-back at exit keeps both the editor's and the window's changes.
#include "MainDlgFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

namespace {

const char kScript[] = "[Common]\nProject=Edited\nItems=3\n"
                       "[Item1]\nComponent=a\nComments=old\nCommand=true\nSelect=yes\n"
                       "[Item2]\nComponent=b\nCommand=true\nSelect=no\n"
                       "[Item3]\nComponent=c\nCommand=true\nSelect=yes\n";

// What the editor saves: a's comment, c's tick, a new target d.
const char kEdited[] = "[Common]\nProject=Edited\nItems=4\n"
                       "[Item1]\nComponent=a\nComments=new comment\nCommand=true\nSelect=yes\n"
                       "[Item2]\nComponent=b\nCommand=true\nSelect=no\n"
                       "[Item3]\nComponent=c\nCommand=true\nSelect=no\n"
                       "[Item4]\nComponent=d\nComments=added\nCommand=true\nSelect=yes\n";

bool WaitFor(const std::function<bool()>& done, int nMilliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > nMilliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// As an editor saves: a new file renamed over the old one.
bool SaveAsAnEditorDoes(const std::string& strPath, const std::string& strText)
{
    const std::string strTemp = strPath + ".swp";
    return WriteTextFile(strTemp, strText) && ::rename(strTemp.c_str(), strPath.c_str()) == 0;
}

class MainDlgScriptFileTest : public MainDlgFixture
{
protected:
    std::vector<int> Checks() const
    {
        std::vector<int> checks;
        for (int i = 0; i < m_pDlg->List().GetItemCount(); ++i)
            checks.push_back(m_pDlg->List().GetCellCheck(i, 0));
        return checks;
    }
    std::string Pane() const { return m_pDlg->Output().toPlainText().toStdString(); }
};

} // namespace

TEST_F(MainDlgScriptFileTest, AnEditOnDiskIsReadAgainAndTheFileKeepsBothChanges)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    ClickCheckBox(dlg.List(), 1, 1); // b, in the window
    ASSERT_TRUE(SaveAsAnEditorDoes(ScriptPath(), kEdited));
    ASSERT_TRUE(WaitFor([&] { return dlg.List().GetItemCount() == 4; })) << "not read again";
    EXPECT_EQ(dlg.List().GetItemText(0, 1).toStdString(), "new comment");
    EXPECT_EQ(dlg.List().GetItemText(3, 0).toStdString(), "d");
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 0, 1})); // b as the window has it, c as the file
    EXPECT_EQ(dlg.Session().Tick(1), 1);
    EXPECT_NE(Pane().find("Forgekit.ini changed on disk and was read again; ticks changed here are kept."),
              std::string::npos)
        << Pane();

    // A second save is seen too: the watch outlived the rename.
    std::string strAgain = kEdited;
    strAgain.replace(strAgain.find("Comments=added"), 14, "Comments=again");
    ASSERT_TRUE(SaveAsAnEditorDoes(ScriptPath(), strAgain));
    ASSERT_TRUE(WaitFor([&] { return dlg.List().GetItemText(3, 1) == "again"; }));
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 0, 1}));

    dlg.done(QDialog::Rejected);
    std::string strExpected = strAgain;
    strExpected.replace(strExpected.find("Component=b\nCommand=true\nSelect=no"), 34,
                        "Component=b\nCommand=true\nSelect=yes");
    EXPECT_EQ(ReadScript(), strExpected);
}

TEST_F(MainDlgScriptFileTest, AnEditDuringABuildIsReadOnceTheBuildIsOver)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    BuildWhileAChildRuns(dlg, [&] {
        ASSERT_TRUE(SaveAsAnEditorDoes(ScriptPath(), kEdited));
        QTest::qWait(600);
        EXPECT_EQ(dlg.List().GetItemCount(), 3) << "read again during the build";
    });
    ASSERT_TRUE(WaitFor([&] { return dlg.List().GetItemCount() == 4; }));
    EXPECT_EQ(Checks(), (std::vector<int>{1, 0, 0, 1}));
}

TEST_F(MainDlgScriptFileTest, ASectionRemovedInTheEditorIsNotBroughtBack)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    ClickCheckBox(dlg.List(), 1, 1); // b
    ClickCheckBox(dlg.List(), 2, 0); // c
    // The editor drops [Item2] and sets a to no; the window closes at once,
    // before it could read the file again.
    const std::string strEdited = "[Common]\nProject=Edited\nItems=3\n"
                                  "[Item1]\nComponent=a\nComments=old\nCommand=true\nSelect=no\n"
                                  "[Item3]\nComponent=c\nCommand=true\nSelect=yes\n";
    ASSERT_TRUE(WriteTextFile(ScriptPath(), strEdited));
    dlg.done(QDialog::Rejected);
    EXPECT_EQ(ReadScript(), "[Common]\nProject=Edited\nItems=3\n"
                            "[Item1]\nComponent=a\nComments=old\nCommand=true\nSelect=no\n"
                            "[Item3]\nComponent=c\nCommand=true\nSelect=no\n");
}
