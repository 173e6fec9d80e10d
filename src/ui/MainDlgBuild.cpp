// The build operations of the main dialog. The sequencing itself is the
// engine's (exec/BuildEngine.h): "&Build" hands it the plan taken from the
// script and the ticks, "&Stop" asks it to end the build, and what it reports
// becomes status images and times in the list, lines in the pane and the
// question box. UpdateButtons is the one place that decides which controls
// are enabled. All of it runs on the user-interface thread; the runner pumps
// events while a child runs, so OnStop arrives nested in the build.
#include "ui/MainDlg.h"

#include "exec/BuildReport.h"
#include "exec/ProcessRunner.h"
#include "res/resource.h"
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
    // The focus goes back where it was when the build ends; meanwhile it
    // rests on "&Stop" (UpdateButtons).
    const CFocusKeeper focus(this, GetDlgItem(IDC_BUILD));
    m_wndOutput.clear();
    ResetStatus();
    // Once for the whole build: between steps the controls keep the running
    // state, so a step costs no repaint of the buttons and the list.
    m_bBuilding = TRUE;
    UpdateButtons(FALSE);
    m_Engine.Run(MakePlan());
}

BUILDPLAN CMainDlg::MakePlan() const
{
    BUILDPLAN plan;
    plan.strBaseDir = m_Script.m_szBaseDir;
    plan.strPreBuild = m_Script.m_szPreCompile;
    plan.strPostBuild = m_Script.m_szPostCompile;
    for (size_t i = 0; i < m_Script.m_Items.size(); ++i) {
        const BUILDITEM& item = m_Script.m_Items[i];
        plan.targets.push_back(
            {item.szComponent, item.szCommand, m_wndList.GetCellCheck(static_cast<int>(i), 0) == 1});
    }
    return plan;
}

void CMainDlg::OnStop()
{
    m_Engine.Stop();
}

BOOL CMainDlg::RunScript(const char* pszCommand, int nItem)
{
    BUILDSTEP step;
    step.kind = nItem == -1 ? EStepKind::PreBuild : EStepKind::Target;
    step.nItem = nItem;
    if (nItem >= 0 && static_cast<size_t>(nItem) < m_Script.m_Items.size())
        step.strName = m_Script.m_Items[static_cast<size_t>(nItem)].szComponent;
    step.strCommand = pszCommand ? pszCommand : "";
    step.strBaseDir = m_Script.m_szBaseDir;
    step.nNumber = step.nCount = 1;
    return m_Engine.RunStep(step);
}

void CMainDlg::OnTargetReached(int nItem)
{
    m_wndList.PaceRepaint();
    m_wndList.EnsureVisible(nItem, FALSE);
}

void CMainDlg::OnStepStarting(const BUILDSTEP& step, CProcessRunner* pRunner)
{
    m_wndOutput.SetLimitText(kOutputLimit);
    m_nPaneStep = m_wndOutput.BeginStep();
    m_wndOutput.AppendNote(QString::fromStdString(FormatStepHeader(step)));
    m_pRunner = pRunner;
    UpdateButtons(FALSE);
    if (step.nItem != -1)
        ShowStatus(step.nItem, true, EStepResult::NotRun, kNoTime);
}

void CMainDlg::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    m_pRunner = nullptr;
    if (result == EStepResult::NotRun)
        UpdateButtons(TRUE);
    QString strProblems;
    if (result != EStepResult::NotRun) {
        strProblems = StepProblemsText(m_wndOutput, m_nPaneStep);
        m_wndOutput.AppendNote(QString::fromStdString(FormatStepEnd(step, result, dwCode, nMilliseconds)) + strProblems);
    }
    if (step.nItem == -1)
        return;
    const QString strTime
        = result == EStepResult::NotRun ? kNoTime : QString::fromStdString(FormatDuration(nMilliseconds)) + strProblems;
    ShowStatus(step.nItem, false, result, strTime);
}

BOOL CMainDlg::AskContinue(const BUILDSTEP&, DWORD dwCode)
{
    char szText[96];
    std::snprintf(szText, sizeof szText, "Compiling error: 0x%08X.\n\nDo you wish to continue?     ",
                  static_cast<unsigned>(dwCode));
    // Between steps, while the question is up, the controls are idle.
    UpdateButtons(TRUE);
    const BOOL bGoOn = AskYesNo(this, QStringLiteral("Forgeworks"), QString::fromLatin1(szText));
    UpdateButtons(FALSE);
    return bGoOn;
}

void CMainDlg::OnBuildEnded(const BUILDSUMMARY& summary)
{
    m_wndOutput.AppendNote(QString::fromStdString(FormatSummary(summary)) + BuildProblemsText(m_wndOutput));
    m_bBuilding = FALSE;
    UpdateButtons(FALSE);
    emit BuildEnded(summary);
}

void CMainDlg::StatusLook(bool bRunning, EStepResult result, int& nImage, QString& strSaid)
{
    // A stopped step shows the failure image, as a failed one does; a screen
    // reader tells them apart.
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
        nImage = kImageFailure;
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

void CMainDlg::UpdateButtons(BOOL bForceIdle)
{
    const bool bIdle = bForceIdle || (m_pRunner == nullptr && !m_bBuilding);
    QWidget* pStop = GetDlgItem(IDC_STOP);
    // Stop is enabled and takes the focus before the others go grey, so the
    // focus never passes through " Details" on its way (Space there would
    // fold the pane).
    if (pStop != nullptr && !bIdle) {
        pStop->setEnabled(true);
        pStop->setFocus(Qt::OtherFocusReason);
    }
    if (QWidget* pBuild = GetDlgItem(IDC_BUILD))
        pBuild->setEnabled(bIdle);
    if (QWidget* pExit = GetDlgItem(IDCANCEL))
        pExit->setEnabled(bIdle);
    m_wndList.setEnabled(bIdle);
    if (pStop != nullptr && bIdle) {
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
