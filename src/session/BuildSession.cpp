/*
 * Holds the targets of one build script, their ticks and their results, and runs builds of them.
 * Load and Reload fill m_targets from m_script, MakePlan or MakeRowPlan turns the ticks into a
 * plan, and Build hands that plan to m_engine. The step and build callbacks then update the
 * targets, pass the news to the history and to m_pEvents, either of which may be absent, and leave
 * the summary that Build returns. m_state guards the order: Build, Reload and OpenScript do
 * nothing unless it is Idle, and Stop does nothing when it is. SaveTicks writes changed ticks back
 * to the script, and OpenScript calls it before it switches files.
 */
#include "session/BuildSession.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryRecorder.h"

#include "exec/SignalNotifier.h"
#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/last_error.h"
#include "platform/log_channel_dir.h"
#include "platform/profile_file.h"
#include "script/SetupEnvironment.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <string_view>
#include <unordered_map>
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
    // A second call keeps the notifier it has; another connection would handle one end request
    // twice.
    if (!m_pEndRequests) {
        m_pEndRequests = std::make_unique<CSignalNotifier>();
        QObject::connect(m_pEndRequests.get(), &CSignalNotifier::endRequested,
                         [this](int nExitCode) { OnEndRequest(nExitCode); });
    }
    RemoveStaleLogChannels();
}

void CBuildSession::OpenHistory(const std::string& strDirectory, CBuildHistory::MessageFn fnMessage)
{
    // The first call decides the directory; later ones change nothing. Without a call m_pHistory
    // stays null and the build callbacks skip recording.
    if (!m_pHistory)
        m_pHistory = std::make_unique<CBuildHistory>(strDirectory, std::move(fnMessage));
}

bool CBuildSession::FailedInLastBuild(const std::string& strDirectory, std::vector<std::string>* pNames,
                                      std::string* pstrError) const
{
    // Collected apart from pNames, so the caller's list is untouched when the database cannot be
    // opened or queried. Names no longer in the script are dropped, and a repeated name is listed
    // once.
    std::vector<std::string> failed;
    CHistoryDatabase db;
    if (!db.Open(strDirectory, CHistoryDatabase::EMode::ReadOnly, pstrError, nullptr)
        || !db.FailedInLastBuild(RealScriptPath(m_script.m_strPath), &failed, pstrError))
        return false;
    pNames->clear();
    for (const std::string& strName : failed) {
        const bool bInScript = std::any_of(m_targets.begin(), m_targets.end(),
                                           [&](const CSessionTarget& target) { return target.strComponent == strName; });
        if (bInScript && std::find(pNames->begin(), pNames->end(), strName) == pNames->end())
            pNames->push_back(strName);
    }
    return true;
}

void CBuildSession::OnEndRequest(int nExitCode)
{
    // The first request fixes the exit code: 130 followed by 143 leaves 130. The signal passed to
    // Stop still follows the latest request.
    if (m_nEndCode == 0)
        m_nEndCode = nExitCode;
    // An interrupt reaches the step as an interrupt, as from a terminal.
    Stop(CSignalNotifier::StepSignalFor(nExitCode));
    if (m_pEvents)
        m_pEvents->OnEndRequested(m_nEndCode);
}

namespace {

// For each record of from, the record of to with the same Component: a
// name's n-th record in from is the name's n-th in to; -1 where to has fewer.
// Linear in both, for scripts of a hundred thousand targets.
template <class From, class FromName, class To, class ToName>
std::vector<int> MatchByComponent(const From& from, FromName fromName, const To& to, ToName toName)
{
    // The keys are views into the strings of from and to, so neither may change while the maps are
    // in use. For names A, B, A in from and A, C, A in to the result is 0, -1, 2.
    std::unordered_map<std::string_view, std::vector<int>> places;
    for (size_t i = 0; i < to.size(); ++i)
        places[toName(to[i])].push_back(static_cast<int>(i));
    std::unordered_map<std::string_view, size_t> seen;
    std::vector<int> matches(from.size(), -1);
    for (size_t i = 0; i < from.size(); ++i) {
        const std::string_view name = fromName(from[i]);
        // The count before the increment is the occurrence number, from 0: the second A looks for
        // the second place of A in to.
        const size_t nOccurrence = seen[name]++;
        const auto it = places.find(name);
        if (it != places.end() && nOccurrence < it->second.size())
            matches[i] = it->second[nOccurrence];
    }
    return matches;
}

const std::string& NameOfTarget(const CSessionTarget& target)
{
    return target.strComponent;
}

const std::string& NameOfItem(const BUILDITEM& item)
{
    return item.szComponent;
}

} // namespace

