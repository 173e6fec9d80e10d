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
    // A request from outside to end the program (hang-up, interrupt,
    // terminate) ends the build as "&Stop" does and closes the dialog, so
    // the ticks are written back and the log channel goes as at any close.
    virtual BOOL InitInstance();

    // The script the dialog reads in place of "Forgekit.ini" in the current
    // directory; empty for that default.
    std::string m_strScriptPath;

    // What main() returns: 0 after a normal close, 128 + the signal's
    // number when a request from outside ended the last run.
    int GetExitCode() const { return m_nExitCode; }

private:
    int m_nExitCode = 0;
};

extern CMainApp theApp;
