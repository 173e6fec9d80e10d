#include "session/BuildSession.h"

#include "exec/SignalNotifier.h"
#include "platform/debug_output.h"
#include "platform/last_error.h"
#include "platform/log_channel_dir.h"
#include "script/SetupEnvironment.h"

#include <QObject>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// The write-back's reason for a script that is no longer there.
constexpr DWORD kScriptGone = ENOENT;

} // namespace

CBuildSession::CBuildSession(ISessionEvents* pEvents, IBuildOutput* pOutput)
    : m_pEvents(pEvents)
    , m_engine(this, pOutput)
{
}

CBuildSession::~CBuildSession() = default;

void CBuildSession::Prepare()
{
    if (!m_pEndRequests) {
        m_pEndRequests = std::make_unique<CSignalNotifier>();
        QObject::connect(m_pEndRequests.get(), &CSignalNotifier::endRequested,
                         [this](int nExitCode) { OnEndRequest(nExitCode); });
    }
    RemoveStaleLogChannels();
}

void CBuildSession::OnEndRequest(int nExitCode)
{
    if (m_nEndCode == 0)
        m_nEndCode = nExitCode;
    Stop();
    if (m_pEvents)
        m_pEvents->OnEndRequested(m_nEndCode);
}

void CBuildSession::Load()
{
    m_script.Read();
    m_targets.clear();
    m_targets.reserve(m_script.m_Items.size());
    for (const BUILDITEM& item : m_script.m_Items) {
        CSessionTarget target;
        target.strComponent = item.szComponent;
        target.strComments = item.szComments;
        target.strCommand = item.szCommand;
        target.nCheck = CheckStateFromSelect(item.szSelect.c_str());
        m_targets.push_back(std::move(target));
    }
    if (m_pEvents)
        m_pEvents->OnTargetsLoaded();
}

void CBuildSession::PrepareEnvironment()
{
    SetupEnvironment(m_script);
}

int CBuildSession::Tick(int nItem) const
{
    if (nItem < 0 || nItem >= TargetCount())
        return -1;
    return Target(nItem).nCheck;
}

bool CBuildSession::SetTick(int nItem, int nCheck)
{
    if (nItem < 0 || nItem >= TargetCount() || (nCheck != 0 && nCheck != 1))
        return false;
    CSessionTarget& target = m_targets[static_cast<size_t>(nItem)];
    if (target.nCheck == -1)
        return false;
    if (target.nCheck != nCheck) {
        target.nCheck = nCheck;
        target.bChanged = true;
    }
    return true;
}

bool CBuildSession::MakePlan(const std::vector<std::string>& only, BUILDPLAN* pPlan,
                             std::string* pstrUnknown) const
{
    for (const std::string& strName : only) {
        const bool bFound = std::any_of(m_targets.begin(), m_targets.end(),
                                        [&](const CSessionTarget& target) { return target.strComponent == strName; });
        if (!bFound) {
            if (pstrUnknown)
                *pstrUnknown = strName;
            return false;
        }
    }
    BUILDPLAN plan;
    plan.strBaseDir = m_script.m_szBaseDir;
    plan.strPreBuild = m_script.m_szPreCompile;
    plan.strPostBuild = m_script.m_szPostCompile;
    for (const CSessionTarget& target : m_targets) {
        const bool bSelected = only.empty()
            ? target.nCheck == 1
            : std::find(only.begin(), only.end(), target.strComponent) != only.end();
        plan.targets.push_back({target.strComponent, target.strCommand, bSelected});
    }
    *pPlan = std::move(plan);
    return true;
}

BUILDSUMMARY CBuildSession::Build(const BUILDPLAN& plan)
{
    if (m_state != ESessionState::Idle)
        return BUILDSUMMARY();
    for (CSessionTarget& target : m_targets) {
        target.bRunning = false;
        target.result = EStepResult::NotRun;
        target.dwCode = 0;
        target.nMilliseconds = 0;
    }
    m_step = BUILDSTEP();
    m_nWaitMilliseconds = 0;
    m_nQuestions = 0;
    m_summary = BUILDSUMMARY();
    EnterState(ESessionState::Running);
    m_engine.Run(plan);
    return m_summary;
}

