// The session without any widget: the plans it makes from scripts, the
// states and events of real builds (real `sh` children), the write-back of
// its ticks.
#include "session/BuildSession.h"

#include "exec/BuildOutput.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises CBuildSession through its public calls, with no window behind it. The fixture makes a
// temporary directory the working directory, and a test writes Forgekit.ini there before Load
// reads it. From there a test changes ticks, makes a plan, and either builds it or writes the
// ticks back. For builds, CRecorder turns the session's callbacks into a list of short tokens,
// which is compared whole with the expected one; tests that need no callbacks pass null instead.
class CTextOutput : public IBuildOutput
{
public:
    void AppendText(const QString& strText) override { m_strText += strText; }
    QString m_strText;
};

// The switch has no default, so a compiler that checks switches over enums can point out a state
// added later. The "?" is for a value outside the four.
const char* StateName(ESessionState state)
{
    switch (state) {
    case ESessionState::Idle: return "idle";
    case ESessionState::Running: return "running";
    case ESessionState::Asking: return "asking";
    case ESessionState::Stopping: return "stopping";
    }
    return "?";
}

// Writes down every event as a short token, answers questions from a list,
// and does what a case asks at a step's start: stop, or send the process a
// signal, from an event as a user's click or a real signal comes.
class CRecorder : public ISessionEvents
{
public:
    void OnStateChanged(ESessionState state) override { m_log.push_back(StateName(state)); }
    void OnStepStarting(const BUILDSTEP& step) override
    {
        m_log.push_back("run " + step.strName);
        // The state is Running by the time a step is announced, also for the first step after an
        // answered question.
        EXPECT_EQ(m_pSession->State(), ESessionState::Running);
        // The stop comes from the event loop 20 ms later, not from inside this callback, so it
        // meets a step that is already running. An empty name switches this off.
        if (step.strName == m_strStopAtStart)
            QTimer::singleShot(20, [this] { m_pSession->Stop(); });
        // The signal goes to the test process itself. Unless a handler is in place by then,
        // SIGTERM's default action would end the whole test run.
        if (step.strName == m_strSignalAtStart)
            QTimer::singleShot(20, [] { ::kill(::getpid(), SIGTERM); });
    }
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD, qint64) override
    {
        // The result's numeric value is the index, so the names must stay in the order of
        // EStepResult's values.
        static const char* const kNames[] = {"not run", "ok", "failed", "stopped"};
        m_log.push_back(step.strName + ": " + kNames[static_cast<int>(result)]);
        // The row is looked up for target steps alone; pre-build and post-build are checked
        // through the log. The row must already hold its result and no longer be marked as running
        // when this event arrives.
        if (step.kind == EStepKind::Target) {
            EXPECT_EQ(m_pSession->Target(step.nItem).result, result);
            EXPECT_FALSE(m_pSession->Target(step.nItem).bRunning);
        }
    }
    BOOL AskContinue(const BUILDSTEP& step, DWORD) override
    {
        m_log.push_back("ask " + step.strName);
        EXPECT_EQ(m_pSession->State(), ESessionState::Asking);
        // The failed step's runner is gone before the question is put, so Stop has no child to end
        // while the user decides.
        EXPECT_EQ(m_pSession->Runner(), nullptr);
        // The stop arrives before the answer is handed back. A Yes that follows it must not carry
        // the build on, which the last row of the build table checks.
        if (m_bStopWhileAsking)
            m_pSession->Stop();
        // A question that the case did not plan for is a failure. FALSE then ends the build at
        // once instead of running the remaining steps.
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected question";
            return FALSE;
        }
        // Answers are used from the front, one for each question, so a case lists them in the
        // order the failures happen.
        const BOOL bAnswer = m_answers.front();
        m_answers.pop_front();
        return bAnswer;
    }
    void OnBuildEnded(const BUILDSUMMARY& summary) override
    {
        // The session is idle before it reports the end, which is why "idle" stands before "end"
        // in the expected logs.
        EXPECT_EQ(m_pSession->State(), ESessionState::Idle);
        // The four numbers are succeeded, failed, stopped and not run. They count targets and
        // leave out pre-build and post-build: two good targets between two good lines give "end
        // 2/0/0/0 asked 0". A stop in the first of two gives "end 0/0/1/1 stopped asked 0".
        m_log.push_back("end " + std::to_string(summary.nSucceeded) + "/" + std::to_string(summary.nFailed) + "/"
                        + std::to_string(summary.nStopped) + "/" + std::to_string(summary.nNotRun)
                        + (summary.bStopped ? " stopped" : "") + " asked " + std::to_string(summary.nQuestions));
    }
    void OnEndRequested(int nExitCode) override { m_log.push_back("end requested " + std::to_string(nExitCode)); }

    // Set this before a build starts: the callbacks use it without a null check.
    CBuildSession* m_pSession = nullptr;
    std::vector<std::string> m_log;
    std::deque<BOOL> m_answers;
    std::string m_strStopAtStart;
    std::string m_strSignalAtStart;
    bool m_bStopWhileAsking = false;
};

class BuildSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strOldCwd = QDir::currentPath();
        // The sessions in these tests are given no script path, so they find Forgekit.ini through
        // the working directory.
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // This runs before m_dir is destroyed, so the process is out of the directory when it is
    // removed.
    void TearDown() override { QDir::setCurrent(m_strOldCwd); }

    std::string ScriptPath() const { return (m_dir.path() + "/Forgekit.ini").toStdString(); }

    QTemporaryDir m_dir;
    QString m_strOldCwd;
};

// A plan lists its unselected targets too, with bSelected false. The names returned here keep the
// plan's order and leave those out.
std::vector<std::string> Selected(const BUILDPLAN& plan)
{
    std::vector<std::string> names;
    for (const BUILDTARGET& target : plan.targets)
        if (target.bSelected)
            names.push_back(target.strName);
    return names;
}

} // namespace

TEST_F(BuildSessionTest, PlansFromTicksAndFromNames)
{
    const std::string strItems = "[Item1]\nComponent=a\nCommand=echo a\nSelect=yes\n"
                                 "[Item2]\nComponent=b\nCommand=echo b\nSelect=no\n"
                                 "[Item3]\nComponent=c\nCommand=echo c\nSelect=maybe\n"
                                 "[Item5]\nComponent=e\nCommand=echo e\nSelect=YES\n";
    // In the first row the items run to 5 but [Item4] is missing, which gives four targets. Of
    // these a is "yes" and e is "YES", both ticked whatever the case of the letters; b is "no",
    // and c's "maybe" gives it no box. So {a, e} is selected.
    struct CASE
    {
        const char* pszName;
        std::string strScript;
        // An empty list means the plan goes by the ticks. Names given here replace the ticks
        // altogether: {e, c, b} picks three rows that include an unticked and a boxless one, and
        // leaves out a, which is ticked.
        std::vector<std::string> only;
        bool bPlanned;
        std::vector<std::string> selected;
        std::string strPre, strPost;
        size_t nTargets;
    } cases[] = {
        {"ticks, a gap in the sections, a row without a box",
         "[Common]\nItems=5\nPreCompile=echo pre\nPostCompile=echo post\n" + strItems, {}, true, {"a", "e"},
         "echo pre", "echo post", 4},
        {"--only names pick boxless and unticked rows too, in the script's order",
         "[Common]\nItems=5\n" + strItems, {"e", "c", "b"}, true, {"b", "c", "e"}, "", "", 4},
        {"an unknown name", "[Common]\nItems=5\n" + strItems, {"a", "zz"}, false, {}, "", "", 0},
        {"blank pre- and post-build lines are kept as written",
         "[Common]\nItems=1\nPreCompile=  \nPostCompile=\n[Item1]\nComponent=a\nCommand=x\nSelect=yes\n", {}, true,
         {"a"}, "", "", 1},
        {"no [Common] section at all", strItems, {}, true, {}, "", "", 0},
        {"no script", "", {}, true, {}, "", "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // All cases share one path, so the file of the case before has to go first; otherwise the
        // "no script" case would read it.
        QFile::remove(QString::fromStdString(ScriptPath()));
        if (!c.strScript.empty()) {
            ASSERT_TRUE(WriteTextFile(ScriptPath(), c.strScript));
        }
        // Loading and planning work with neither events nor output attached.
        CBuildSession session(nullptr, nullptr);
        session.Load();
        BUILDPLAN plan;
        std::string strUnknown;
        ASSERT_EQ(session.MakePlan(c.only, &plan, &strUnknown), c.bPlanned);
        if (!c.bPlanned) {
            // The name is fixed here, so another refused case would have to use "zz" as well or
            // bring its own field.
            EXPECT_EQ(strUnknown, "zz");
            continue;
        }
        // This counts all targets in the plan, selected or not. Without [Common] there is no
        // Items= to go by, and the count is 0 although the sections are there.
        EXPECT_EQ(plan.targets.size(), c.nTargets);
        EXPECT_EQ(Selected(plan), c.selected);
        // An expected empty line passes both as "" and as nothing but spaces, because the search
        // gives npos for either. An expected command must begin at position 0, with no space in
        // front.
        EXPECT_EQ(plan.strPreBuild.find_first_not_of(' '), c.strPre.empty() ? std::string::npos : 0u);
        if (!c.strPre.empty()) {
            EXPECT_EQ(plan.strPreBuild, c.strPre);
        }
        EXPECT_EQ(plan.strPostBuild, c.strPost);
    }
}

TEST_F(BuildSessionTest, TicksChangeOnlyWhereThereIsABoxAndThePlanFollowsThem)
{
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=3\n"
                                            "[Item1]\nComponent=a\nSelect=yes\n"
                                            "[Item2]\nComponent=b\nSelect=no\n"
                                            "[Item3]\nComponent=c\nSelect=\n"));
    CBuildSession session(nullptr, nullptr);
    session.Load();
    // Rows count from 0 and sections from 1, so row 2 is [Item3], the one with the empty Select=.
    ASSERT_EQ(session.TargetCount(), 3);
    EXPECT_TRUE(session.SetTick(0, 0));
    EXPECT_TRUE(session.SetTick(1, 1));
    EXPECT_FALSE(session.SetTick(2, 1)) << "a row without a box";
    EXPECT_FALSE(session.SetTick(3, 1)) << "no such row";
    EXPECT_FALSE(session.SetTick(0, 2)) << "not a tick";
    EXPECT_EQ(session.Tick(0), 0);
    EXPECT_EQ(session.Tick(1), 1);
    // -1 stands both for a row without a box and for a row that does not exist.
    EXPECT_EQ(session.Tick(2), -1);
    EXPECT_EQ(session.Tick(7), -1);
    BUILDPLAN plan;
    ASSERT_TRUE(session.MakePlan({}, &plan, nullptr));
    // The plan takes the ticks held by the session, not those in the file, where a is still "yes"
    // and b still "no".
    EXPECT_EQ(Selected(plan), (std::vector<std::string>{"b"}));
}

