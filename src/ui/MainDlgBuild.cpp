// The build operations of the main dialog. The build itself is the
// session's (session/BuildSession.h): "&Build" hands it the plan made from
// its ticks, "&Stop" asks it to end the build, and what it reports becomes
// status images and times in the list, lines in the pane, the caption's
// progress and the question box. UpdateButtons is the one place that decides
// which controls are enabled, from the session's state alone. All of it runs
// on the user-interface thread; the runner pumps events while a child runs,
// so OnStop arrives nested in the build.
#include "ui/MainDlg.h"

#include "exec/BuildReport.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryText.h"
#include "res/resource.h"
#include "ui/ControlStates.h"
#include "ui/FocusKeeper.h"
#include "ui/PaneProblems.h"

#include <QAbstractScrollArea>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr int kOutputLimit = 0x100000;

// The Status cell's text when it shows no time: the list's own blank.
const QString kNoTime = QStringLiteral(" ");

// How many characters of the pane's font fit across its text area: the
// width a step's terminal gets.
int PaneColumns(const QAbstractScrollArea& pane)
{
    const int nCharWidth = pane.fontMetrics().horizontalAdvance(QLatin1Char('x'));
    const int nColumns = nCharWidth > 0 ? pane.viewport()->width() / nCharWidth : 0;
    return nColumns >= 20 ? nColumns : 80;
}

} // namespace

void CMainDlg::OnBuild()
{
    if (m_session.IsBuilding())
        return;
    BUILDPLAN plan;
    m_session.MakePlan({}, &plan, nullptr);
    RunPlan(plan);
}

void CMainDlg::RunPlan(BUILDPLAN plan)
{
    if (m_session.IsBuilding())
        return;
    // The focus goes back where it was when the build ends; meanwhile it
    // rests on "&Stop" (UpdateButtons).
    const CFocusKeeper focus(this, GetDlgItem(IDC_BUILD));
    m_wndOutput.clear();
    // The history's lines from its opening (it is off, or was repaired),
    // in the first build's pane.
    if (CBuildHistory* pHistory = m_session.History())
        for (const std::string& strLine : pHistory->TakeOpenLines())
            m_wndOutput.AppendNote(QString::fromStdString(strLine));
    ResetStatus();
    m_Question.Reset();
    if (m_session.Script().m_bTerminal)
        plan.nTerminalColumns = PaneColumns(m_wndOutput);
    // The session enters the running state once for the whole build: between
    // steps the controls keep it, so a step costs no repaint of the buttons
    // and the list.
    m_session.Build(plan);
}

void CMainDlg::OnBuildFailed()
{
    if (m_session.IsBuilding())
        return;
    std::vector<std::string> names;
    std::string strError;
    BUILDPLAN plan;
    if (!m_session.FailedInLastBuild(HistoryDirectory(), &names, &strError)) {
        m_wndOutput.AppendNote(QString::fromStdString("Cannot read the build history: " + strError));
        return;
    }
    if (names.empty() || !m_session.MakePlan(names, &plan, nullptr)) {
        m_wndOutput.AppendNote(QString::fromStdString(NothingFailedText(m_session.ScriptPath())));
        return;
    }
    RunPlan(plan);
}

void CMainDlg::OnStop()
{
    m_session.Stop();
}

void CMainDlg::OnStateChanged(ESessionState)
{
    UpdateButtons();
}

void CMainDlg::OnTargetReached(int nItem)
{
    m_wndList.PaceRepaint();
    m_wndList.EnsureVisible(nItem, FALSE);
}

void CMainDlg::OnStepStarting(const BUILDSTEP& step)
{
    m_wndOutput.SetLimitText(kOutputLimit);
    m_nPaneStep = m_wndOutput.BeginStep();
    m_wndOutput.AppendNote(QString::fromStdString(FormatStepHeader(step)));
    ShowProgress();
    if (step.nItem != -1) {
        ShowStatus(step.nItem, true, EStepResult::NotRun, kNoTime);
        m_elapsedTimer.start();
    }
}

void CMainDlg::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    m_elapsedTimer.stop();
    // The same line the headless run writes after each step, with the
    // problems its output named.
    const QString strProblems = result == EStepResult::NotRun ? QString() : StepProblemsText(m_wndOutput, m_nPaneStep);
    m_wndOutput.AppendNote(QString::fromStdString(FormatStepEnd(step, result, dwCode, nMilliseconds)) + strProblems);
    const std::string strHint = FormatShellHint(step, result);
    if (!strHint.empty())
        m_wndOutput.AppendNote(QString::fromStdString(strHint));
    if (step.nItem == -1)
        return;
    QString strTime = result == EStepResult::NotRun ? kNoTime : QString::fromStdString(FormatDuration(nMilliseconds));
    CBuildHistory* pHistory = m_session.History();
    if (pHistory == nullptr || result == EStepResult::NotRun) {
        ShowStatus(step.nItem, false, result, strTime + strProblems);
        return;
    }
    // Against the target's past: its time with how it compares (said in
    // words to a screen reader), its last results in the tooltip.
    const std::string strScript = RealScriptPath(m_session.ScriptPath());
    QString strSpoken;
    if (result == EStepResult::Succeeded) {
        const CTrendWords trend = pHistory->TargetTrend(strScript, step.strName, nMilliseconds);
        strTime = QString::fromStdString(trend.strShown);
        strSpoken = QString::fromStdString(trend.strSpoken);
    }
    ShowStatus(step.nItem, false, result, strTime + strProblems);
    m_wndList.SetCellSpokenText(step.nItem, kStatusColumn, strSpoken);
    m_wndList.SetCellToolTip(step.nItem, kStatusColumn,
                             QString::fromStdString(pHistory->TargetTooltip(strScript, step.strName)));
}

