#pragma once
// Runs one command line as a child process and appends everything it writes
// (standard output and standard error alike) to the build output while it
// runs. Run() keeps the user interface alive by handling its events between
// polls, so the "&Stop" button can reach Cancel() while a command runs.
#include "platform/basic_types.h"

#include <string>

class IBuildOutput;
class CChildProcess;
class COutputReader;
class CPaneDelivery;

// Result of a run that was cancelled, whatever the child did.
constexpr DWORD EXIT_CODE_CANCELLED = 0x00F22ADF;

class CProcessRunner
{
public:
    // Stores the three; nothing is started. pszCommand (and pszDirectory,
    // if given) must stay valid until Run() returns; pOutput is not owned.
    CProcessRunner(const char* pszCommand, IBuildOutput* pOutput, const char* pszDirectory = nullptr);
    virtual ~CProcessRunner();

    // Runs the child to its end on the user-interface thread, handling the
    // interface's events meanwhile. Returns the child's exit code (128 + N
    // for a child killed by signal N), 0xFFFFFFFF when the pipe or the child
    // could not be created, EXIT_CODE_CANCELLED after a Cancel().
    virtual DWORD Run();
    // Asks a running Run() to end the child and everything it started.
    // Reached re-entrantly from the event handling inside Run(). What the
    // child wrote before it was ended still reaches the output, ahead of
    // the cancel text.
    virtual void Cancel();

    // Appends a whole UTF-8 text to the pane.
    void AppendText(const char* pszText);
    // Appends pszMessage, a line break and the system's text for the
    // calling thread's last error code.
    void ReportError(const char* pszMessage);

    bool m_bCancel;
    DWORD m_dwPollInterval;
    IBuildOutput* m_pOutput;
    const char* m_pszCommand;
    const char* m_pszDirectory;
    // When set, m_pszCommand is a command line as written: the base directory
    // goes in place of "%basedir%" inside each word after the line is split,
    // and messages show the line with it put in. Must outlive Run().
    const char* m_pszBaseDir = nullptr;
    DWORD m_dwExitCode;

private:
    void PollChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery);
    // The reader has ended: its last text goes into the pane.
    void AppendLastOutput(COutputReader& reader, CPaneDelivery& delivery);
    // Ends the child after a Cancel; its output comes before the cancel
    // text.
    void StopChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery);
    void CleanUp(CChildProcess& child);
};