// Each build of real children, with the states and events in their order.
TEST_F(BuildSessionTest, StatesAndEventsOfABuild)
{
    // The log holds the events in full, so a case also fails on an extra event or on two in the
    // wrong order. The number of answers doubles as the number of questions expected.
    struct CASE
    {
        const char* pszName;
        std::vector<std::pair<std::string, std::string>> targets; // Component, command
        std::deque<BOOL> answers;
        EFailurePolicy policy;
        std::string strStopAtStart;
        std::string strSignalAtStart;
        bool bStopWhileAsking;
        std::vector<std::string> log;
    } cases[] = {
        {"every step succeeds", {{"a", "true"}, {"b", "true"}}, {}, EFailurePolicy::Ask, "", "", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: ok", "run b", "b: ok", "run post-build",
          "post-build: ok", "idle", "end 2/0/0/0 asked 0"}},
        {"a failure answered Yes goes on", {{"a", "false"}, {"b", "true"}}, {TRUE}, EFailurePolicy::Ask, "", "",
         false,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: failed", "asking", "ask a", "running", "run b",
          "b: ok", "run post-build", "post-build: ok", "idle", "end 1/1/0/0 asked 1"}},
        {"a failure answered No ends the build", {{"a", "false"}, {"b", "true"}}, {FALSE}, EFailurePolicy::Ask, "",
         "", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: failed", "asking", "ask a", "running", "idle",
          "end 0/1/0/1 asked 1"}},
        {"keep going asks nobody", {{"a", "false"}, {"b", "true"}}, {}, EFailurePolicy::KeepGoing, "", "", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: failed", "run b", "b: ok", "run post-build",
          "post-build: ok", "idle", "end 1/1/0/0 asked 0"}},
        {"stop on failure asks nobody", {{"a", "false"}, {"b", "true"}}, {}, EFailurePolicy::Stop, "", "", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: failed", "idle", "end 0/1/0/1 asked 0"}},
        {"Stop during a step", {{"a", "sleep 30"}, {"b", "true"}}, {}, EFailurePolicy::Ask, "a", "", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "stopping", "a: stopped", "idle",
          "end 0/0/1/1 stopped asked 0"}},
        {"a signal during a step", {{"a", "sleep 30"}, {"b", "true"}}, {}, EFailurePolicy::Ask, "", "a", false,
         {"running", "run pre-build", "pre-build: ok", "run a", "stopping", "end requested 143", "a: stopped", "idle",
          "end 0/0/1/1 stopped asked 0"}},
        {"Stop while the question is up, then Yes", {{"a", "false"}, {"b", "true"}}, {TRUE}, EFailurePolicy::Ask, "",
         "", true,
         {"running", "run pre-build", "pre-build: ok", "run a", "a: failed", "asking", "ask a", "stopping",
          "b: not run", "idle", "end 0/1/0/1 stopped asked 1"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strScript = "[Common]\nItems=" + std::to_string(c.targets.size()) + "\nPreCompile=true\nPostCompile=true\n";
        // Section numbers start at 1 while the vector starts at 0, hence i + 1. Every target is
        // ticked, so the plan made without names takes them all.
        for (size_t i = 0; i < c.targets.size(); ++i)
            strScript += "[Item" + std::to_string(i + 1) + "]\nComponent=" + c.targets[i].first + "\nCommand="
                + c.targets[i].second + "\nSelect=yes\n";
        ASSERT_TRUE(WriteTextFile(ScriptPath(), strScript));
        CTextOutput output;
        CRecorder recorder;
        // The recorder and the output are declared before the session, which holds on to their
        // addresses, so they are destroyed after it.
        CBuildSession session(&recorder, &output);
        recorder.m_pSession = &session;
        recorder.m_answers = c.answers;
        recorder.m_strStopAtStart = c.strStopAtStart;
        recorder.m_strSignalAtStart = c.strSignalAtStart;
        recorder.m_bStopWhileAsking = c.bStopWhileAsking;
        session.Prepare();
        session.Load();
        session.SetFailurePolicy(c.policy);
        BUILDPLAN plan;
        ASSERT_TRUE(session.MakePlan({}, &plan, nullptr));
        EXPECT_EQ(session.State(), ESessionState::Idle);
        const BUILDSUMMARY summary = session.Build(plan);
        EXPECT_EQ(recorder.m_log, c.log);
        EXPECT_EQ(session.State(), ESessionState::Idle);
        // No runner is left behind, whether the last step ended by itself, was stopped or was not
        // started.
        EXPECT_EQ(session.Runner(), nullptr);
        // A plain Stop leaves the code at 0; only the signal case sets it. SIGTERM is 15, so it
        // becomes 143, the same number as in that case's "end requested 143".
        EXPECT_EQ(session.EndRequestCode(), c.strSignalAtStart.empty() ? 0 : 128 + SIGTERM);
        // This catches an answer that was left over, which the recorder itself would not notice.
        EXPECT_EQ(summary.nQuestions, static_cast<int>(c.answers.size()));
        // A second Build from inside the first is refused, so is one from
        // here only while a build runs: the session is idle again.
        EXPECT_EQ(session.Build(BUILDPLAN()).targets.size(), 0u);
    }
}

