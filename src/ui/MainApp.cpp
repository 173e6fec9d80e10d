#include "ui/MainApp.h"

#include "exec/SignalNotifier.h"
#include "platform/log_channel_dir.h"
#include "ui/MainDlg.h"

CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance()
{
    // Caught before anything else is set up: from here on a request to end
    // waits for the event loop instead of ending the program mid-way.
    CSignalNotifier endRequests;
    m_nExitCode = 0;
    // Channels of earlier runs that crashed would pile up otherwise.
    RemoveStaleLogChannels();
    // The dialog lives on this stack frame for the whole run; its result
    // does not matter.
    CMainDlg dlg;
    if (!m_strScriptPath.empty())
        dlg.m_Script.m_strPath = m_strScriptPath;
    QObject::connect(&endRequests, &CSignalNotifier::endRequested, &dlg, [this, &dlg](int nExitCode) {
        m_nExitCode = nExitCode;
        dlg.EndOnRequest(nExitCode);
    });
    dlg.exec();
    return FALSE;
}
