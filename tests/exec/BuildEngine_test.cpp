// The sequencing rules, driven with real `true`, `false` and `sleep` children
// and no window: the events each build reports, in order, and its summary.
#include "exec/BuildEngine.h"
#include "exec/BuildOutput.h"
#include "exec/ProcessRunner.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Takes the text of a build so that the engine can run without a window. The tests judge by events
// and summary, not by this text.
class CTextOutput : public IBuildOutput
{
public:
    void AppendText(const QString& strText) override { m_strText += strText; }
    QString m_strText;
};

// Writes down every event as a short token and answers questions from a list.
class CRecorder : public IBuildEvents
{
public:
    void OnTargetReached(int nItem) override { m_log.push_back("reach " + std::to_string(nItem)); }
    // The engine's runner is in place before this call and gone before OnStepEnded, so a Stop made
    // from here ends the very step being started.
    void OnStepStarting(const BUILDSTEP& step, CProcessRunner* pRunner) override
    {
        EXPECT_NE(pRunner, nullptr);
        EXPECT_EQ(m_pEngine->GetRunner(), pRunner);
        m_log.push_back("run " + step.strName + " " + std::to_string(step.nNumber) + "/"
                        + std::to_string(step.nCount));
        if (step.strName == m_strStopAtStart)
            m_pEngine->Stop();
    }
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override
    {
        EXPECT_EQ(m_pEngine->GetRunner(), nullptr);
        EXPECT_GE(nMilliseconds, 0);
        // Indexed by the numeric value of EStepResult, so the names must stay in the order of that
        // enum.
        static const char* const kNames[] = {"not run", "ok", "failed", "stopped"};
        std::string strToken = step.strName + ": " + kNames[static_cast<int>(result)];
        // Printed as int so that the code of a step that could not start reads -1 and not a large
        // unsigned number.
        if (result == EStepResult::Failed)
            strToken += " " + std::to_string(static_cast<int>(dwCode));
        m_log.push_back(strToken);
    }
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override
    {
        m_log.push_back("ask " + step.strName + " " + std::to_string(static_cast<int>(dwCode)));
        // A Stop made while the question is open does not replace the answer: the Yes still goes
        // back, and the engine meets the request when it comes to the next step.
        if (m_bStopWhileAsking)
            m_pEngine->Stop();
        // front() on an empty deque is undefined, so an unplanned question is reported as a
        // failure and answered No, which ends the build.
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected question";
            return FALSE;
        }
        const BOOL bAnswer = m_answers.front();
        m_answers.pop_front();
        return bAnswer;
    }
    void OnBuildEnded(const BUILDSUMMARY& summary) override
    {
        // The order is succeeded/failed/stopped/not run: "end 0/1/0/1 failed" is one failed step
        // and one target not run.
        m_log.push_back("end " + std::to_string(summary.nSucceeded) + "/" + std::to_string(summary.nFailed) + "/"
                        + std::to_string(summary.nStopped) + "/" + std::to_string(summary.nNotRun)
                        + (summary.bAnyStepFailed ? " failed" : "") + (summary.bStopped ? " stopped" : ""));
    }

    // Must be set before Run. It cannot come through the constructor, as the engine takes the
    // recorder in its own, and the recorder needs the engine for Stop and GetRunner.
    CBuildEngine* m_pEngine = nullptr;
    std::vector<std::string> m_log;
    std::deque<BOOL> m_answers;
    std::string m_strStopAtStart;
    bool m_bStopWhileAsking = false;
};

// One build: its plan, the answers in the order the questions come, at most one way of stopping
// it, and the full list of events expected.
struct CASE
{
    const char* pszName;
    BUILDPLAN plan;
    std::deque<BOOL> answers;
    std::string strStopAtStart;
    bool bStopWhileAsking;
    std::vector<std::string> log;
};

} // namespace