void CMainDlg::ShowElapsed()
{
    const BUILDSTEP& step = m_session.CurrentStep();
    if (step.nItem < 0 || step.nItem >= m_session.TargetCount() || !m_session.Target(step.nItem).bRunning)
        return;
    ShowStatus(step.nItem, true, EStepResult::NotRun,
               QString::fromStdString(FormatDuration(m_session.StepElapsed())));
}

void CMainDlg::ShowProgress()
{
    const BUILDSTEP& step = m_session.CurrentStep();
    if (!m_session.IsBuilding() || step.nNumber == 0) {
        setWindowTitle(m_strCaption);
        return;
    }
    setWindowTitle(QStringLiteral("[%1/%2] %3").arg(step.nNumber).arg(step.nCount).arg(m_strCaption));
}

BOOL CMainDlg::AskContinue(const BUILDSTEP& step, DWORD dwCode)
{
    // The session is in its asking state meanwhile: nothing starts, stops or
    // leaves the build (UpdateButtons), and the pane stays usable.
    return m_Question.Ask(this, step, dwCode);
}

void CMainDlg::OnBuildEnded(const BUILDSUMMARY& summary)
{
    m_elapsedTimer.stop();
    std::string strSummary = FormatSummary(summary);
    // How the total compares with the last build of the same targets.
    if (const CBuildHistory* pHistory = m_session.History(); pHistory && !pHistory->TotalTrendOfLastBuild().empty())
        strSummary += ", " + pHistory->TotalTrendOfLastBuild();
    m_wndOutput.AppendNote(QString::fromStdString(strSummary) + BuildProblemsText(m_wndOutput));
    ShowProgress();
    emit BuildEnded(summary);
    if (m_bReloadPending)
        QMetaObject::invokeMethod(this, [this] { OnScriptChangedOnDisk(); }, Qt::QueuedConnection);
}

bool CMainDlg::StepProblems(const BUILDSTEP&, int* pnErrors, int* pnWarnings)
{
    // OnStepEnded waited for the index to reach the step's end.
    const CLogIndex::CCOUNTS counts = m_wndOutput.StepCounts(m_nPaneStep);
    *pnErrors = counts.nErrors;
    *pnWarnings = counts.nWarnings;
    return true;
}

std::string CMainDlg::BuildLogPath()
{
    return m_wndOutput.Log().FilePath();
}

void CMainDlg::OnEndRequested(int)
{
    EndOnRequest();
}

void CMainDlg::StatusLook(bool bRunning, EStepResult result, int& nImage, QString& strSaid)
{
    const char* pszSaid = "not run";
    nImage = kImageNotRun;
    if (bRunning) {
        nImage = kImageRunning;
        pszSaid = "running";
    } else if (result == EStepResult::Succeeded) {
        nImage = kImageSuccess;
        pszSaid = "succeeded";
    } else if (result == EStepResult::Failed) {
        nImage = kImageFailure;
        pszSaid = "failed";
    } else if (result == EStepResult::Stopped) {
        nImage = kImageStopped;
        pszSaid = "stopped";
    }
    strSaid = QString::fromLatin1(pszSaid);
}

void CMainDlg::ShowStatus(int nItem, bool bRunning, EStepResult result, const QString& strTime)
{
    int nImage = kImageNotRun;
    QString strSaid;
    StatusLook(bRunning, result, nImage, strSaid);
    m_wndList.SetCellStatus(nItem, kStatusColumn, nImage, strTime);
    m_wndList.SetCellAccessibleText(nItem, kStatusColumn, strSaid);
    m_wndList.SetCellSpokenText(nItem, kStatusColumn, QString());
}

void CMainDlg::UpdateButtons()
{
    const CControlStates states = ControlStatesFor(m_session.State());
    QWidget* pStop = GetDlgItem(IDC_STOP);
    // Stop is enabled and takes the focus before the others go grey, so the
    // focus never passes through " Details" on its way (Space there would
    // fold the pane).
    if (pStop != nullptr && states.bStop) {
        pStop->setEnabled(true);
        pStop->setFocus(Qt::OtherFocusReason);
    }
    if (QWidget* pBuild = GetDlgItem(IDC_BUILD))
        pBuild->setEnabled(states.bBuild);
    if (QWidget* pExit = GetDlgItem(IDCANCEL))
        pExit->setEnabled(states.bExit);
    m_wndList.setEnabled(states.bList);
    if (pStop != nullptr && !states.bStop) {
        // While the question is up, and at the end until OnBuild puts the
        // focus back, it waits on "&Build" rather than on what follows "&Stop".
        if (pStop->hasFocus())
            if (QWidget* pBuild = GetDlgItem(IDC_BUILD))
                pBuild->setFocus(Qt::OtherFocusReason);
        pStop->setEnabled(false);
    }
}

void CMainDlg::ResetStatus()
{
    const int nCount = m_wndList.GetItemCount();
    for (int i = 0; i < nCount; ++i)
        ShowStatus(i, false, EStepResult::NotRun, kNoTime);
}
