#pragma once
// The application object: starts the one modal dialog and ends the run when
// it closes.
#include "platform/basic_types.h"

#include <string>

class CMainApp
{
public:
    CMainApp();
    virtual ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // Runs the main dialog modally and returns FALSE, so the caller ends the
    // process instead of entering an event loop of its own. Needs the
    // QApplication to exist.
    virtual BOOL InitInstance();

    // The script the dialog reads in place of "Forgekit.ini" in the current
    // directory; empty for that default.
    std::string m_strScriptPath;
};

extern CMainApp theApp;