TEST(BuildEngine, SequencingRules)
{
    // The last field says whether the target is selected. The sleep of 30 seconds is far longer
    // than the test needs, so that target ends by being stopped.
    const BUILDTARGET a{"a", "true", true}, aFails{"a", "false", true}, aSleeps{"a", "sleep 30", true};
    const BUILDTARGET b{"b", "true", true}, bOff{"b", "true", false};
    // Step numbers count pre-build, selected targets and post-build, so the first case has 3
    // steps: pre-build, a, post-build. bOff is still reached and counts as not run. The first
    // number at the end counts targets only: pre-build and post-build succeed as well, yet it is
    // 1. The failed count does include those two steps.
    const CASE cases[] = {
        {"unselected targets are passed over",
         {"true", "true", {a, bOff}}, {}, "", false,
         {"run pre-build 1/3", "pre-build: ok", "reach 0", "run a 2/3", "a: ok", "reach 1", "run post-build 3/3",
          "post-build: ok", "end 1/0/0/1"}},
        {"a failure answered Yes goes on",
         {"true", "true", {aFails, b}}, {TRUE}, "", false,
         {"run pre-build 1/4", "pre-build: ok", "reach 0", "run a 2/4", "a: failed 1", "ask a 1", "reach 1",
          "run b 3/4", "b: ok", "run post-build 4/4", "post-build: ok", "end 1/1/0/0 failed"}},
        {"a failure answered No ends before the next target and the post-build step",
         {"true", "true", {aFails, b}}, {FALSE}, "", false,
         {"run pre-build 1/4", "pre-build: ok", "reach 0", "run a 2/4", "a: failed 1", "ask a 1",
          "end 0/1/0/1 failed"}},
        {"a failed pre-build answered No runs no target",
         {"false", "true", {a}}, {FALSE}, "", false,
         {"run pre-build 1/3", "pre-build: failed 1", "ask pre-build 1", "end 0/1/0/1 failed"}},
        {"a step that cannot start fails and asks",
         {"fk-no-such-program", "true", {a}}, {TRUE}, "", false,
         {"run pre-build 1/3", "pre-build: failed -1", "ask pre-build -1", "reach 0", "run a 2/3", "a: ok",
          "run post-build 3/3", "post-build: ok", "end 1/1/0/0 failed"}},
        {"empty pre- and post-build lines are no steps",
         {"", "", {a}}, {}, "", false,
         {"reach 0", "run a 1/1", "a: ok", "end 1/0/0/0"}},
        {"lines of blanks are no steps",
         {" \t ", "  ", {a, bOff}}, {}, "", false,
         {"reach 0", "run a 1/1", "a: ok", "reach 1", "end 1/0/0/1"}},
        {"a line that is only an empty base directory is no step",
         {"%basedir%", " %BaseDir% ", {a}, ""}, {}, "", false,
         {"reach 0", "run a 1/1", "a: ok", "end 1/0/0/0"}},
        {"with no step at all the build still ends",
         {"", "", {bOff}}, {}, "", false,
         {"reach 0", "end 0/0/0/1"}},
        {"a target without a command fails and asks",
         {"", "true", {{"empty", " ", true}, b}}, {TRUE}, "", false,
         {"reach 0", "run empty 1/3", "empty: failed -1", "ask empty -1", "reach 1", "run b 2/3", "b: ok",
          "run post-build 3/3", "post-build: ok", "end 1/1/0/0 failed"}},
        {"a failed post-build asks, with nothing left to run",
         {"true", "sh -c 'exit 3'", {}}, {FALSE}, "", false,
         {"run pre-build 1/2", "pre-build: ok", "run post-build 2/2", "post-build: failed 3", "ask post-build 3",
          "end 0/1/0/0 failed"}},
        {"a stop ends the running target without a question",
         {"true", "true", {aSleeps, b}}, {}, "a", false,
         {"run pre-build 1/4", "pre-build: ok", "reach 0", "run a 2/4", "a: stopped", "end 0/0/1/1 failed stopped"}},
        {"a stop pending when the next step would begin keeps it from starting",
         {"true", "true", {aFails, b}}, {TRUE}, "", true,
         {"run pre-build 1/4", "pre-build: ok", "reach 0", "run a 2/4", "a: failed 1", "ask a 1", "reach 1",
          "b: not run", "end 0/1/0/1 failed stopped"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        DebugCapture debug;
        CTextOutput output;
        CRecorder events;
        CBuildEngine engine(&events, &output);
        events.m_pEngine = &engine;
        events.m_answers = c.answers;
        events.m_strStopAtStart = c.strStopAtStart;
        events.m_bStopWhileAsking = c.bStopWhileAsking;
        const BUILDSUMMARY summary = engine.Run(c.plan);
        EXPECT_EQ(events.m_log, c.log);
        EXPECT_TRUE(events.m_answers.empty()) << "questions left unasked";
        // A request that ended a running child stays until the next build;
        // one that refused a step is used up.
        EXPECT_EQ(engine.m_bStopRequested, !c.strStopAtStart.empty());
        // The summary lists the targets in plan order, unselected and unreached ones too; the size
        // is asserted first because the loop indexes both vectors.
        ASSERT_EQ(summary.targets.size(), c.plan.targets.size());
        for (size_t i = 0; i < summary.targets.size(); ++i)
            EXPECT_EQ(summary.targets[i].strName, c.plan.targets[i].strName);
    }
}

// A stop request left from an earlier build is cleared by the next one; the
// summary keeps each target's result, code and time.
TEST(BuildEngine, NewBuildClearsAnOldStopAndTheSummaryHoldsEachTarget)
{
    DebugCapture debug;
    CTextOutput output;
    CRecorder events;
    CBuildEngine engine(&events, &output);
    events.m_pEngine = &engine;
    // Asked for with no build running. If Run did not clear it, the first step would be refused
    // and bStopped would be set.
    engine.Stop();
    events.m_answers = {TRUE};
    const BUILDSUMMARY summary
        = engine.Run({"true", "true", {{"one", "sh -c 'sleep 0.2'", true}, {"two", "false", true}, {"three", "true", false}}});
    ASSERT_EQ(summary.targets.size(), 3u);
    EXPECT_EQ(summary.targets[0].result, EStepResult::Succeeded);
    // The child sleeps 200 ms; the limit of 150 leaves room for timer differences, and there is no
    // upper limit because a busy machine may be slow.
    EXPECT_GE(summary.targets[0].nMilliseconds, 150);
    EXPECT_EQ(summary.targets[1].result, EStepResult::Failed);
    EXPECT_EQ(summary.targets[1].dwCode, 1u);
    EXPECT_EQ(summary.targets[2].result, EStepResult::NotRun);
    EXPECT_FALSE(summary.targets[2].bSelected);
    EXPECT_GE(summary.nMilliseconds, summary.targets[0].nMilliseconds);
    EXPECT_FALSE(summary.bStopped);
}

#include "exec/BuildReport.h"

// The summary counts every step that failed or was stopped, pre- and
// post-build among them, and says which of them those were.
TEST(BuildEngine, TheSummaryCountsEveryFailedStepAndSaysWhichWerePreOrPostBuild)
{
    const BUILDTARGET a{"a", "true", true}, aFails{"a", "false", true};
    // A bracket appears when pre-build or post-build is among the failed or stopped steps, and the
    // number of targets joins it when targets failed too: three failures read (1 target,
    // pre-build, post-build). With targets alone there is no bracket.
    struct SUMMARYCASE
    {
        const char* pszName;
        BUILDPLAN plan;
        std::deque<BOOL> answers;
        std::string strStopAtStart;
        std::string strSummary; // without its total time
    } cases[] = {
        { "a failed pre-build", { "false", "true", { a } }, { FALSE }, "",
          "Build failed: 0 succeeded, 1 failed (pre-build), 0 stopped, 1 not run" },
        { "a failed post-build", { "true", "false", { a } }, { FALSE }, "",
          "Build failed: 1 succeeded, 1 failed (post-build), 0 stopped, 0 not run" },
        { "pre-build, a target and post-build fail", { "false", "false", { aFails, a } }, { TRUE, TRUE, FALSE }, "",
          "Build failed: 1 succeeded, 3 failed (1 target, pre-build, post-build), 0 stopped, 0 not run" },
        { "a pre-build that cannot start", { "fk-no-such-program", "true", { a } }, { TRUE }, "",
          "Build failed: 1 succeeded, 1 failed (pre-build), 0 stopped, 0 not run" },
        { "a stopped pre-build", { "sleep 30", "true", { a } }, {}, "pre-build",
          "Build stopped: 0 succeeded, 0 failed, 1 stopped (pre-build), 1 not run" },
        { "targets only", { "true", "true", { aFails, { "b", "sleep 30", true } } }, { TRUE }, "b",
          "Build stopped: 0 succeeded, 1 failed, 1 stopped, 0 not run" },
    };
    for (const SUMMARYCASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        DebugCapture debug;
        CTextOutput output;
        // The events are not compared here; the recorder is needed to answer the questions and to
        // stop the build at the named step.
        CRecorder events;
        CBuildEngine engine(&events, &output);
        events.m_pEngine = &engine;
        events.m_answers = c.answers;
        events.m_strStopAtStart = c.strStopAtStart;
        const std::string strText = FormatSummaryText(engine.Run(c.plan));
        // The total time differs from run to run, so the text is cut where it begins. Without that
        // mark, find gives npos and the whole text is compared.
        EXPECT_EQ(strText.substr(0, strText.find("; total")), c.strSummary);
    }
}
