// The window records its builds in the history, and says once, in the pane
// of its first build, when the history is off.
#include "MainDlgFixture.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "modal_catcher.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

namespace {

class MainDlgHistoryTest : public MainDlgFixture
{
protected:
    void SetUp() override
    {
        MainDlgFixture::SetUp();
        m_pState = std::make_unique<CScopedEnv>("XDG_STATE_HOME", (m_dir.path() + "/state").toLocal8Bit().constData());
        WriteScript("[Common]\nItems=2\nPreCompile=true\n"
                    "[Item1]\nComponent=first\nCommand=true\nSelect=yes\n"
                    "[Item2]\nComponent=second\nCommand=sh -c 'exit 0'\nSelect=yes\n");
    }

    std::string Pane() const { return m_pDlg->Output().toPlainText().toStdString(); }

    std::unique_ptr<CScopedEnv> m_pState;
};

} // namespace

TEST_F(MainDlgHistoryTest, BuildsAreRecorded)
{
    CMainDlg& dlg = MakeDialog();
    ASSERT_NE(dlg.Session().History(), nullptr);
    ASSERT_TRUE(dlg.Session().History()->IsOn());
    dlg.OnBuild();
    dlg.OnBuild();
    dlg.Session().History()->Flush();

    CHistoryDatabase db;
    std::string strError;
    ASSERT_TRUE(db.Open(HistoryDirectory(), CHistoryDatabase::EMode::ReadOnly, &strError, nullptr)) << strError;
    std::vector<CBuildRecord> builds;
    ASSERT_TRUE(db.LastBuilds(RealScriptPath(ScriptPath()), 10, &builds, &strError)) << strError;
    ASSERT_EQ(builds.size(), 2u);
    for (const CBuildRecord& build : builds) {
        EXPECT_EQ(build.outcome, EBuildOutcome::Succeeded);
        ASSERT_EQ(build.steps.size(), 3u);
        EXPECT_EQ(build.steps[0].kind, EStepKind::PreBuild);
        EXPECT_EQ(build.steps[2].strName, "second");
        EXPECT_EQ(build.steps[2].strCommand, "sh -c 'exit 0'");
    }
    // The pane holds the build, and nothing of the history when it is on.
    EXPECT_EQ(Pane().find("history"), std::string::npos) << Pane();
}

TEST_F(MainDlgHistoryTest, HistoryOffIsSaidOnceInThePane)
{
    ASSERT_TRUE(WriteTextFile(m_dir.path().toStdString() + "/state", "a file\n"));
    CMainDlg& dlg = MakeDialog();
    ASSERT_NE(dlg.Session().History(), nullptr);
    EXPECT_FALSE(dlg.Session().History()->IsOn());
    dlg.OnBuild();
    const std::string strLine = "The build history is off: cannot make " + m_dir.path().toStdString()
        + "/state/forgekit: Not a directory.";
    EXPECT_NE(Pane().find(strLine), std::string::npos) << Pane();
    // The build ran as always.
    EXPECT_NE(Pane().find("Build succeeded"), std::string::npos) << Pane();
    dlg.OnBuild();
    EXPECT_EQ(Pane().find("history"), std::string::npos) << Pane();
    EXPECT_NE(Pane().find("Build succeeded"), std::string::npos) << Pane();
}

// A finished target's Status cell compares its time with its past runs, in
// signs for the eye and in words for a screen reader; its tooltip lists the
// last results; the summary compares the build's total with the last build
// of the same targets.
TEST_F(MainDlgHistoryTest, TimesAgainstThePastInTheStatusCellItsTooltipAndTheSummary)
{
    const std::string strCount = m_dir.path().toStdString() + "/count";
    // "first" is quick four times, then slow.
    WriteScript("[Common]\nItems=1\n[Item1]\nComponent=first\nCommand=sh -c 'n=$(cat " + strCount
                + " 2>/dev/null || echo 0); echo $((n+1)) > " + strCount
                + "; [ $n -lt 4 ] && sleep 0.05 || sleep 0.6'\nSelect=yes\n");
    CMainDlg& dlg = MakeDialog();
    ASSERT_TRUE(dlg.Session().History()->IsOn());
    for (int i = 0; i < 4; ++i) {
        dlg.OnBuild();
        dlg.Session().History()->Flush();
    }
    const QString strQuick = dlg.List().GetItemText(0, CMainDlg::kStatusColumn);
    EXPECT_FALSE(strQuick.contains(QChar(0x25B2))) << strQuick.toStdString() << ": within its past";
    dlg.OnBuild();
    dlg.Session().History()->Flush();

    const QString strShown = dlg.List().GetItemText(0, CMainDlg::kStatusColumn);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0\\.\\d s \u25B20\\.\\d s$")).match(strShown).hasMatch())
        << strShown.toStdString();
    const QModelIndex index = dlg.List().model()->index(0, CMainDlg::kStatusColumn);
    const QString strSaid = index.data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^succeeded, 0\\.\\d s, 0\\.\\d s slower than usual$"))
                    .match(strSaid).hasMatch())
        << strSaid.toStdString();
    const QString strTip = index.data(Qt::ToolTipRole).toString();
    EXPECT_EQ(strTip.count(QStringLiteral("succeeded")), 4) << strTip.toStdString() << ": the four before";

    const QStringList lines = dlg.Output().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" against the last build"))) << lines.last().toStdString();
}