std::pair<qint64, size_t> CBuildSession::ScriptFingerprint() const
{
    QFile file(QString::fromStdString(m_script.m_strPath));
    // A size of -1 cannot come from a file that was read, so a missing script differs from an
    // empty one, yet equals itself: a script still missing counts as unchanged.
    if (m_script.m_strPath.empty() || !file.open(QIODevice::ReadOnly))
        return {-1, 0};
    const QByteArray bytes = file.readAll();
    return {bytes.size(), qHashBits(bytes.constData(), static_cast<size_t>(bytes.size()), 0)};
}

bool CBuildSession::ScriptChangedOnDisk() const
{
    return ScriptFingerprint() != m_readFingerprint;
}

bool CBuildSession::Reload()
{
    // A running build reports its steps by row number, so the rows must not be replaced until the
    // session is idle.
    if (m_state != ESessionState::Idle || !ScriptChangedOnDisk())
        return false;
    // Taken out first because MakeTargets clears m_targets, and with it the ticks that have to be
    // carried over.
    const std::vector<CSessionTarget> old = std::move(m_targets);
    MakeTargets();
    const std::vector<int> matches = MatchByComponent(old, NameOfTarget, m_targets, NameOfTarget);
    for (size_t i = 0; i < old.size(); ++i) {
        // Only ticks set here are carried over; the other targets take the Select value now in the
        // file.
        if (!old[i].bChanged)
            continue;
        const int nNew = matches[i];
        // A target that is gone, or whose Select no longer reads as yes or no, has no tick to
        // restore.
        if (nNew < 0 || m_targets[static_cast<size_t>(nNew)].nCheck == -1)
            continue;
        m_targets[static_cast<size_t>(nNew)].nCheck = old[i].nCheck;
        // Marked as changed again, or SaveTicks would not write the carried tick.
        m_targets[static_cast<size_t>(nNew)].bChanged = true;
    }
    if (m_pEvents)
        m_pEvents->OnTargetsLoaded();
    return true;
}

void CBuildSession::Load()
{
    // Comes before MakeTargets, so the fingerprint and the targets are both taken from the file as
    // this call leaves it.
    RestoreInterruptedRewrite(m_script.m_strPath, &m_strRestoreNotice);
    MakeTargets();
    if (m_pEvents)
        m_pEvents->OnTargetsLoaded();
}

void CBuildSession::MakeTargets()
{
    // Taken before the read: an edit that falls between the two then shows up as a change later,
    // instead of being mistaken for what was read.
    m_readFingerprint = ScriptFingerprint();
    m_script.Read();
    m_targets.clear();
    m_targets.reserve(m_script.m_Items.size());
    for (const BUILDITEM& item : m_script.m_Items) {
        CSessionTarget target;
        target.strComponent = item.szComponent;
        target.strComments = item.szComments;
        target.strCommand = item.szCommand;
        // "Yes" gives 1, "none" gives 0 because it begins with "no", and an empty Select gives -1,
        // a target that SetTick refuses to change.
        target.nCheck = CheckStateFromSelect(item.szSelect.c_str());
        m_targets.push_back(std::move(target));
    }
}

void CBuildSession::PrepareEnvironment()
{
    static const char* const kVariables[] = {"INCLUDE", "LIB", "CPATH", "LIBRARY_PATH", "PATH", "FKBASEDIR"};
    // The first call records the variables as the process started with them, and later calls put
    // them back before SetupEnvironment prepends again. With PATH "/bin", a script with ExeDir
    // "/a" and then one with "/b" end in "/b:/bin", not "/b:/a:/bin".
    if (m_startEnvironment.empty()) {
        for (const char* pszName : kVariables)
            m_startEnvironment.push_back({pszName, {IsEnvironmentSet(pszName) != FALSE, GetEnvironmentText(pszName)}});
    } else {
        for (const auto& variable : m_startEnvironment) {
            // Unset must be told apart from empty: SetupEnvironment puts the default search path
            // behind the script's list only when PATH is not set.
            if (variable.second.first)
                SetEnvironmentText(variable.first.c_str(), variable.second.second.c_str());
            else
                UnsetEnvironmentText(variable.first.c_str());
        }
    }
    SetupEnvironment(m_script);
}

