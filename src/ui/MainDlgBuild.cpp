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
#include "res/resource.h"
#include "ui/ControlStates.h"
#include "ui/FocusKeeper.h"
#include "ui/PaneProblems.h"
#include "ui/QuestionBox.h"

#include <QPushButton>

#include <cstdio>

namespace {

constexpr int kOutputLimit = 0x100000;

// The Status cell's text when it shows no time: the list's own blank.
const QString kNoTime = QStringLiteral(" ");

} // namespace

void CMainDlg::OnBuild()
{
    if (m_session.IsBuilding())
        return;
    // The focus goes back where it was when the build ends; meanwhile it
    // rests on "&Stop" (UpdateButtons).
    const CFocusKeeper focus(this, GetDlgItem(IDC_BUILD));
    m_wndOutput.clear();
    ResetStatus();
    BUILDPLAN plan;
    m_session.MakePlan({}, &plan, nullptr);
    // The session enters the running state once for the whole build: between
    // steps the controls keep it, so a step costs no repaint of the buttons
    // and the list.
    m_session.Build(plan);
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
    if (step.nItem == -1)
        return;
    const QString strTime
        = result == EStepResult::NotRun ? kNoTime : QString::fromStdString(FormatDuration(nMilliseconds)) + strProblems;
    ShowStatus(step.nItem, false, result, strTime);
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

BOOL CMainDlg::AskContinue(const BUILDSTEP&, DWORD dwCode)
{
    char szText[96];
    std::snprintf(szText, sizeof szText, "Compiling error: 0x%08X.\n\nDo you wish to continue?     ",
                  static_cast<unsigned>(dwCode));
    return AskYesNo(this, QStringLiteral("Forgeworks"), QString::fromLatin1(szText));
}

void CMainDlg::OnBuildEnded(const BUILDSUMMARY& summary)
{
    m_elapsedTimer.stop();
    m_wndOutput.AppendNote(QString::fromStdString(FormatSummary(summary)) + BuildProblemsText(m_wndOutput));
    ShowProgress();
    emit BuildEnded(summary);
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
