// The script file while the real main dialog is open, offscreen: an edit in
// an editor is read again (at once, or after the build that runs), and the
// write-back at exit keeps both the editor's and the window's changes.
#include "MainDlgFixture.h"

#include "platform/environment.h"
#include "res/resource.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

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

namespace {

// The file dialog over the window, once it shows.
QFileDialog* OpenDialog(const QWidget& owner)
{
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        if (auto* pDialog = qobject_cast<QFileDialog*>(pWindow))
            if (pDialog->isVisible() && pDialog->parentWidget() == &owner)
                return pDialog;
    return nullptr;
}

void ChooseInDialog(QFileDialog* pDialog, const QString& strPath)
{
    pDialog->selectFile(strPath);
    static_cast<QDialog*>(pDialog)->accept(); // as the Open button does
    QApplication::processEvents();
}

} // namespace

TEST_F(MainDlgScriptFileTest, WithoutAScriptTheWindowNamesThePathAndCtrlOChoosesOne)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const std::string strOther = other.path().toStdString();
    ASSERT_TRUE(QDir(other.path()).mkdir("bin"));
    ASSERT_TRUE(WriteTextFile(strOther + "/first.ini",
                              "[Common]\nProject=First\nAuthor=Ann\nBaseDir=.\nExeDir=%basedir%/bin\nItems=2\n"
                              "[Item1]\nComponent=one\nCommand=true\nSelect=yes\n"
                              "[Item2]\nComponent=two\nCommand=true\nSelect=no\n"));
    ASSERT_TRUE(WriteTextFile(strOther + "/second.ini",
                              "[Common]\nProject=Second\nAuthor=Bo\nBaseDir=.\nItems=1\n"
                              "[Item1]\nComponent=three\nCommand=true\nSelect=no\n"));
    const CScopedEnv path("PATH", "/usr/bin:/bin");

    CMainDlg& dlg = MakeDialog(); // no Forgekit.ini in the start directory
    ASSERT_EQ(dlg.List().GetItemCount(), 0);
    EXPECT_EQ(dlg.List().GetEmptyText().toStdString(),
              "No Forgekit.ini in " + m_dir.path().toStdString() + "\n\nPress Ctrl+O to choose a build script.");
    // It is what the list shows: the notice's ink is there.
    const QImage img = dlg.List().viewport()->grab().toImage();
    bool bInk = false;
    for (int y = 0; y < img.height() && !bInk; ++y)
        for (int x = 0; x < img.width() && !bInk; ++x)
            bInk = img.pixel(x, y) != img.pixel(0, 0);
    EXPECT_TRUE(bInk);

    dlg.activateWindow();
    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    QFileDialog* pDialog = OpenDialog(dlg);
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(QDir(pDialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    ChooseInDialog(pDialog, other.path() + "/first.ini");
    ASSERT_EQ(dlg.List().GetItemCount(), 2);
    EXPECT_EQ(dlg.List().GetItemText(0, 0).toStdString(), "one");
    EXPECT_TRUE(dlg.List().GetEmptyText().isEmpty());
    EXPECT_EQ(dlg.Caption().toStdString(), "Forgekit - script by Ann ");
    QAccessibleInterface* pBanner = QAccessible::queryAccessibleInterface(&dlg.Banner());
    ASSERT_NE(pBanner, nullptr);
    EXPECT_EQ(pBanner->text(QAccessible::Name).toStdString(), "First");
    // As a start with that path: its directory is the base, its ExeDir leads PATH.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(other.path()).canonicalPath());
    EXPECT_EQ(GetEnvironmentText("PATH"), "./bin:/usr/bin:/bin"); // BaseDir=. as written

    // The system menu opens the next one; the first one's tick goes back first.
    ClickCheckBox(dlg.List(), 1, 1);
    dlg.OnSysCommand(IDM_OPENSCRIPT);
    pDialog = OpenDialog(dlg);
    ASSERT_NE(pDialog, nullptr);
    ChooseInDialog(pDialog, other.path() + "/second.ini");
    EXPECT_NE(ReadTextFile(strOther + "/first.ini").find("Component=two\nCommand=true\nSelect=yes\n"),
              std::string::npos);
    ASSERT_EQ(dlg.List().GetItemCount(), 1);
    EXPECT_EQ(dlg.Session().ScriptPath(), strOther + "/second.ini");
    EXPECT_EQ(GetEnvironmentText("PATH"), "/usr/bin:/bin") << "the first script's directories stay behind";
    EXPECT_FALSE(dlg.Session().TicksSaved());
    ClickCheckBox(dlg.List(), 0, 1);
    dlg.done(QDialog::Rejected);
    EXPECT_NE(ReadTextFile(strOther + "/second.ini").find("Select=yes"), std::string::npos);
}

TEST_F(MainDlgScriptFileTest, NoScriptIsOpenedWhileABuildRuns)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    BuildWhileAChildRuns(dlg, [&] {
        QMenu menu;
        dlg.BuildSystemMenu(&menu);
        const QList<QAction*> actions = menu.actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.back()->data().toUInt(), static_cast<unsigned>(IDM_OPENSCRIPT));
        EXPECT_FALSE(actions.back()->isEnabled());
        QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
        dlg.OnSysCommand(IDM_OPENSCRIPT);
        EXPECT_EQ(OpenDialog(dlg), nullptr);
    });
}
