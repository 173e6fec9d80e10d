// The window records its builds in the history, and says once, in the pane
// of its first build, when the history is off.
#include "MainDlgFixture.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"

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
