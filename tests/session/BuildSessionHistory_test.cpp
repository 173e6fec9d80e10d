// The session records what its builds did once a front end opens the
// history: real children, the question's real wait, a stop, and rows read
// back from the database.
#include "session/BuildSession.h"

#include "exec/BuildOutput.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives one session with its history open through two real builds, then reads the recorded rows
// back through a database object of its own. The fixture points XDG_STATE_HOME into a temporary
// directory before HistoryDirectory() is asked for, so the history goes there. CAnswers supplies
// the waiting, the answer and the stop. Flush has to come before each read, so that the rows are
// there to be found.
class CNoOutput : public IBuildOutput
{
public:
    void AppendText(const QString&) override {}
};

// Answers each question after a wait, as a user reads it first; can stop
// the build when a step starts.
class CAnswers : public ISessionEvents
{
public:
    // The sleep blocks the caller, so the session's measured wait must cover these 120 ms.
    BOOL AskContinue(const BUILDSTEP&, DWORD) override
    {
        QThread::msleep(120);
        return m_bGoOn;
    }
    void OnStepStarting(const BUILDSTEP& step) override
    {
        // The timer fires from the event loop 30 ms later, when this handler has returned and the
        // step is under way. With an empty m_strStopAt no named step matches.
        if (step.strName == m_strStopAt)
            QTimer::singleShot(30, [this] { m_pSession->Stop(); });
    }
    CBuildSession* m_pSession = nullptr;
    bool m_bGoOn = true;
    std::string m_strStopAt;
};

class BuildSessionHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strOldCwd = QDir::currentPath();
        // The member is declared after m_dir, so it is destroyed before the directory it points
        // into.
        m_pState = std::make_unique<CScopedEnv>("XDG_STATE_HOME", (m_dir.path() + "/state").toLocal8Bit().constData());
        m_strScript = m_dir.path().toStdString() + "/Forgekit.ini";
        ASSERT_TRUE(WriteTextFile(m_strScript, "[Common]\nItems=3\nPreCompile=true\nPostCompile=true\n"
                                               "[Item1]\nComponent=good\nCommand=true\nSelect=yes\n"
                                               "[Item2]\nComponent=bad\nCommand=sh -c 'exit 4'\nSelect=yes\n"
                                               "[Item3]\nComponent=slow\nCommand=sleep 30\nSelect=yes\n"));
    }
    void TearDown() override { QDir::setCurrent(m_strOldCwd); }

    // Up to ten builds come back, newest first: after the second build, builds[0] is that one. A
    // failed open or query is noted and leaves the size checks in the test to end it.
    std::vector<CBuildRecord> Recorded()
    {
        CHistoryDatabase db;
        std::string strError;
        std::vector<CBuildRecord> builds;
        EXPECT_TRUE(db.Open(HistoryDirectory(), CHistoryDatabase::EMode::ReadOnly, &strError, nullptr)) << strError;
        EXPECT_TRUE(db.LastBuilds(RealScriptPath(m_strScript), 10, &builds, &strError)) << strError;
        return builds;
    }

    QTemporaryDir m_dir;
    QString m_strOldCwd;
    std::string m_strScript;
    std::unique_ptr<CScopedEnv> m_pState;
};

} // namespace

TEST_F(BuildSessionHistoryTest, QuestionsWaitAndStopAreRecorded)
{
    CAnswers answers;
    CNoOutput output;
    CBuildSession session(&answers, &output);
    // Must be set before Build, because the stop timer goes through this pointer.
    answers.m_pSession = &session;
    session.SetScriptPath(m_strScript);
    session.Load();
    std::vector<std::string> lines;
    session.OpenHistory(HistoryDirectory(), [&](const std::string& strLine) { lines.push_back(strLine); });
    ASSERT_TRUE(session.History()->IsOn());
    EXPECT_TRUE(session.History()->TakeOpenLines().empty());

    // The failure is answered Yes after a wait; slow is stopped.
    answers.m_strStopAt = "slow";
    BUILDPLAN plan;
    ASSERT_TRUE(session.MakePlan({}, &plan, nullptr));
    // Pre-build and good succeed, bad ends with 4 and is answered Yes after 120 ms, and slow is
    // stopped about 30 ms into its 30 seconds.
    const BUILDSUMMARY summary = session.Build(plan);
    session.History()->Flush();
    EXPECT_TRUE(lines.empty());

    std::vector<CBuildRecord> builds = Recorded();
    ASSERT_EQ(builds.size(), 1u);
    const CBuildRecord stopped = builds[0];
    EXPECT_EQ(stopped.outcome, EBuildOutcome::Stopped);
    // The bound lies below the 120 ms of sleep to leave room for rounding.
    EXPECT_GE(stopped.nQuestionMs, 100);
    EXPECT_EQ(stopped.nQuestionMs, summary.nWaitMilliseconds);
    EXPECT_EQ(stopped.nTotalMs, summary.nMilliseconds);
    ASSERT_EQ(stopped.steps.size(), 4u); // pre-build, good, bad, slow; no post-build after a stop
    EXPECT_EQ(stopped.steps[0].kind, EStepKind::PreBuild);
    EXPECT_EQ(stopped.steps[2].strName, "bad");
    EXPECT_EQ(stopped.steps[2].result, EStepResult::Failed);
    EXPECT_EQ(stopped.steps[2].dwExitCode, 4u);
    EXPECT_EQ(stopped.steps[3].result, EStepResult::Stopped);
    EXPECT_EQ(stopped.steps[3].strCommand, "sleep 30");
    // A stopped step counts as failed here, just like one that ended with an error.
    EXPECT_EQ(session.History()->FailedLastTime(stopped.strScript), (std::vector<std::string> {"bad", "slow"}));

    // Answered No: the build ends at bad, and slow is recorded as not run.
    answers.m_bGoOn = false;
    answers.m_strStopAt.clear();
    session.Build(plan);
    session.History()->Flush();
    builds = Recorded();
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].outcome, EBuildOutcome::Failed);
    // Still four rows, though slow did not start: pre-build, good, bad, slow. The post-build line
    // that was not reached has no row.
    ASSERT_EQ(builds[0].steps.size(), 4u);
    EXPECT_EQ(builds[0].steps[3].strName, "slow");
    EXPECT_EQ(builds[0].steps[3].result, EStepResult::NotRun);
    // The list follows the latest build alone, and a step that was not run is not in it, so slow
    // drops out.
    EXPECT_EQ(session.History()->FailedLastTime(stopped.strScript), (std::vector<std::string> {"bad"}));
}
