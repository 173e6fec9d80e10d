// The build operations of the main dialog: what "&Build" and "&Stop" do, and
// the one place that decides which controls are enabled.
#include "ui/MainDlg.h"

#include "build/ProcessRunner.h"
#include "res/resource.h"

void CMainDlg::OnBuild()
{
}

void CMainDlg::OnStop()
{
}

BOOL CMainDlg::RunScript(const char* pszCommand, int nItem)
{
    (void)pszCommand;
    (void)nItem;
    return FALSE;
}

void CMainDlg::UpdateButtons(BOOL bForceIdle)
{
    const bool bIdle = bForceIdle || m_pRunner == nullptr;
    if (QWidget* pBuild = GetDlgItem(IDC_BUILD))
        pBuild->setEnabled(bIdle);
    if (QWidget* pStop = GetDlgItem(IDC_STOP))
        pStop->setEnabled(!bIdle);
    if (QWidget* pExit = GetDlgItem(IDCANCEL))
        pExit->setEnabled(bIdle);
    m_wndList.setEnabled(bIdle);
}

void CMainDlg::ResetStatus()
{
    const int nRows = m_wndList.GetItemCount();
    for (int i = 0; i < nRows; ++i)
        m_wndList.SetCellImage(i, 2, 2);
}