bool CBuildSession::OpenScript(const std::string& strPath, std::string* pstrReason)
{
    if (pstrReason)
        pstrReason->clear();
    // A refusal while a build is active leaves the reason empty, unlike a failed save of the
    // ticks.
    if (m_state != ESessionState::Idle)
        return false;
    // Must run while m_script still names the old file. A failed save does not keep the new script
    // from opening; it only makes the result false.
    const bool bSaved = SaveTicks(pstrReason);
    const QFileInfo info(QString::fromStdString(strPath));
    // Resolved before the current directory changes: "sub/x.ini" opened from "/w" is
    // "/w/sub/x.ini", but after the change it would become "/w/sub/sub/x.ini".
    const std::string strAbsolute = info.absoluteFilePath().toStdString();
    // As a start with this path: its directory is the start directory, so a
    // relative BaseDir means what it means there.
    SetCurrentDirectoryPath(info.absolutePath().toStdString().c_str());
    m_script.m_strPath = strAbsolute;
    // The flag belonged to the old script; left set, it would make SaveTicks skip the new one.
    m_bTicksSaved = false;
    m_strRestoreNotice.clear();
    Load();
    return bSaved;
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
    // Setting the tick a target already has does not mark it. A tick turned on and off again stays
    // marked, and its value is written back.
    if (target.nCheck != nCheck) {
        target.nCheck = nCheck;
        target.bChanged = true;
    }
    return true;
}

bool CBuildSession::MakePlan(const std::vector<std::string>& only, BUILDPLAN* pPlan,
                             std::string* pstrUnknown) const
{
    // The names are checked before the plan is built, so an unknown one leaves *pPlan untouched.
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
        // Given names replace the ticks altogether: a named target is selected even when its tick
        // is 0 or -1, and so are further targets sharing the name.
        const bool bSelected = only.empty()
            ? target.nCheck == 1
            : std::find(only.begin(), only.end(), target.strComponent) != only.end();
        // Unselected targets go in too, which keeps plan positions equal to the rows of m_targets
        // that MakeRowPlan and the step callbacks index.
        plan.targets.push_back({target.strComponent, target.strCommand, bSelected});
    }
    *pPlan = std::move(plan);
    return true;
}

bool CBuildSession::MakeRowPlan(int nItem, ERowPlan scope, BUILDPLAN* pPlan) const
{
    // Covers a row out of range as well, since Tick gives -1 for both.
    if (Tick(nItem) == -1)
        return false;
    BUILDPLAN plan;
    // Cannot fail with an empty name list, and starts from the current ticks.
    MakePlan({}, &plan, nullptr);
    // Chosen by row, not by name: two targets may share a Component.
    for (int i = 0; i < TargetCount(); ++i) {
        bool& bSelected = plan.targets[static_cast<size_t>(i)].bSelected;
        // With ticks 1, 1, 0, 1 and nItem 2, the scope This selects row 2 alone; otherwise row 3
        // keeps its tick and rows 2 and 3 are selected.
        if (i == nItem)
            bSelected = true;
        else if (i < nItem || scope == ERowPlan::This)
            bSelected = false;
    }
    *pPlan = std::move(plan);
    return true;
}

BUILDSUMMARY CBuildSession::Build(const BUILDPLAN& plan)
{
    // A call made while a build is active, say from an event handler, gets an empty summary and
    // leaves the active build alone.
    if (m_state != ESessionState::Idle)
        return BUILDSUMMARY();
    // Results of the previous build are wiped, so a target this build does not reach shows NotRun.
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
    // Has to precede the run, because Stop ignores requests while the state is Idle.
    EnterState(ESessionState::Running);
    if (m_pHistory)
        m_pHistory->Recorder().BuildStarting(m_script.m_strPath);
    m_engine.Run(plan);
    return m_summary;
}

void CBuildSession::Stop(int nSignal)
{
    if (m_state == ESessionState::Idle)
        return;
    // Set before the engine is told, so that AskContinue finds Stopping after its question and
    // does not go back to Running. A repeated Stop passes its signal on without a second state
    // event.
    EnterState(ESessionState::Stopping);
    m_engine.Stop(nSignal);
}

qint64 CBuildSession::StepElapsed() const
{
    // The timer is valid only from OnStepStarting to OnStepEnded, so the value is 0 between steps.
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
    // Steps of another kind have no row in m_targets, so nothing is marked for them.
    if (step.kind == EStepKind::Target && step.nItem >= 0 && step.nItem < TargetCount())
        m_targets[static_cast<size_t>(step.nItem)].bRunning = true;
    if (m_pHistory)
        m_pHistory->Recorder().StepStarting(step);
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
    if (m_pHistory)
        m_pHistory->Recorder().StepEnded(step, result, dwCode, nMilliseconds);
    if (m_pEvents)
        m_pEvents->OnStepEnded(step, result, dwCode, nMilliseconds);
    // Asked for after OnStepEnded, so the front end has been told of the step's end before it
    // gives its counts; a false answer records none.
    int nErrors = 0;
    int nWarnings = 0;
    if (m_pHistory && m_pEvents && m_pEvents->StepProblems(step, &nErrors, &nWarnings))
        m_pHistory->Recorder().StepProblems(nErrors, nWarnings);
}

