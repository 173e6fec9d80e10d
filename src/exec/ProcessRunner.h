#pragma once
// Runs one command line as a child process and appends everything it writes
// (standard output and standard error alike) to the build output while it
// runs. Run() keeps the user interface alive by handling its events between
// polls, so the "&Stop" button can reach Cancel() while a command runs.
#include "platform/basic_types.h"

#include <QtGlobal>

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
    // Reached re-entrantly from the event handling inside Run(). The first
    // call asks them to end (SIGTERM) and gives them m_nGraceMs to clean up
    // while their output still shows; what is left then is killed, and so
    // it is at once by a second call. What the child wrote before it was
    // ended still reaches the output, ahead of the cancel text.
    virtual void Cancel();
    // Cancel, asking with nSignal instead (the program's own interrupt is
    // passed on as an interrupt, as a terminal does). Only the first
    // request's signal is used.
    void CancelWith(int nSignal);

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
    // How long the child has between the request to end and the kill;
    // StopGraceMilliseconds() when made, 0 kills at once.
    int m_nGraceMs;
    // When above 0: the child's output is a terminal this many characters
    // wide instead of a pipe.
    int m_nTerminalColumns = 0;

private:
    void PollChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery);
    // The reader has ended: its last text goes into the pane.
    void AppendLastOutput(COutputReader& reader, CPaneDelivery& delivery);
    // Ends the child after a Cancel; its output comes before the cancel
    // text.
    // bAsked: the child was asked to end and may have, in part or whole.
    void StopChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery, bool bAsked);
    // The child and everything it started ended when asked to.
    void FinishEnded(COutputReader& reader, CPaneDelivery& delivery);
    // During the grace period: TRUE once the run is over.
    bool WatchEnding(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery);

    int m_nCancels = 0;
    int m_nEndSignal;
    bool m_bEnding = false;
    int m_nCancelsWhenAsked = 0;
    qint64 m_nEndDeadline = 0;
    void CleanUp(CChildProcess& child);
};
