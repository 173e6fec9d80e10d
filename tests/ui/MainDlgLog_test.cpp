// The build's log in the window: a real build of a step whose output runs
// far past the pane's old limit, its problems counted in the Status cell, the
// result line and the summary, and its locations reached from anywhere in the
// window with F4, Shift+F4 and Ctrl+E.
#include "MainDlgFixture.h"
#include "res/resource.h"
#include "ui/MsgOutPut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

namespace {

class MainDlgLogTest : public MainDlgFixture
{
protected:
    void SetUp() override
    {
        MainDlgFixture::SetUp();
        m_strBase = m_dir.path().toStdString() + "/base";
        // A recursive make's output: the error is in sub/, near the top.
        ASSERT_TRUE(WriteTextFile(m_strBase + "/sub/foo.c", "int x\n"));
        ASSERT_TRUE(WriteTextFile(m_strBase + "/sub/Makefile", "all:\n"));
        ASSERT_TRUE(WriteTextFile(m_strBase + "/step.sh",
                                  "#!/bin/sh\n"
                                  "echo \"make[1]: Entering directory '$PWD/sub'\"\n"
                                  "echo 'foo.c:1:6: error: expected ; at end'\n"
                                  "echo 'foo.c:1:1: note: declared here'\n"
                                  "echo 'foo.c:2:3: warning: unused'\n"
                                  "seq 1 200000 | sed 's/^/compiling unit /'\n"
                                  "echo 'make[1]: *** [Makefile:1: all] Error 1'\n"
                                  "echo \"make[1]: Leaving directory '$PWD/sub'\"\n"
                                  "exit 0\n",
                                  true));
        WriteScript("[Common]\nItems=1\nBaseDir=" + m_strBase + "\n[Item1]\nComponent=noisy\nCommand=sh " + m_strBase
                    + "/step.sh\nSelect=yes\n");
        CMainDlg& dlg = MakeDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        (void)QTest::qWaitForWindowActive(&dlg);
    }

    QAbstractButton* Button(int nId) { return qobject_cast<QAbstractButton*>(m_pDlg->GetDlgItem(nId)); }

    void Build()
    {
        Button(IDC_BUILD)->click();
        ASSERT_TRUE(m_pDlg->Output().WaitForIndex(20000));
    }

    std::string m_strBase;
};

} // namespace

TEST_F(MainDlgLogTest, ProblemsAreCountedAndReachedFromTheListAndAButtonWithDetailsFolded)
{
    CMsgOutPut& pane = m_pDlg->Output();
    Build();
    // Everything is kept: the first lines as the last, far past 1 MiB.
    EXPECT_GT(pane.GetTextLength(), 4 << 20);
    EXPECT_EQ(pane.LineText(2).toStdString(), "foo.c:1:6: error: expected ; at end");
    // Two errors (the compiler's and make's), one warning: in the Status
    // cell after the time, the step's result line and the summary.
    const QString strStatus = m_pDlg->List().GetItemText(0, CMainDlg::kStatusColumn);
    EXPECT_TRUE(strStatus.endsWith(QStringLiteral(", 2 errors, 1 warning"))) << strStatus.toStdString();
    const QString strText = pane.toPlainText();
    EXPECT_TRUE(strText.contains(QRegularExpression(QStringLiteral("\\n<== noisy: succeeded after [^\\n]*, 2 errors, 1 warning\\n"))))
        << strText.right(400).toStdString();
    EXPECT_TRUE(strText.contains(QRegularExpression(QStringLiteral("\\n==> Build succeeded: [^\\n]*, 2 errors, 1 warning \\(Ctrl\\+E: first error\\)\\n?$"))))
        << strText.right(400).toStdString();

    // The window opened folded; F4 with the focus on the list unfolds it and
    // selects the first location, in sub/ as make said.
    QAbstractButton* pDetails = Button(IDC_DETAILS);
    ASSERT_FALSE(pDetails->isChecked());
    m_pDlg->List().setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_TRUE(pDetails->isChecked());
    EXPECT_EQ(pane.SelectedText().toStdString(), "foo.c:1:6");
    EXPECT_EQ(pane.Anchor().nLine, 2);
    // The next skips the note and goes to the warning, then to make's line
    // far down, whose Makefile is sub/'s; then round to the first.
    Button(IDC_BUILD)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_EQ(pane.SelectedText().toStdString(), "foo.c:2:3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_EQ(pane.SelectedText().toStdString(), "Makefile:1");
    EXPECT_EQ(pane.Anchor().nLine, 200005);
    // In view: the line is on screen.
    EXPECT_TRUE(pane.viewport()->rect().contains(pane.CharacterRect(pane.Anchor()).center()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_EQ(pane.Anchor().nLine, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(pane.Anchor().nLine, 200005);

    // Ctrl+E from the end goes to the first error, however far up.
    pane.EnsureVisible(CLOGPOS { pane.LineCount() - 1, 0 });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(pane.Anchor().nLine, 2);
    EXPECT_EQ(pane.TopLine() <= 2, true);
    EXPECT_TRUE(pane.viewport()->rect().contains(pane.CharacterRect(pane.Anchor()).center()));
}