TEST_F(BuildSessionTest, TheTimeSpentAskingIsCountedApartFromTheSteps)
{
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=1\n[Item1]\nComponent=a\nCommand=false\nSelect=yes\n"));
    // Overrides the question alone, so the other callbacks fall back on what ISessionEvents does
    // by itself.
    struct CSlowAnswer : public ISessionEvents
    {
        BOOL AskContinue(const BUILDSTEP&, DWORD) override
        {
            ::usleep(300 * 1000);
            return TRUE;
        }
    } events;
    CBuildSession session(&events, nullptr);
    session.Load();
    BUILDPLAN plan;
    ASSERT_TRUE(session.MakePlan({}, &plan, nullptr));
    const BUILDSUMMARY summary = session.Build(plan);
    EXPECT_EQ(summary.nQuestions, 1);
    // The handler sleeps for 300 ms and the measured wait encloses it, so it cannot come out
    // shorter. No upper bound is set, since a busy machine may take longer.
    EXPECT_GE(summary.nWaitMilliseconds, 300);
    EXPECT_GE(summary.nMilliseconds, summary.nWaitMilliseconds) << "the total is wall time, the waiting in it";
}

TEST_F(BuildSessionTest, TheWriteBackTakesTheSessionsTicksOnce)
{
    const std::string strScript = "[Common]\r\nItems=5\r\n"
                                  "[Item1]\r\nComponent=a\r\nSelect=yes\r\n"
                                  "[Item2]\r\nComponent=b\r\nSelect=no\r\n"
                                  "[Item4]\r\nComponent=d\r\nSelect=later\r\n"
                                  "[Item5]\r\nComponent=e\r\nSelect=No\r\n";
    ASSERT_TRUE(WriteTextFile(ScriptPath(), strScript));
    CBuildSession session(nullptr, nullptr);
    session.Load();
    // Items=5 with no [Item3] gives four rows. Row 2 is then [Item4] and row 3 is [Item5], so a
    // row's number does not lead straight to its section.
    ASSERT_EQ(session.TargetCount(), 4);
    ASSERT_TRUE(session.SetTick(0, 0));
    ASSERT_TRUE(session.SetTick(3, 1));
    // The starting text shows that a successful save clears the reason rather than leaving it
    // alone.
    std::string strReason = "unchanged";
    EXPECT_TRUE(session.SaveTicks(&strReason));
    EXPECT_EQ(strReason, "");
    // Into the sections the rows came from; the boxless row keeps its value,
    // the line endings stay.
    EXPECT_EQ(ReadTextFile(ScriptPath()), "[Common]\r\nItems=5\r\n"
                                          "[Item1]\r\nComponent=a\r\nSelect=no\r\n"
                                          "[Item2]\r\nComponent=b\r\nSelect=no\r\n"
                                          "[Item4]\r\nComponent=d\r\nSelect=later\r\n"
                                          "[Item5]\r\nComponent=e\r\nSelect=yes\r\n");
    EXPECT_TRUE(session.TicksSaved());

    // Once: a later change is not written.
    ASSERT_TRUE(WriteTextFile(ScriptPath(), strScript));
    // The original script has been put back by now, so a second write would show up as a changed
    // [Item2].
    ASSERT_TRUE(session.SetTick(1, 1));
    // A repeated save still reports success, though it writes nothing.
    EXPECT_TRUE(session.SaveTicks(&strReason));
    EXPECT_EQ(ReadTextFile(ScriptPath()), strScript);
}