BOOL CBuildSession::AskContinue(const BUILDSTEP& step, DWORD dwCode)
{
    switch (m_policy) {
    case EFailurePolicy::KeepGoing: return TRUE;
    case EFailurePolicy::Stop: return FALSE;
    case EFailurePolicy::Ask: break;
    }
    // With nobody to ask, the policy Ask ends the build as Stop does.
    if (!m_pEvents)
        return FALSE;
    EnterState(ESessionState::Asking);
    ++m_nQuestions;
    QElapsedTimer timer;
    timer.start();
    const BOOL bGoOn = m_pEvents->AskContinue(step, dwCode);
    // Adds up over the build: questions left open for 3000 and 2000 ms give 5000, reported in the
    // summary beside the count of 2.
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
    // The waiting time and the question count are kept in this class, so they are added to the
    // engine's summary before the history and the front end get it.
    m_summary.nWaitMilliseconds = m_nWaitMilliseconds;
    m_summary.nQuestions = m_nQuestions;
    m_stepTimer.invalidate();
    if (m_pHistory)
        m_pHistory->BuildEnded(m_summary, std::string());
    // Idle is entered before OnBuildEnded, so a handler of that event already finds the build
    // over.
    EnterState(ESessionState::Idle);
    if (m_pEvents)
        m_pEvents->OnBuildEnded(m_summary);
    // The front end's log holds the whole build only now, its summary too.
    if (m_pHistory && m_pEvents)
        m_pHistory->KeepLog(m_pEvents->BuildLogPath());
}

bool CBuildSession::SaveTicks(std::string* pstrReason)
{
    if (pstrReason)
        pstrReason->clear();
    if (m_bTicksSaved)
        return true;
    // Set before the outcome is known: even after a failure a further call returns true without
    // trying again, until OpenScript clears the flag.
    m_bTicksSaved = true;
    // The file may have been edited since it was read: each changed tick
    // goes into the section that holds its target now, found by Component,
    // so a gap in the numbering or a moved section never takes a tick to the
    // wrong item, and a removed one is not made again. One file update for
    // all of them.
    // Nobody changed a tick: the file is not even read.
    const bool bAnyChanged = std::any_of(m_targets.begin(), m_targets.end(), [](const CSessionTarget& target) {
        return target.bChanged && (target.nCheck == 0 || target.nCheck == 1);
    });
    if (!bAnyChanged)
        return true;
    // A file that still holds what was read needs no second read (a large
    // script takes longer to read than to write).
    CBuildScript reread;
    const bool bEdited = ScriptChangedOnDisk();
    if (bEdited) {
        // The constructor picks the default script in the current directory, so the path has to be
        // set before reading.
        reread.m_strPath = m_script.m_strPath;
        reread.Read();
    }
    // The matches are positions in this object's records, so the section names must come from the
    // same object. With sections Item1 and Item3, the second record yields "Item3".
    CBuildScript& onDisk = bEdited ? reread : m_script;
    const std::vector<int> matches = MatchByComponent(m_targets, NameOfTarget, onDisk.m_Items, NameOfItem);
    std::vector<std::pair<std::string, std::string>> selections;
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const int nCheck = m_targets[i].nCheck;
        if (!m_targets[i].bChanged || (nCheck != 0 && nCheck != 1))
            continue;
        const int nOnDisk = matches[i];
        // A target without a counterpart in the file is left out. If that leaves no pairs and the
        // file exists, WriteSelections reports success without touching it.
        if (nOnDisk >= 0)
            selections.emplace_back(onDisk.ItemSection(static_cast<size_t>(nOnDisk)), SelectFromCheckState(nCheck));
    }
    // A script that is gone holds no sections: say so rather than nothing.
    if (selections.empty() && !QFile::exists(QString::fromStdString(m_script.m_strPath)))
        SetLastErrorCode(kScriptGone);
    else if (onDisk.WriteSelections(selections))
        return true;
    // Read at once, before another call can replace the code.
    const DWORD dwError = GetLastErrorCode();
    if (dwError == kScriptGone) {
        // The script may have another name than the default one.
        DebugOutput(("\n" + m_script.m_strPath + " is gone; the selections are not written back.").c_str());
        // Counts as success: there is nothing left to write to, and only the debug output mentions
        // it.
        return true;
    }
    std::string strReason;
    // Without a system text for the code the caller still gets a reason, such as "error 5".
    if (!GetErrorText(dwError, strReason))
        strReason = "error " + std::to_string(dwError);
    if (pstrReason)
        *pstrReason = strReason;
    return false;
}
