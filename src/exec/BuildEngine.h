#pragma once
// The sequencing of one build, free of widgets: what runs next, what a result
// means, when to ask whether to go on. The window and the headless run both
// drive it and learn what happens through IBuildEvents; neither decides any
// of it itself.
//
// A build runs the pre-build step, every selected target from the top, and the
// post-build step, each as one child through CProcessRunner. A step that
// fails asks the events whether to go on (a cancelled step does not ask and
// ends the build); a stop request that is still pending when a step would
// begin keeps that step from starting, ends the build and is used up. The
// post-build step runs only when the loop went through every target. An
// empty pre- or post-build line is no step (IsNoStep).
//
// For the time of a build a log server (CPipeServer) takes text from the
// steps into the same output.
//
// Everything runs on the user-interface thread; the runner handles events
// while a child runs, so Stop() arrives nested inside Run().
#include "platform/basic_types.h"

#include <QElapsedTimer>

#include <string>
#include <vector>

class CPipeServer;
class CProcessRunner;
class IBuildOutput;

enum class EStepKind { PreBuild, Target, PostBuild };

// What became of a step or a target.
enum class EStepResult { NotRun, Succeeded, Failed, Stopped };

struct BUILDSTEP
{
    EStepKind kind = EStepKind::Target;
    int nItem = -1;          // the target's position in the plan; -1 for pre- and post-build
    std::string strName;     // the target's Component, or "pre-build" / "post-build"
    std::string strCommand;  // as written in the script
    std::string strBaseDir;  // what "%basedir%" in strCommand stands for
    int nNumber = 0;         // 1-based place among the steps the build means to run
    int nCount = 0;          // how many steps the build means to run
    int nTerminalColumns = 0; // above 0: the step writes to a terminal this wide
};

struct BUILDTARGET
{
    std::string strName;
    std::string strCommand;
    bool bSelected = false;
};

// Everything a build needs to know, taken before it starts.
struct BUILDPLAN
{
    std::string strPreBuild;
    std::string strPostBuild;
    std::vector<BUILDTARGET> targets;
    // Put in place of "%basedir%" in each word of every command line once the
    // line is split, so that whatever it holds stays that word's characters.
    std::string strBaseDir = std::string();
    // Above 0: every step writes to a pseudo-terminal this many characters
    // wide instead of a pipe (Terminal=yes).
    int nTerminalColumns = 0;
};

struct TARGETRESULT
{
    std::string strName;
    bool bSelected = false;
    EStepResult result = EStepResult::NotRun;
    DWORD dwCode = 0;        // the step's result code; meaningful once it ran
    qint64 nMilliseconds = 0;
};

struct BUILDSUMMARY
{
    std::vector<TARGETRESULT> targets; // one per target of the plan, in its order
    int nSucceeded = 0;       // targets
    int nFailed = 0;          // targets, pre- and post-build included
    int nStopped = 0;         // targets, pre- and post-build included
    int nNotRun = 0;          // targets not selected, refused by a stop request, or after the build ended
    EStepResult preBuild = EStepResult::NotRun;  // also when the script has no such line
    EStepResult postBuild = EStepResult::NotRun;
    bool bAnyStepFailed = false; // pre- and post-build included; a stopped step counts
    bool bStopped = false;    // a stop request ended the build
    qint64 nMilliseconds = 0; // the whole build, wall time
    // Of that, the time the build waited for answers to its questions, and
    // how many it asked; the session fills them in.
    qint64 nWaitMilliseconds = 0;
    int nQuestions = 0;
};

// The step's command line as the user reads it: the base directory put in
// where the line names it.
std::string ShownCommand(const BUILDSTEP& step);

// TRUE for a pre- or post-build line that is empty or only blanks once the base
// directory is put in: it is no step, counts as a success, starts nothing and
// asks nothing (both lines are optional in a script). A target's empty command
// is not such a line: it fails, as any command that cannot start.
bool IsNoStep(const BUILDSTEP& step);

// What the engine reports. Every call comes on the user-interface thread from
// inside CBuildEngine::Run.
class IBuildEvents
{
public:
    // The loop has come to target nItem, selected or not.
    virtual void OnTargetReached(int nItem) { (void)nItem; }
    // The step's child is about to start; pRunner runs it and lives until
    // OnStepEnded. Not called for a step refused by a stop request.
    virtual void OnStepStarting(const BUILDSTEP& step, CProcessRunner* pRunner) = 0;
    // The step is over: its runner is gone. A refused step ends with NotRun.
    virtual void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) = 0;
    // A step failed (not cancelled): TRUE goes on with the next step.
    virtual BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) = 0;
    // The build is over; nothing more is reported for it.
    virtual void OnBuildEnded(const BUILDSUMMARY& summary) = 0;

protected:
    ~IBuildEvents() = default;
};

class CBuildEngine
{
public:
    // pOutput receives every child's output; neither is owned and both must
    // outlive the engine's builds.
    CBuildEngine(IBuildEvents* pEvents, IBuildOutput* pOutput);
    CBuildEngine(const CBuildEngine&) = delete;
    CBuildEngine& operator=(const CBuildEngine&) = delete;

    // Runs a whole build of the plan and returns its summary (the same that
    // OnBuildEnded received). Clears a stop request left from before.
    BUILDSUMMARY Run(const BUILDPLAN& plan);

    // Runs one step under the rules: TRUE when the build may go on, FALSE
    // when it must end. The outcome is reported through OnStepEnded.
    BOOL RunStep(const BUILDSTEP& step);

    // Asks the build to end: the running child is cancelled, or the next step
    // refuses to start. The child is asked with nSignal and given the grace
    // period (CProcessRunner::Cancel); a second Stop kills it at once.
    void Stop(int nSignal = kStopSignal);

    // What Stop asks a step with unless told otherwise: SIGTERM.
    static const int kStopSignal;

    // The runner of the child now running, or null.
    CProcessRunner* GetRunner() const { return m_pRunner; }

    // Set by Stop(); cleared when a build starts and when a step refuses to
    // start because of it.
    BOOL m_bStopRequested = FALSE;

private:
    void Record(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds);

    IBuildEvents* const m_pEvents;
    IBuildOutput* const m_pOutput;
    CProcessRunner* m_pRunner = nullptr;
    BUILDSUMMARY* m_pSummary = nullptr; // the summary of the build in progress
    CPipeServer* m_pServer = nullptr;   // the log channel of the build in progress
};
