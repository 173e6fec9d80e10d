#pragma once
// One child process whose standard output and standard error share one pipe
// that this side reads. The child reads its standard input from nothing (it
// meets end of input at once), starts with no other descriptor of ours, an
// empty signal mask and every signal at its default action, and leads a
// process group of its own, so terminating it also ends what it started.
//
// What it started may leave that group (a new session, a double fork): the
// first Start makes this process the one that adopts such orphans, so
// Terminate can still find and end them, and adopted processes that end are
// collected here, never left as zombies. A process adopted from an earlier
// child that no Terminate concerns (a daemon started on purpose) is left
// running.
//
// Every BOOL function leaves the system's error code in GetLastErrorCode()
// when it returns FALSE. Not thread-safe: one thread drives one object.
#include "platform/basic_types.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class CChildProcess
{
public:
    // The exit code reported for a child that is still running.
    static constexpr DWORD STILL_RUNNING = 259;

    CChildProcess();
    // Closes whatever is still open. A child still running is left running
    // (it is collected later, never waited for here).
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Creates the pipe that will carry the child's output.
    BOOL CreateOutputPipe();
    // Instead of the pipe: a pseudo-terminal nColumns wide, so that tools
    // which colour their output or draw progress only on a terminal do so.
    // The child's standard output and error are the terminal (standard
    // input stays empty), TERM is "xterm-256color" and COLUMNS nColumns; it
    // gets no controlling terminal. Read it as the pipe.
    BOOL CreateOutputTerminal(int nColumns);

    // Starts the command line, split into program and arguments by
    // SplitCommandLine; the program is looked up along PATH unless it names a
    // path. pszDirectory, if not null, is the child's working directory.
    // Fails at once, with the reason, if the child cannot start: a program
    // that is missing or not executable, a bad directory, an empty line
    // (ENOENT) or a line with an unclosed quote (EINVAL). With pszMarker
    // given, every pszMarker in a word is replaced by pszText after the
    // split (SplitCommandLine with a marker), so pszText stays one word's
    // characters.
    BOOL Start(const char* pszCommandLine, const char* pszDirectory, const char* pszMarker = nullptr,
               const char* pszText = nullptr);

    // 1 when output is waiting, 0 when none is, -1 on failure. Never blocks.
    int PeekOutput();
    // Reads what is waiting, at most nMax bytes. The count, 0 when nothing
    // was waiting, -1 on failure. Never blocks.
    long ReadOutput(char* pBuffer, size_t nMax);
    // The most bytes the pipe holds: what a child that has ended can have
    // left in it.
    size_t GetOutputCapacity() const;

    // TRUE once the child has ended. Never blocks.
    BOOL HasEnded();
    // Asks the child, every process of its group and what escaped the group
    // to end, with nSignal (SIGTERM; SIGINT as a terminal passes the
    // interrupt key on). Nothing is killed: what does not end is for
    // Terminate.
    BOOL RequestEnd(int nSignal);
    // TRUE while the child, a process of its group, or one that escaped it
    // still runs. Reads the process table: for a look every few
    // milliseconds, not in a tight loop.
    BOOL IsAnythingLeft();
    // Kills the child and every process of its group at once, then
    // everything the child started that left the group: its descendants
    // and the processes adopted since it began, repeating until none of
    // them runs (or, should they fork faster than they die, a second has
    // passed).
    BOOL Terminate();
    // The child's exit code; a child killed by signal N gives 128 + N, one
    // still running STILL_RUNNING.
    BOOL GetExitCode(DWORD* pdwExitCode);

    // Lets go of the child. One that was terminated is collected when it
    // has gone, without waiting more than a moment.
    BOOL CloseProcess();
    BOOL CloseReadEnd();
    BOOL CloseWriteEnd();

    // The child's process id (also its process group id), 0 before Start.
    int GetProcessId() const { return m_nPid; }
    // Handles an event loop can watch for readability: the output (data is
    // waiting) and the child (it has ended). -1 when there is none; the
    // child's handle is missing where the system cannot give one.
    int GetOutputWaitHandle() const { return m_fdRead; }
    int GetExitWaitHandle() const { return m_fdProcess; }

private:
    static constexpr int kLeftoverLimitMs = 1000;

    void EndLeftovers();
    // What of the child's runs now: its group, its descendants and what was
    // adopted since it began, with their descendants.
    std::vector<int> FindRunningLeftovers();

    int m_fdRead = -1;
    int m_fdWrite = -1;
    int m_fdProcess = -1;
    int m_nPid = 0;
    int m_nStatus = 0;
    bool m_bCollected = false;
    bool m_bStatusKnown = false;
    bool m_bTerminated = false;
    int m_nTerminalColumns = 0; // the output is a terminal this wide; 0: a pipe
    // When the child began, and what had been adopted before then (id and
    // start time), which is none of its doing.
    unsigned long long m_nStartTime = 0;
    std::vector<std::pair<int, unsigned long long>> m_vecAdoptedBefore;
};

// Collects every adopted process that has ended, leaving alone the children
// this process started itself. Cheap when nothing has ended; call it when
// told that a child ended, so no zombie stays while no child runs.
void ReapAdoptedProcesses();

// Starts a program of this process's own, not a build step: an editor, the
// desktop's opener. It must never be taken for what a step left behind, so
// it does not run as a child of this process: a keeper process in a session
// of its own starts it and adopts whatever it leaves running (an editor that
// forks and lets its first process end), and ends once all of that has
// ended. vecArgs are the program, found along PATH, and its arguments; its
// standard input is /dev/null, everything else is this process's. Returns
// once the program has started; FALSE, with the reason in
// GetLastErrorCode(), when it could not.
BOOL StartOwnProgram(const std::vector<std::string>& vecArgs);