void CBuildSession::Stop()
{
    if (m_state == ESessionState::Idle)
        return;
    EnterState(ESessionState::Stopping);
    m_engine.Stop();
}

qint64 CBuildSession::StepElapsed() const
{
    return m_stepTimer.isValid() ? m_stepTimer.elapsed() : 0;
}

void CBuildSession::EnterState(ESessionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_pEvents)
        m_pEvents->OnStateChanged(state);
}

void CBuildSession::OnTargetReached(int nItem)
{
    if (m_pEvents)
        m_pEvents->OnTargetReached(nItem);
}

void CBuildSession::OnStepStarting(const BUILDSTEP& step, CProcessRunner*)
{
    m_step = step;
    m_stepTimer.start();
    if (step.kind == EStepKind::Target && step.nItem >= 0 && step.nItem < TargetCount())
        m_targets[static_cast<size_t>(step.nItem)].bRunning = true;
    if (m_pEvents)
        m_pEvents->OnStepStarting(step);
}

void CBuildSession::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    m_step = step;
    m_stepTimer.invalidate();
    if (step.kind == EStepKind::Target && step.nItem >= 0 && step.nItem < TargetCount()) {
        CSessionTarget& target = m_targets[static_cast<size_t>(step.nItem)];
        target.bRunning = false;
        target.result = result;
        target.dwCode = dwCode;
        target.nMilliseconds = nMilliseconds;
    }
    if (m_pEvents)
        m_pEvents->OnStepEnded(step, result, dwCode, nMilliseconds);
}

BOOL CBuildSession::AskContinue(const BUILDSTEP& step, DWORD dwCode)
{
    switch (m_policy) {
    case EFailurePolicy::KeepGoing: return TRUE;
    case EFailurePolicy::Stop: return FALSE;
    case EFailurePolicy::Ask: break;
    }
    if (!m_pEvents)
        return FALSE;
    EnterState(ESessionState::Asking);
    ++m_nQuestions;
    QElapsedTimer timer;
    timer.start();
    const BOOL bGoOn = m_pEvents->AskContinue(step, dwCode);
    m_nWaitMilliseconds += timer.elapsed();
    // A stop asked for while the question was up stays pending: whatever
    // the answer, the next step refuses to start and the build ends there.
    if (m_state == ESessionState::Asking)
        EnterState(ESessionState::Running);
    return bGoOn;
}

void CBuildSession::OnBuildEnded(const BUILDSUMMARY& summary)
{
    m_summary = summary;
    m_summary.nWaitMilliseconds = m_nWaitMilliseconds;
    m_summary.nQuestions = m_nQuestions;
    m_stepTimer.invalidate();
    EnterState(ESessionState::Idle);
    if (m_pEvents)
        m_pEvents->OnBuildEnded(m_summary);
}

bool CBuildSession::SaveTicks(std::string* pstrReason)
{
    if (pstrReason)
        pstrReason->clear();
    if (m_bTicksSaved)
        return true;
    m_bTicksSaved = true;
    // Each record goes back into the section it was read from, so a gap in
    // the numbering never moves a tick to the wrong item. One file update
    // for all of them.
    std::vector<std::pair<std::string, std::string>> selections;
    selections.reserve(m_targets.size());
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const int nCheck = m_targets[i].nCheck;
        if (nCheck != 0 && nCheck != 1)
            continue; // no box: the user cannot have changed it
        selections.emplace_back(m_script.ItemSection(i), SelectFromCheckState(nCheck));
    }
    if (m_script.WriteSelections(selections))
        return true;
    const DWORD dwError = GetLastErrorCode();
    if (dwError == kScriptGone) {
        // The script may have another name than the default one.
        DebugOutput(("\n" + m_script.m_strPath + " is gone; the selections are not written back.").c_str());
        return true;
    }
    std::string strReason;
    if (!GetErrorText(dwError, strReason))
        strReason = "error " + std::to_string(dwError);
    if (pstrReason)
        *pstrReason = strReason;
    return false;
}