TEST_F(BuildSessionTest, AScriptThatIsGoneIsNotMadeAgain)
{
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=1\n[Item1]\nComponent=a\nSelect=yes\n"));
    CBuildSession session(nullptr, nullptr);
    session.Load();
    // A changed tick gives the save something to write; without one, a file that stays away would
    // prove little.
    ASSERT_TRUE(session.SetTick(0, 0));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(ScriptPath())));
    std::string strReason;
    // A missing script counts as success with no reason given, so a caller has nothing to report.
    EXPECT_TRUE(session.SaveTicks(&strReason));
    EXPECT_EQ(strReason, "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ScriptPath())));
}

TEST_F(BuildSessionTest, PlansChosenOnARow)
{
    // Two targets share a Component: a row's plan goes by the row.
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=6\nPreCompile=echo pre\nPostCompile=echo post\n"
                                            "[Item1]\nComponent=a\nSelect=yes\n"
                                            "[Item2]\nComponent=b\nSelect=no\n"
                                            "[Item3]\nComponent=c\nSelect=yes\n"
                                            "[Item4]\nComponent=d\nSelect=later\n"
                                            "[Item5]\nComponent=a\nSelect=yes\n"
                                            "[Item6]\nComponent=f\nSelect=no\n"));
    CBuildSession session(nullptr, nullptr);
    session.Load();
    ASSERT_EQ(session.TargetCount(), 6);
    using ERowPlan = CBuildSession::ERowPlan;
    // This takes the row itself whatever its tick. FromHere takes the row whatever its tick, plus
    // the ticked rows after it: from row 1 that is b, though unticked, then c and the second a,
    // while d has no box and f is not ticked. A row without a box or outside 0 to 5 is refused in
    // both scopes.
    struct CASE
    {
        int nItem;
        ERowPlan scope;
        bool bPlanned;
        std::vector<bool> selected;
    } cases[] = {
        {1, ERowPlan::This, true, {false, true, false, false, false, false}},     // an unticked row
        {0, ERowPlan::This, true, {true, false, false, false, false, false}},     // not the other "a"
        {1, ERowPlan::FromHere, true, {false, true, true, false, true, false}},   // the ticked ones below
        {4, ERowPlan::FromHere, true, {false, false, false, false, true, false}}, // the last ticked one
        {5, ERowPlan::FromHere, true, {false, false, false, false, false, true}},
        {3, ERowPlan::This, false, {}}, // no box
        {3, ERowPlan::FromHere, false, {}},
        {6, ERowPlan::This, false, {}},
        {-1, ERowPlan::FromHere, false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.nItem) + (c.scope == ERowPlan::This ? " this" : " from here"));
        BUILDPLAN plan;
        // A marker that shows a refused call leaves the caller's plan as it was.
        plan.strPreBuild = "untouched";
        ASSERT_EQ(session.MakeRowPlan(c.nItem, c.scope, &plan), c.bPlanned);
        if (!c.bPlanned) {
            EXPECT_EQ(plan.strPreBuild, "untouched");
            continue;
        }
        EXPECT_EQ(plan.strPreBuild, "echo pre");
        EXPECT_EQ(plan.strPostBuild, "echo post");
        ASSERT_EQ(plan.targets.size(), 6u);
        std::vector<bool> selected;
        // Compared by position, because a list of names could not tell which of the two targets
        // called "a" was chosen.
        for (const BUILDTARGET& target : plan.targets)
            selected.push_back(target.bSelected);
        EXPECT_EQ(selected, c.selected);
    }
    // The ticks themselves are left as they are.
    EXPECT_EQ(session.Tick(1), 0);
    EXPECT_FALSE(session.Target(1).bChanged);
}

