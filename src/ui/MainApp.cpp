#include "ui/MainApp.h"

#include "ui/MainDlg.h"

CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance()
{
    // The dialog lives on this stack frame for the whole run; its result
    // does not matter.
    CMainDlg dlg;
    if (!m_strScriptPath.empty())
        dlg.m_Script.m_strPath = m_strScriptPath;
    dlg.exec();
    return FALSE;
}
