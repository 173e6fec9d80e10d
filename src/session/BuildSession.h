#pragma once
// The state of a run of the tool below its front ends: the script, one entry
// per target with its tick and its last result, the engine and an explicit
// state of the build. The window and the headless run each show a session;
// neither keeps any of this itself.
//
// A session is made once per run. Prepare() does what a run needs once
// before its first build (end requests caught, channels of crashed runs
// cleared); Load() reads the script; PrepareEnvironment() gives later
// children the script's environment and enters the base directory. Build()
// runs one build of a plan made by MakePlan(); ticks change through SetTick()
// and go back into the script once, through SaveTicks().
//
// Everything runs on the user-interface thread. The runner handles events
// while a child runs, so Stop(), SetTick() and the state queries arrive
// nested inside Build().
#include "exec/BuildEngine.h"
#include "history/BuildHistory.h"
#include "script/BuildScript.h"

#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

class CSignalNotifier;

enum class ESessionState {
    Idle,     // no build
    Running,  // a build runs, between steps or with a child running
    Asking,   // a step failed and the build waits for an answer
    Stopping, // a stop was asked for; the build is ending
};

// What the session does when a step fails (not when it is stopped).
enum class EFailurePolicy {
    Ask,       // asks the front end (ISessionEvents::AskContinue)
    KeepGoing, // goes on with the next step
    Stop,      // ends the build
};

// One target of the script as the session keeps it.
class CSessionTarget
{
public:
    std::string strComponent;
    std::string strComments;
    std::string strCommand;   // as written
    int nCheck = -1;          // the box: 1 ticked, 0 unticked, -1 none
    bool bChanged = false;    // the tick was changed since the script was read
    bool bRunning = false;    // its step runs now
    EStepResult result = EStepResult::NotRun; // of the last build
    DWORD dwCode = 0;
    qint64 nMilliseconds = 0; // of the last build; 0 while running
};

// What the session reports. Every call comes on the user-interface thread.
class ISessionEvents
{
public:
    virtual void OnStateChanged(ESessionState state) { (void)state; }
    // The script was read again: every target may differ.
    virtual void OnTargetsLoaded() {}
    // The loop of the build has come to target nItem, selected or not.
    virtual void OnTargetReached(int nItem) { (void)nItem; }
    // A step's child is about to start (pre- and post-build too).
    virtual void OnStepStarting(const BUILDSTEP& step) { (void)step; }
    // A step is over; for a target, Target(step.nItem) holds the result.
    virtual void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
    {
        (void)step, (void)result, (void)dwCode, (void)nMilliseconds;
    }
    // Under EFailurePolicy::Ask, after a failed step: TRUE goes on.
    virtual BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode)
    {
        (void)step, (void)dwCode;
        return FALSE;
    }
    virtual void OnBuildEnded(const BUILDSUMMARY& summary) { (void)summary; }
    // For the history: the errors and warnings the front end's log counted
    // in the step that just ended (FALSE: it counts none), and a path to the
    // whole log of the build that just ended, once OnBuildEnded is done
    // (empty: no log to keep).
    virtual bool StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings)
    {
        (void)step, (void)pnErrors, (void)pnWarnings;
        return false;
    }
    virtual std::string BuildLogPath() { return std::string(); }
    // A request from outside to end the program (see CSignalNotifier). The
    // session has already asked the build to stop; nExitCode is 128 + the
    // first request's signal number.
    virtual void OnEndRequested(int nExitCode) { (void)nExitCode; }

protected:
    ~ISessionEvents() = default;
};

class CBuildSession : private IBuildEvents
{
public:
    // pOutput receives every child's output; neither is owned and both must
    // outlive the session.
    CBuildSession(ISessionEvents* pEvents, IBuildOutput* pOutput);
    ~CBuildSession();
    CBuildSession(const CBuildSession&) = delete;
    CBuildSession& operator=(const CBuildSession&) = delete;

    // Once per run, before anything else is set up: from here on a request
    // to end (hang-up, interrupt, terminate) stops the build and reaches
    // OnEndRequested, instead of ending the program mid-way; and channels
    // that crashed runs left behind are cleared.
    void Prepare();
    // Once per run: from here on every build is recorded in the history in
    // strDirectory (usually HistoryDirectory()). History()->TakeOpenLines()
    // are the lines to show once (the history is off, or was repaired);
    // fnMessage gets those that come up later, on a thread of the history.
    void OpenHistory(const std::string& strDirectory, CBuildHistory::MessageFn fnMessage);
    // Null until OpenHistory.
    CBuildHistory* History() const { return m_pHistory.get(); }
    // The targets of this script that failed or were stopped in its last
    // recorded build, in the order they ran, each once; a target since
    // removed from the script is left out. FALSE, with the reason, when the
    // history cannot be read. Reads the history in strDirectory (usually
    // HistoryDirectory()) whether or not OpenHistory was called.
    bool FailedInLastBuild(const std::string& strDirectory, std::vector<std::string>* pNames,
                           std::string* pstrError) const;

    // The exit code of the first end request, 0 while none came.
    int EndRequestCode() const { return m_nEndCode; }

    // The script read in place of "Forgekit.ini" in the current directory.
    void SetScriptPath(const std::string& strPath) { m_script.m_strPath = strPath; }
    const std::string& ScriptPath() const { return m_script.m_strPath; }