// "Build What Failed" builds what failed or was stopped last time, with pre-
// and post-build, and says so when nothing did.
TEST_F(MainDlgHistoryTest, BuildWhatFailedLastTime)
{
    const std::string strOrder = m_dir.path().toStdString() + "/order";
    const auto Step = [&](const char* pszName, int nExit) {
        return std::string("sh -c 'echo ") + pszName + " >> " + strOrder + "; exit " + std::to_string(nExit) + "'";
    };
    WriteScript("[Common]\nItems=3\nPreCompile=" + Step("pre", 0) + "\nPostCompile=" + Step("post", 0)
                + "\n[Item1]\nComponent=a\nCommand=" + Step("a", 0) + "\nSelect=yes\n"
                + "[Item2]\nComponent=b\nCommand=" + Step("b", 1) + "\nSelect=yes\n"
                + "[Item3]\nComponent=c\nCommand=" + Step("c", 0) + "\nSelect=yes\n");
    CMainDlg& dlg = MakeDialog();
    CModalCatcher yes([](QWidget* pWindow) {
        if (auto* pBox = qobject_cast<QMessageBox*>(pWindow))
            pBox->button(QMessageBox::Yes)->click();
    });
    const auto Order = [&] {
        const std::string strText = ReadTextFile(strOrder);
        QFile::remove(QString::fromStdString(strOrder));
        return strText;
    };
    dlg.OnBuild();
    dlg.Session().History()->Flush();
    EXPECT_EQ(Order(), "pre\na\nb\nc\npost\n");

    // The key, as a user presses it, in the active window.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    dlg.Session().History()->Flush();
    EXPECT_EQ(Order(), "pre\nb\npost\n");
    // The ticks are the user's: building what failed changes none.
    EXPECT_EQ(dlg.List().GetCellCheck(0, 0), 1);

    // b failed again; once it succeeds, nothing is left to build.
    WriteScript(ReadScript().replace(ReadScript().find("exit 1"), 6, "exit 0"));
    dlg.Session().Load();
    dlg.OnBuildFailed();
    dlg.Session().History()->Flush();
    EXPECT_EQ(Order(), "pre\nb\npost\n") << Pane();
    dlg.OnBuildFailed();
    EXPECT_EQ(Order(), "");
    EXPECT_NE(Pane().find("Nothing failed in the last build of " + RealScriptPath(ScriptPath()) + "."),
              std::string::npos)
        << Pane();
}

// The window hands the history its log once the build's summary is in it,
// and the problems its log counted in each step.
TEST_F(MainDlgHistoryTest, TheWindowsLogIsKeptAndItsCountsRecorded)
{
    WriteScript("[Common]\nItems=1\n[Item1]\nComponent=compile\nCommand=sh -c \"echo 'a.c:1:2: error: no'; "
                "echo 'a.c:3:4: warning: maybe'; echo 'b.c:5:6: warning: again'; echo done\"\nSelect=yes\n");
    CMainDlg& dlg = MakeDialog();
    ASSERT_TRUE(dlg.Session().History()->IsOn());
    dlg.OnBuild();
    dlg.Session().History()->Flush();

    CHistoryDatabase db;
    std::string strError;
    ASSERT_TRUE(db.Open(HistoryDirectory(), CHistoryDatabase::EMode::ReadOnly, &strError, nullptr)) << strError;
    std::vector<CBuildRecord> builds;
    ASSERT_TRUE(db.LastBuilds(RealScriptPath(ScriptPath()), 1, &builds, &strError)) << strError;
    ASSERT_EQ(builds.size(), 1u);
    ASSERT_EQ(builds[0].steps.size(), 1u);
    EXPECT_EQ(builds[0].steps[0].nErrors, 1);
    EXPECT_EQ(builds[0].steps[0].nWarnings, 2);

    QProcess log;
    log.setWorkingDirectory(m_dir.path());
    log.start(QString::fromStdString(BuiltProgram("forgekit")), {"--log", m_dir.path()});
    ASSERT_TRUE(log.waitForFinished(30000));
    EXPECT_EQ(log.exitCode(), 0) << log.readAllStandardError().toStdString();
    const std::string strKept = log.readAllStandardOutput().toStdString();
    // The pane's text, the summary line last.
    EXPECT_EQ(strKept, Pane() + (Pane().back() == '\n' ? "" : "\n")) << strKept;
    EXPECT_NE(strKept.find("b.c:5:6: warning: again\ndone\n"), std::string::npos) << strKept;
}
