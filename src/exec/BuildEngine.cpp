#include "exec/BuildEngine.h"

#include "exec/BuildOutput.h"
#include "exec/PipeServer.h"
#include "exec/ProcessRunner.h"
#include "platform/debug_output.h"
#include "script/BuildScript.h"

#include <csignal>
#include <cstdio>

namespace {

const char kPreBuildName[] = "pre-build";
const char kPostBuildName[] = "post-build";

EStepResult ResultOf(DWORD dwCode)
{
    if (dwCode == 0)
        return EStepResult::Succeeded;
    return dwCode == EXIT_CODE_CANCELLED ? EStepResult::Stopped : EStepResult::Failed;
}

bool IsBlankText(const std::string& str)
{
    return str.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

} // namespace

std::string ShownCommand(const BUILDSTEP& step)
{
    std::string strShown = step.strCommand;
    CBuildScript::ExpandBaseDir(strShown, step.strBaseDir.c_str());
    return strShown;
}

bool IsNoStep(const BUILDSTEP& step)
{
    return step.kind != EStepKind::Target && IsBlankText(ShownCommand(step));
}

CBuildEngine::CBuildEngine(IBuildEvents* pEvents, IBuildOutput* pOutput)
    : m_pEvents(pEvents)
    , m_pOutput(pOutput)
{
}

BUILDSUMMARY CBuildEngine::Run(const BUILDPLAN& plan)
{
    QElapsedTimer timer;
    timer.start();
    m_bStopRequested = FALSE;

    BUILDSUMMARY summary;
    for (const BUILDTARGET& target : plan.targets)
        summary.targets.push_back({target.strName, target.bSelected, EStepResult::NotRun, 0, 0});
    m_pSummary = &summary;

    // Lives exactly as long as this build; its destructor ends every worker
    // without waiting for them. The steps learn the path it opened.
    CPipeServer server(m_pOutput);
    server.Open();
    PublishLogChannel(server);
    if (server.GetPath().empty()) {
        // Else a step's forgekit-log would fail with nothing to explain it.
        m_pOutput->AppendText(QStringLiteral("No log channel for this build, forgekit-log cannot reach it: %1\r\n")
                                  .arg(QString::fromStdString(server.GetError())));
    }
    server.StartListener();
    m_pServer = &server;

    auto MakeStep = [&](EStepKind kind, int nItem, const std::string& strName, const std::string& strCommand) {
        BUILDSTEP step;
        step.kind = kind;
        step.nItem = nItem;
        step.strName = strName;
        step.strCommand = strCommand;
        step.strBaseDir = plan.strBaseDir;
        step.nTerminalColumns = plan.nTerminalColumns;
        return step;
    };
    BUILDSTEP preBuild = MakeStep(EStepKind::PreBuild, -1, kPreBuildName, plan.strPreBuild);
    BUILDSTEP postBuild = MakeStep(EStepKind::PostBuild, -1, kPostBuildName, plan.strPostBuild);
    int nCount = (IsNoStep(preBuild) ? 0 : 1) + (IsNoStep(postBuild) ? 0 : 1);
    for (const BUILDTARGET& target : plan.targets)
        nCount += target.bSelected ? 1 : 0;
    int nNumber = 0;
    auto Numbered = [&](BUILDSTEP step) {
        if (!IsNoStep(step))
            step.nNumber = ++nNumber;
        step.nCount = nCount;
        return step;
    };

    if (!RunStep(Numbered(preBuild))) {
        DebugOutput("\nRunScript Failed: Pre-Build.");
    } else {
        bool bAllTargets = true;
        for (size_t i = 0; i < plan.targets.size(); ++i) {
            const int nItem = static_cast<int>(i);
            m_pEvents->OnTargetReached(nItem);
            const BUILDTARGET& target = plan.targets[i];
            if (!target.bSelected)
                continue;
            if (!RunStep(Numbered(MakeStep(EStepKind::Target, nItem, target.strName, target.strCommand)))) {
                DebugOutput("\nRunScript Failed.");
                bAllTargets = false;
                break;
            }
        }
        if (bAllTargets && !RunStep(Numbered(postBuild)))
            DebugOutput("\nRunScript Failed: Post-Build.");
    }

    // What the last step sent through the channel before it ended may still
    // be on its way; it belongs to this build's output, before its summary.
    // A stopped build takes nothing more from the channel: a sender that
    // escaped the stop may go on for ever, and nothing may wait for it.
    if (!summary.bStopped)
        server.Flush();

    m_pServer = nullptr;
    m_pSummary = nullptr;
    for (const TARGETRESULT& target : summary.targets) {
        switch (target.result) {
        case EStepResult::Succeeded: ++summary.nSucceeded; break;
        case EStepResult::Failed: ++summary.nFailed; break;
        case EStepResult::Stopped: ++summary.nStopped; break;
        case EStepResult::NotRun: ++summary.nNotRun; break;
        }
    }
    for (EStepResult result : { summary.preBuild, summary.postBuild }) {
        summary.nFailed += result == EStepResult::Failed ? 1 : 0;
        summary.nStopped += result == EStepResult::Stopped ? 1 : 0;
    }
    summary.nMilliseconds = timer.elapsed();
    m_pEvents->OnBuildEnded(summary);
    return summary;
}

BOOL CBuildEngine::RunStep(const BUILDSTEP& step)
{
    if (IsNoStep(step))
        return TRUE;
    if (m_bStopRequested) {
        m_bStopRequested = FALSE;
        if (m_pSummary)
            m_pSummary->bStopped = true;
        Record(step, EStepResult::NotRun, 0, 0);
        return FALSE;
    }

    QElapsedTimer timer;
    timer.start();
    m_pRunner = new CProcessRunner(step.strCommand.c_str(), m_pOutput, nullptr);
    m_pRunner->m_pszBaseDir = step.strBaseDir.c_str();
    m_pRunner->m_nTerminalColumns = step.nTerminalColumns;
    m_pEvents->OnStepStarting(step, m_pRunner);
    // A ticked target with nothing to run is the script's mistake: it fails as
    // a command that cannot start, and the output says which target it was.
    if (step.kind == EStepKind::Target && m_pOutput && IsBlankText(ShownCommand(step)))
        m_pOutput->AppendText(
            QStringLiteral("Target \"%1\" has no command.\r\n").arg(QString::fromStdString(step.strName)));
    const DWORD dwCode = m_pRunner->Run();
    delete m_pRunner;
    m_pRunner = nullptr;
    const qint64 nMilliseconds = timer.elapsed();

    const EStepResult result = ResultOf(dwCode);
    // What the step sent through the channel before it ended is its own
    // output: it goes in before the step's result and the next header. A
    // stopped step's senders may go on for ever; nothing waits for them.
    if (m_pServer && result != EStepResult::Stopped)
        m_pServer->Flush();
    Record(step, result, dwCode, nMilliseconds);
    if (result == EStepResult::Succeeded)
        return TRUE;

    char szText[64];
    std::snprintf(szText, sizeof szText, "\nCompiling error: 0x%08X.", static_cast<unsigned>(dwCode));
    DebugOutput(szText);
    if (result == EStepResult::Stopped) {
        if (m_pSummary)
            m_pSummary->bStopped = true;
        return FALSE;
    }
    return m_pEvents->AskContinue(step, dwCode);
}

void CBuildEngine::Record(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    if (m_pSummary) {
        if (result == EStepResult::Failed || result == EStepResult::Stopped)
            m_pSummary->bAnyStepFailed = true;
        if (step.kind == EStepKind::Target && step.nItem >= 0
            && static_cast<size_t>(step.nItem) < m_pSummary->targets.size()) {
            TARGETRESULT& target = m_pSummary->targets[static_cast<size_t>(step.nItem)];
            target.result = result;
            target.dwCode = dwCode;
            target.nMilliseconds = nMilliseconds;
        } else if (step.kind == EStepKind::PreBuild) {
            m_pSummary->preBuild = result;
        } else if (step.kind == EStepKind::PostBuild) {
            m_pSummary->postBuild = result;
        }
    }
    m_pEvents->OnStepEnded(step, result, dwCode, nMilliseconds);
}

const int CBuildEngine::kStopSignal = SIGTERM;

void CBuildEngine::Stop(int nSignal)
{
    m_bStopRequested = TRUE;
    if (m_pRunner)
        m_pRunner->CancelWith(nSignal);
}