    // Reads the script and makes one target per record. A missing or
    // incomplete script gives what it holds, possibly nothing. A script
    // whose last write over itself was cut short is first put back as it was
    // (RestoreInterruptedRewrite); RestoreNotice() then says so.
    void Load();
    const std::string& RestoreNotice() const { return m_strRestoreNotice; }
    // The script read again after it changed on disk: the targets are made
    // anew from the file, and each tick the user changed since the start
    // (bChanged) is kept on the target of the same Component (the n-th of a
    // name on the n-th), where that one has a box. Only while idle; FALSE,
    // and nothing is read, while a build runs or when the file holds what it
    // held at the last read.
    bool Reload();
    // The file differs from what the last Load() or Reload() read.
    bool ScriptChangedOnDisk() const;
    // The script's environment for later children; its base directory
    // becomes the current directory. A second call first puts back the
    // variables as the first one found them, so one script's directories
    // never pile up on another's.
    void PrepareEnvironment();

    // Another script, chosen while the tool runs, taken as a start with its
    // path would take it: the ticks of the one open now are written back
    // (SaveTicks; FALSE, with the reason in *pstrReason, when that failed,
    // the new one is opened all the same), the new script's directory
    // becomes the current directory, and the new one is read. Only while
    // idle; the environment follows with PrepareEnvironment().
    bool OpenScript(const std::string& strPath, std::string* pstrReason);

    const CBuildScript& Script() const { return m_script; }
    int TargetCount() const { return static_cast<int>(m_targets.size()); }
    // nItem must be below TargetCount().
    const CSessionTarget& Target(int nItem) const { return m_targets[static_cast<size_t>(nItem)]; }
    // The tick of target nItem; -1 for a row that does not exist.
    int Tick(int nItem) const;
    // Sets the tick of a target that has a box (0 or 1). FALSE, and nothing
    // changes, for a target without a box, one that does not exist, or a
    // state other than 0 and 1.
    bool SetTick(int nItem, int nCheck);

    // The plan of a build: the ticked targets, or, when only is not empty,
    // the targets whose Component is named there (in the script's order,
    // whatever their box). FALSE, with the name in *pstrUnknown, when a name
    // matches no Component.
    bool MakePlan(const std::vector<std::string>& only, BUILDPLAN* pPlan, std::string* pstrUnknown) const;

    // The plan of a build chosen on one target's row: ERowPlan::This builds
    // that target alone, ERowPlan::FromHere that target and the ticked ones
    // below it; the pre- and post-build steps run as in every build. FALSE,
    // and *pPlan is left alone, for a target without a box or one that does
    // not exist.
    enum class ERowPlan { This, FromHere };
    bool MakeRowPlan(int nItem, ERowPlan scope, BUILDPLAN* pPlan) const;

    // Runs a whole build of the plan; returns its summary (the same that
    // OnBuildEnded received). Only while idle: otherwise nothing runs and
    // the summary is empty.
    BUILDSUMMARY Build(const BUILDPLAN& plan);
    // Asks the running build to end: the running child is asked with
    // nSignal and given the grace period, or the next step refuses to
    // start; a second Stop kills the child at once. Idle: nothing.
    void Stop(int nSignal = CBuildEngine::kStopSignal);

    void SetFailurePolicy(EFailurePolicy policy) { m_policy = policy; }
    // A stop request not used up yet: the next step would refuse to start.
    bool StopPending() const { return m_engine.m_bStopRequested != FALSE; }

    ESessionState State() const { return m_state; }
    bool IsBuilding() const { return m_state != ESessionState::Idle; }
    // The runner of the child now running, or null.
    CProcessRunner* Runner() const { return m_engine.GetRunner(); }
    // The step that runs or last ran in this build (its number and count
    // say the build's progress); nNumber is 0 before the first step.
    const BUILDSTEP& CurrentStep() const { return m_step; }
    // How long the running step has run so far; 0 when none runs.
    qint64 StepElapsed() const;

    // The write-back: each tick the user changed (bChanged) goes into the
    // file as it is on disk now, into the section that holds the target of
    // that Component (the n-th of a name into the n-th), in one update of the
    // file. A tick nobody changed is not written, so a Select= changed in an
    // editor stays as written, and a target whose section is gone is not
    // written at all. Done once per session; later calls return TRUE and
    // write nothing. FALSE, with the
    // reason in *pstrReason, when the ticks could not be written; a script
    // that is gone is no failure: it is left gone and a debug line says so.
    bool SaveTicks(std::string* pstrReason);
    bool TicksSaved() const { return m_bTicksSaved; }

private:
    void OnTargetReached(int nItem) override;
    void OnStepStarting(const BUILDSTEP& step, CProcessRunner* pRunner) override;
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;

    void EnterState(ESessionState state);
    void MakeTargets();
    // What the file holds now, as a size and a hash: a script may be tens
    // of megabytes, and only whether it changed matters.
    std::pair<qint64, size_t> ScriptFingerprint() const;
    void OnEndRequest(int nExitCode);

    ISessionEvents* const m_pEvents;
    CBuildEngine m_engine;
    CBuildScript m_script;
    std::string m_strRestoreNotice;
    std::vector<CSessionTarget> m_targets;
    ESessionState m_state = ESessionState::Idle;
    EFailurePolicy m_policy = EFailurePolicy::Ask;
    BUILDSTEP m_step;
    QElapsedTimer m_stepTimer;     // valid while a step's child runs
    qint64 m_nWaitMilliseconds = 0; // this build's time spent asking
    int m_nQuestions = 0;
    BUILDSUMMARY m_summary;
    std::unique_ptr<CSignalNotifier> m_pEndRequests;
    std::unique_ptr<CBuildHistory> m_pHistory;
    int m_nEndCode = 0;
    bool m_bTicksSaved = false;
    std::pair<qint64, size_t> m_readFingerprint{-1, 0}; // of the file as the last read found it
    // The variables PrepareEnvironment sets, as the first call found them
    // (false: not set then); empty before it.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_startEnvironment;
};
