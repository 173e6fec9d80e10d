#include "app/MainApp.h"

#include "ui/MainDlg.h"

CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance()
{
    m_nExitCode = 0;
    // The dialog lives on this stack frame for the whole run; its result
    // does not matter.
    CMainDlg dlg;
    // Before anything else happens: from here on a request to end waits for
    // the event loop instead of ending the program mid-way, and reaches the
    // dialog as EndOnRequest.
    dlg.Session().Prepare();
    if (!m_strScriptPath.empty())
        dlg.Session().SetScriptPath(m_strScriptPath);
    dlg.exec();
    m_nExitCode = dlg.Session().EndRequestCode();
    return FALSE;
}
