// The build operations of the main dialog: "&Build" runs the pre-build step,
// every ticked item from the top and the post-build step; "&Stop" ends the
// running child and the build; UpdateButtons is the one place that decides
// which controls are enabled. All of it runs on the user-interface thread;
// the runner pumps events while a child runs, so OnStop arrives nested in Run.
#include "ui/MainDlg.h"

#include "exec/PipeServer.h"
#include "exec/ProcessRunner.h"
#include "platform/debug_output.h"
#include "res/resource.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr int kOutputLimit = 0x100000;

} // namespace

void CMainDlg::OnBuild()
{
    m_wndOutput.clear();
    m_bStopRequested = FALSE;
    ResetStatus();

    // Lives exactly as long as this build; its destructor ends every worker
    // without waiting for them.
    CPipeServer server(&m_wndOutput);
    server.StartListener();

    if (!RunScript(m_Script.m_szPreCompile, -1)) {
        DebugOutput("\nRunScript Failed: Pre-Build.");
        server.Flush();
        return;
    }

    bool bAllItems = true;
    for (size_t i = 0; i < m_Script.m_Items.size(); ++i) {
        const int nItem = static_cast<int>(i);
        m_wndList.EnsureVisible(nItem, FALSE);
        if (m_wndList.GetCellCheck(nItem, 0) != 1)
            continue;
        // A copy: the command line must stay valid while the child runs.
        const BUILDITEM item = m_Script.m_Items[i];
        if (!RunScript(item.szCommand, nItem)) {
            DebugOutput("\nRunScript Failed.");
            bAllItems = false;
            break;
        }
    }

    if (bAllItems && !RunScript(m_Script.m_szPostCompile, -1))
        DebugOutput("\nRunScript Failed: Post-Build.");

    UpdateButtons(FALSE);
    // What the last step sent through the channel before it ended may still
    // be on its way; it belongs to this build's output.
    server.Flush();
}

void CMainDlg::OnStop()
{
    m_bStopRequested = TRUE;
    if (m_pRunner)
        m_pRunner->Cancel();
}

BOOL CMainDlg::RunScript(const char* pszCommand, int nItem)
{
    m_wndOutput.SetLimitText(kOutputLimit);

    if (m_bStopRequested) {
        UpdateButtons(TRUE);
        m_bStopRequested = FALSE;
        if (nItem != -1)
            m_wndList.SetCellImage(nItem, kStatusColumn, kImageNotRun);
        return FALSE;
    }

    m_pRunner = new CProcessRunner(pszCommand, &m_wndOutput, nullptr);
    UpdateButtons(FALSE);

    const DWORD dwCode = m_pRunner->Run();

    delete m_pRunner;
    m_pRunner = nullptr;
    UpdateButtons(FALSE);

    if (dwCode == 0) {
        if (nItem != -1)
            m_wndList.SetCellImage(nItem, kStatusColumn, kImageSuccess);
        return TRUE;
    }

    char szText[96];
    std::snprintf(szText, sizeof szText, "\nCompiling error: 0x%08X.", static_cast<unsigned>(dwCode));
    DebugOutput(szText);
    if (nItem != -1)
        m_wndList.SetCellImage(nItem, kStatusColumn, kImageFailure);
    if (dwCode == EXIT_CODE_CANCELLED)
        return FALSE;

    std::snprintf(szText, sizeof szText, "Compiling error: 0x%08X.\n\nDo you wish to continue?     ",
                  static_cast<unsigned>(dwCode));
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("Forgeworks"), QString::fromLatin1(szText),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::No ? FALSE : TRUE;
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
    const int nCount = m_wndList.GetItemCount();
    for (int i = 0; i < nCount; ++i)
        m_wndList.SetCellImage(i, kStatusColumn, kImageNotRun);
}