TEST_F(BuildSessionTest, AScriptEditedOnDiskIsReadAgainKeepingTheTicksChangedHere)
{
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=4\n"
                                            "[Item1]\nComponent=a\nComments=old\nSelect=yes\n"
                                            "[Item2]\nComponent=b\nSelect=no\n"
                                            "[Item3]\nComponent=c\nSelect=yes\n"
                                            "[Item4]\nComponent=b\nSelect=no\n"));
    // No build runs here, so the log is left unread.
    CRecorder recorder;
    CBuildSession session(&recorder, nullptr);
    recorder.m_pSession = &session;
    session.Load();
    EXPECT_FALSE(session.ScriptChangedOnDisk());
    // False means nothing was read again, which is not an error.
    EXPECT_FALSE(session.Reload()) << "nothing changed";
    // Rows 1 and 3 are both called b, so the name alone cannot say which one was changed. After
    // the edit the change has to land on the second b, which is then row 4.
    ASSERT_TRUE(session.SetTick(3, 1)); // the second b
    ASSERT_TRUE(session.SetTick(2, 0)); // c, whose box the editor takes away
    // The editor: a new target in front, a comment changed, a's tick changed
    // in the file, c without a box.
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=5\n"
                                            "[Item1]\nComponent=new\nSelect=yes\n"
                                            "[Item2]\nComponent=a\nComments=new comment\nSelect=no\n"
                                            "[Item3]\nComponent=b\nSelect=no\n"
                                            "[Item4]\nComponent=c\nSelect=\n"
                                            "[Item5]\nComponent=b\nSelect=no\n"));
    EXPECT_TRUE(session.ScriptChangedOnDisk());
    ASSERT_TRUE(session.Reload());
    ASSERT_EQ(session.TargetCount(), 5);
    // The new row takes the file's tick. The row for a was not changed here, so it takes the
    // editor's "no". The first b stays off, c loses both its box and the change made to it, and
    // the second b keeps its 1 along with the mark that it was changed.
    const struct
    {
        const char* pszComponent;
        const char* pszComments;
        int nCheck;
        bool bChanged;
    } expected[] = {
        {"new", "", 1, false}, {"a", "new comment", 0, false}, {"b", "", 0, false}, {"c", "", -1, false},
        {"b", "", 1, true},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(session.Target(i).strComponent, expected[i].pszComponent);
        EXPECT_EQ(session.Target(i).strComments, expected[i].pszComments);
        EXPECT_EQ(session.Target(i).nCheck, expected[i].nCheck);
        EXPECT_EQ(session.Target(i).bChanged, expected[i].bChanged);
    }
    // A reload also brings the disk check up to date, so the same edit is not read twice.
    EXPECT_FALSE(session.Reload()) << "read already";

    // At exit only the window's tick is written: the editor's a=no stays.
    std::string strReason;
    // Row 4 is the one row still marked as changed, so [Item5] is the one section that differs
    // afterwards.
    ASSERT_TRUE(session.SaveTicks(&strReason));
    EXPECT_EQ(ReadTextFile(ScriptPath()), "[Common]\nItems=5\n"
                                          "[Item1]\nComponent=new\nSelect=yes\n"
                                          "[Item2]\nComponent=a\nComments=new comment\nSelect=no\n"
                                          "[Item3]\nComponent=b\nSelect=no\n"
                                          "[Item4]\nComponent=c\nSelect=\n"
                                          "[Item5]\nComponent=b\nSelect=yes\n");
}

TEST_F(BuildSessionTest, TheWriteBackGoesIntoTheFileAsItIsOnDiskThen)
{
    // Edited after the read and never read again: a Select= changed in the
    // editor stays, a removed section is not made again, a moved target is
    // found in its new section, nothing unchanged is written.
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=3\n"
                                            "[Item1]\nComponent=a\nSelect=yes\n"
                                            "[Item2]\nComponent=b\nSelect=no\n"
                                            "[Item3]\nComponent=c\nSelect=no\n"));
    // This session is not reloaded after the edit, so its rows still describe the old file when it
    // saves.
    CBuildSession session(nullptr, nullptr);
    session.Load();
    ASSERT_TRUE(session.SetTick(1, 1)); // b: its section is removed in the editor
    ASSERT_TRUE(session.SetTick(2, 1)); // c: moved to [Item2]
    const std::string strEdited = "[Common]\nItems=3\n"
                                  "[Item1]\nComponent=a\nSelect=no\n"
                                  "[Item2]\nComponent=c\nSelect=no\n";
    ASSERT_TRUE(WriteTextFile(ScriptPath(), strEdited));
    std::string strReason;
    // Success is reported although b's tick has nowhere to go.
    ASSERT_TRUE(session.SaveTicks(&strReason));
    // The session read a as "yes" but did not change it, so the editor's "no" stays. The tick for
    // c was made on the third row and lands in [Item2], where c is now. Items=3 is left alone and
    // no section for b comes back.
    EXPECT_EQ(ReadTextFile(ScriptPath()), "[Common]\nItems=3\n"
                                          "[Item1]\nComponent=a\nSelect=no\n"
                                          "[Item2]\nComponent=c\nSelect=yes\n");

    // No tick changed: the file is not touched at all.
    ASSERT_TRUE(WriteTextFile(ScriptPath(), "[Common]\nItems=1\n[Item1]\nComponent=a\nSelect=YES please\n"));
    // Two sessions read the same file: this one has its tick changed, the other does not.
    CBuildSession untouched(nullptr, nullptr);
    untouched.Load();
    ASSERT_TRUE(untouched.SetTick(0, 0));
    // The tick ends where it began but still counts as changed, so the save will write this row.
    ASSERT_TRUE(untouched.SetTick(0, 1)); // back as it was, but changed by the user
    const std::string strBefore = ReadTextFile(ScriptPath());
    CBuildSession idle(nullptr, nullptr);
    idle.Load();
    // The session without changes has to save first. Once the other one has written, the text
    // would differ from strBefore whatever this one did.
    ASSERT_TRUE(idle.SaveTicks(&strReason));
    EXPECT_EQ(ReadTextFile(ScriptPath()), strBefore);
    ASSERT_TRUE(untouched.SaveTicks(&strReason));
    // Writing the tick replaces the whole value, so "YES please" becomes a plain "yes". This is
    // how the test can tell a write from no write when the tick itself is the same.
    EXPECT_EQ(ReadTextFile(ScriptPath()), "[Common]\nItems=1\n[Item1]\nComponent=a\nSelect=yes\n");
}
