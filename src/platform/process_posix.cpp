#include "platform/process.h"

#include "platform/command_line.h"
#include "platform/last_error.h"
#include "platform/process_table.h"
#include "platform/step_watchdog.h"
#include "platform/stop_grace.h"

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Every child started here that has not been collected yet: the ones still
// driven by an object and the ones let go of before they ended. The lock is
// held across a spawn, so a child is known here before anyone can see it.
std::mutex g_childrenLock;
std::vector<pid_t> g_own;
// Children let go of before they ended. Each is collected by a later call
// here once it has gone, so none stays a zombie for the rest of the run.
std::vector<pid_t> g_abandoned;

bool IsOwnLocked(pid_t nPid)
{
    return std::find(g_own.begin(), g_own.end(), nPid) != g_own.end();
}

void ForgetOwnLocked(pid_t nPid)
{
    g_own.erase(std::remove(g_own.begin(), g_own.end(), nPid), g_own.end());
}

void ForgetOwn(pid_t nPid)
{
    std::lock_guard<std::mutex> guard(g_childrenLock);
    ForgetOwnLocked(nPid);
}

void CollectAbandonedLocked()
{
    for (size_t i = 0; i < g_abandoned.size();) {
        int nStatus = 0;
        const pid_t r = ::waitpid(g_abandoned[i], &nStatus, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        ForgetOwnLocked(g_abandoned[i]);
        g_abandoned.erase(g_abandoned.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CollectAbandoned()
{
    std::lock_guard<std::mutex> guard(g_childrenLock);
    CollectAbandonedLocked();
}

void Abandon(pid_t nPid)
{
    std::lock_guard<std::mutex> guard(g_childrenLock);
    g_abandoned.push_back(nPid);
}

// The orphans of our descendants become our children instead of going to
// init, so whatever a child started can still be found and ended, and what
// has ended is collected here.
void BecomeSubreaper()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L); });
}

// A child that came to us from a descendant that ended. Children started
// here are never counted; nor is any child left in our own group and
// session, which is how every other part of this program (and a test) starts
// processes that it collects itself.
bool IsAdoptedLocked(const PROCESSINFO& info)
{
    return info.nParent == ::getpid() && !IsOwnLocked(info.nPid)
           && (info.nGroup != ::getpgrp() || info.nSession != ::getsid(0));
}

bool CollectIfAdoptedLocked(pid_t nPid)
{
    PROCESSINFO info;
    if (!ReadProcessInfo(nPid, info) || !info.bEnded || !IsAdoptedLocked(info))
        return false;
    int nStatus = 0;
    while (::waitpid(nPid, &nStatus, WNOHANG) < 0 && errno == EINTR) {
    }
    return true;
}

void CollectAdoptedLocked()
{
    // Usually nothing has ended, or what has is ours to collect: one look
    // without collecting tells. Only a child that someone else collects
    // hides the others behind it and needs the list of children.
    for (int i = 0; i < 64; ++i) {
        siginfo_t info {};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return;
        if (!CollectIfAdoptedLocked(info.si_pid))
            break;
    }
    for (const PROCESSINFO& info : ReadOwnChildren()) {
        if (info.bEnded)
            CollectIfAdoptedLocked(info.nPid);
    }
}

int OpenProcessHandle(pid_t nPid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, nPid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)nPid;
    return -1;
#endif
}

// Keeps a descriptor clear of 0, 1 and 2, so that handing it to the child as
// its output is always a real duplication that drops close-on-exec.
BOOL MoveAboveStandard(int& fd)
{
    if (fd > STDERR_FILENO)
        return TRUE;
    const int fdNew = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fdNew < 0)
        return FALSE;
    ::close(fd);
    fd = fdNew;
    return TRUE;
}

BOOL CloseDescriptor(int& fd)
{
    if (fd < 0)
        return TRUE;
    const int r = ::close(fd);
    fd = -1;
    // After EINTR the descriptor is gone on Linux all the same.
    return r == 0 || errno == EINTR;
}

void SleepMilliseconds(long nMs)
{
    timespec ts { nMs / 1000, (nMs % 1000) * 1000000L };
    while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

// The environment of a child whose output is a terminal: ours, with TERM and
// COLUMNS saying what the terminal is.
std::vector<std::string> TerminalEnvironment(int nColumns)
{
    std::vector<std::string> vecEnv;
    for (char** p = environ; p && *p; ++p) {
        if (std::strncmp(*p, "TERM=", 5) != 0 && std::strncmp(*p, "COLUMNS=", 8) != 0)
            vecEnv.emplace_back(*p);
    }
    vecEnv.emplace_back("TERM=xterm-256color");
    vecEnv.push_back("COLUMNS=" + std::to_string(nColumns));
    return vecEnv;
}

// The spawn settings: own process group, clean signal state, standard input
// from /dev/null, output on the pipe, nothing else inherited.
class CSpawnSetup
{
public:
    CSpawnSetup() : m_nResult(0)
    {
        m_bAttr = ::posix_spawnattr_init(&m_attr) == 0;
        m_bActions = ::posix_spawn_file_actions_init(&m_actions) == 0;
        if (!m_bAttr || !m_bActions)
            m_nResult = ENOMEM;
    }
    ~CSpawnSetup()
    {
        if (m_bActions)
            ::posix_spawn_file_actions_destroy(&m_actions);
        if (m_bAttr)
            ::posix_spawnattr_destroy(&m_attr);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    int Prepare(int fdOutput, const char* pszDirectory)
    {
        if (m_nResult)
            return m_nResult;
        sigset_t setEmpty;
        sigemptyset(&setEmpty);
        sigset_t setAll;
        sigfillset(&setAll);
        sigdelset(&setAll, SIGKILL);
        sigdelset(&setAll, SIGSTOP);
        Check(::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
        Check(::posix_spawnattr_setpgroup(&m_attr, 0));
        Check(::posix_spawnattr_setsigmask(&m_attr, &setEmpty));
        Check(::posix_spawnattr_setsigdefault(&m_attr, &setAll));
        if (pszDirectory)
            Check(::posix_spawn_file_actions_addchdir_np(&m_actions, pszDirectory));
        Check(::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        Check(::posix_spawn_file_actions_adddup2(&m_actions, fdOutput, STDOUT_FILENO));
        Check(::posix_spawn_file_actions_adddup2(&m_actions, fdOutput, STDERR_FILENO));
        Check(::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1));
        return m_nResult;
    }

    const posix_spawnattr_t* Attributes() const { return &m_attr; }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

private:
    void Check(int nResult)
    {
        if (nResult && !m_nResult)
            m_nResult = nResult;
    }

    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
    bool m_bAttr = false;
    bool m_bActions = false;
    int m_nResult;
};

} // namespace

CChildProcess::CChildProcess() = default;

CChildProcess::~CChildProcess()
{
    if (m_nPid > 0 && !m_bCollected)
        CloseProcess();
    CloseDescriptor(m_fdProcess);
    CloseDescriptor(m_fdRead);
    CloseDescriptor(m_fdWrite);
}

BOOL CChildProcess::CreateOutputPipe()
{
    if (m_fdRead >= 0 || m_fdWrite >= 0) {
        SetLastErrorCode(EBUSY);
        return FALSE;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return FALSE;
    m_fdRead = fds[0];
    m_fdWrite = fds[1];
    // Only our end is non-blocking: the flag belongs to the open pipe end,
    // and the child's end must block like any ordinary output.
    if (!MoveAboveStandard(m_fdRead) || !MoveAboveStandard(m_fdWrite)
        || ::fcntl(m_fdRead, F_SETFL, ::fcntl(m_fdRead, F_GETFL) | O_NONBLOCK) < 0) {
        const DWORD dwError = GetLastErrorCode();
        CloseDescriptor(m_fdRead);
        CloseDescriptor(m_fdWrite);
        SetLastErrorCode(dwError);
        return FALSE;
    }
    return TRUE;
}

namespace {

// A terminal turns each "\n" the child writes into "\r\n" on its way out;
// without that, what comes out of it is what the child wrote, and whatever
// shows it (our own terminal, the pane) ends lines at "\n" as ever.
bool KeepLineFeeds(int fdTerminal)
{
    termios modes {};
    if (::tcgetattr(fdTerminal, &modes) != 0)
        return false;
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    return ::tcsetattr(fdTerminal, TCSANOW, &modes) == 0;
}

} // namespace

BOOL CChildProcess::CreateOutputTerminal(int nColumns)
{
    if (m_fdRead >= 0 || m_fdWrite >= 0) {
        SetLastErrorCode(EBUSY);
        return FALSE;
    }
    if (nColumns < 1)
        nColumns = 80;
    const int fdMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fdMaster < 0)
        return FALSE;
    m_fdRead = fdMaster;
    char szSlave[128];
    winsize size {};
    size.ws_col = static_cast<unsigned short>(nColumns > 0xFFFF ? 0xFFFF : nColumns);
    size.ws_row = 24;
    if (::grantpt(fdMaster) != 0 || ::unlockpt(fdMaster) != 0 || ::ptsname_r(fdMaster, szSlave, sizeof szSlave) != 0
        || (m_fdWrite = ::open(szSlave, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0
        || ::ioctl(fdMaster, TIOCSWINSZ, &size) != 0 || !KeepLineFeeds(m_fdWrite) || !MoveAboveStandard(m_fdRead)
        || !MoveAboveStandard(m_fdWrite)
        || ::fcntl(m_fdRead, F_SETFL, ::fcntl(m_fdRead, F_GETFL) | O_NONBLOCK) < 0) {
        const DWORD dwError = GetLastErrorCode();
        CloseDescriptor(m_fdRead);
        CloseDescriptor(m_fdWrite);
        SetLastErrorCode(dwError);
        return FALSE;
    }
    m_nTerminalColumns = nColumns;
    return TRUE;
}

BOOL CChildProcess::Start(const char* pszCommandLine, const char* pszDirectory, const char* pszMarker,
                          const char* pszText)
{
    BecomeSubreaper();
    if (m_nPid > 0) {
        SetLastErrorCode(EBUSY);
        return FALSE;
    }
    if (m_fdWrite < 0) {
        SetLastErrorCode(EBADF);
        return FALSE;
    }
    std::vector<std::string> vecWords;
    if (!SplitCommandLine(pszCommandLine, pszMarker, pszText, vecWords)) {
        SetLastErrorCode(EINVAL);
        return FALSE;
    }
    if (vecWords.empty()) {
        SetLastErrorCode(ENOENT);
        return FALSE;
    }
    std::vector<char*> vecArgs;
    vecArgs.reserve(vecWords.size() + 1);
    for (std::string& strWord : vecWords)
        vecArgs.push_back(&strWord[0]);
    vecArgs.push_back(nullptr);

    std::vector<std::string> vecEnv;
    std::vector<char*> vecEnvPointers;
    if (m_nTerminalColumns > 0) {
        vecEnv = TerminalEnvironment(m_nTerminalColumns);
        for (std::string& strEntry : vecEnv)
            vecEnvPointers.push_back(&strEntry[0]);
        vecEnvPointers.push_back(nullptr);
    }
    char** ppEnv = vecEnvPointers.empty() ? environ : vecEnvPointers.data();
    // Before the first child: from then on, no crash of ours leaves a step
    // running.
    StartStepWatchdog(StopGraceMilliseconds());

    CSpawnSetup setup;
    int nResult = setup.Prepare(m_fdWrite, pszDirectory);
    pid_t nPid = 0;
    std::vector<std::pair<int, unsigned long long>> vecAdoptedBefore;
    {
        std::lock_guard<std::mutex> guard(g_childrenLock);
        CollectAbandonedLocked();
        CollectAdoptedLocked();
        // What was adopted before this child began is none of its doing,
        // even when it began within the same tick.
        for (const PROCESSINFO& info : ReadOwnChildren()) {
            if (IsAdoptedLocked(info))
                vecAdoptedBefore.emplace_back(info.nPid, info.nStartTime);
        }
        if (!nResult) {
            // The C library reports a child that failed to start (missing
            // program, bad directory) here, before it returns.
            nResult = ::posix_spawnp(&nPid, vecArgs[0], setup.Actions(), setup.Attributes(), vecArgs.data(), ppEnv);
        }
        if (!nResult) {
            g_own.push_back(nPid);
            WatchProcessGroup(nPid);
        }
    }
    if (nResult) {
        SetLastErrorCode(static_cast<DWORD>(nResult));
        return FALSE;
    }
    PROCESSINFO info;
    m_nStartTime = ReadProcessInfo(nPid, info) ? info.nStartTime : 0;
    m_vecAdoptedBefore = std::move(vecAdoptedBefore);
    m_nPid = nPid;
    m_nStatus = 0;
    m_bCollected = false;
    m_bStatusKnown = false;
    m_bTerminated = false;
    m_fdProcess = OpenProcessHandle(nPid);
    return TRUE;
}

int CChildProcess::PeekOutput()
{
    if (m_fdRead < 0) {
        SetLastErrorCode(EBADF);
        return -1;
    }
    pollfd pfd { m_fdRead, POLLIN, 0 };
    for (;;) {
        const int r = ::poll(&pfd, 1, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            return 0;
        if (pfd.revents & POLLIN)
            return 1;
        if (pfd.revents & POLLNVAL) {
            SetLastErrorCode(EBADF);
            return -1;
        }
        if (pfd.revents & POLLERR) {
            SetLastErrorCode(EIO);
            return -1;
        }
        // POLLHUP alone: every writer is gone and nothing is left to read.
        return 0;
    }
}

long CChildProcess::ReadOutput(char* pBuffer, size_t nMax)
{
    if (m_fdRead < 0) {
        SetLastErrorCode(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(m_fdRead, pBuffer, nMax);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        // A terminal whose other side nobody holds any more reports an
        // error where a pipe reports its end: there is simply nothing.
        if (errno == EIO && m_nTerminalColumns > 0)
            return 0;
        return -1;
    }
}

size_t CChildProcess::GetOutputCapacity() const
{
    // The default size of a pipe; the child may have grown it.
    size_t nCapacity = 65536;
#ifdef F_GETPIPE_SZ
    if (m_fdRead >= 0) {
        const int n = ::fcntl(m_fdRead, F_GETPIPE_SZ);
        if (n > 0)
            nCapacity = static_cast<size_t>(n);
    }
#endif
    return nCapacity;
}

BOOL CChildProcess::HasEnded()
{
    if (m_nPid <= 0 || m_bCollected)
        return TRUE;
    for (;;) {
        int nStatus = 0;
        const pid_t r = ::waitpid(m_nPid, &nStatus, WNOHANG);
        if (r == m_nPid) {
            m_nStatus = nStatus;
            m_bStatusKnown = true;
            m_bCollected = true;
            ForgetOwn(m_nPid);
            ReapAdoptedProcesses();
            return TRUE;
        }
        if (r == 0) {
            ReapAdoptedProcesses();
            return FALSE;
        }
        if (errno == EINTR)
            continue;
        // Someone else collected it (SIGCHLD set to be ignored): it has
        // ended, its exit code is lost.
        m_bCollected = true;
        ForgetOwn(m_nPid);
        return TRUE;
    }
}

BOOL CChildProcess::Terminate()
{
    if (m_nPid <= 0) {
        SetLastErrorCode(ESRCH);
        return FALSE;
    }
    // The group first, so nothing the child started lives on; then the child
    // itself, should it have moved to a group of its own. Its id cannot have
    // been reused while it is not collected.
    const bool bGroup = ::kill(-m_nPid, SIGKILL) == 0;
    const DWORD dwGroupError = GetLastErrorCode();
    bool bChild = false;
    if (!m_bCollected)
        bChild = ::kill(m_nPid, SIGKILL) == 0;
    if (!bGroup && !bChild) {
        SetLastErrorCode(m_bCollected ? dwGroupError : GetLastErrorCode());
        return FALSE;
    }
    m_bTerminated = true;
    EndLeftovers();
    return TRUE;
}

std::vector<int> CChildProcess::FindRunningLeftovers()
{
    // What escaped the group is found from its ancestry: the child's own
    // descendants, and what we adopted since the child began, with their
    // descendants.
    const std::vector<PROCESSINFO> table = ReadProcessTable();
    std::vector<int> vecMarked;
    {
        std::lock_guard<std::mutex> guard(g_childrenLock);
        // Once collected, its id may belong to someone else.
        if (!m_bCollected)
            vecMarked.push_back(m_nPid);
        for (const PROCESSINFO& info : table) {
            if (info.nGroup == m_nPid
                || (info.nStartTime >= m_nStartTime && IsAdoptedLocked(info)
                    && std::find(m_vecAdoptedBefore.begin(), m_vecAdoptedBefore.end(),
                                 std::make_pair(info.nPid, info.nStartTime))
                           == m_vecAdoptedBefore.end()))
                vecMarked.push_back(info.nPid);
        }
    }
    // Descendants of what is marked, however deep: repeat until no parent
    // of an unmarked process is marked.
    std::sort(vecMarked.begin(), vecMarked.end());
    for (bool bGrown = true; bGrown;) {
        bGrown = false;
        for (const PROCESSINFO& info : table) {
            if (std::binary_search(vecMarked.begin(), vecMarked.end(), info.nParent)
                && !std::binary_search(vecMarked.begin(), vecMarked.end(), info.nPid)) {
                vecMarked.insert(std::upper_bound(vecMarked.begin(), vecMarked.end(), info.nPid), info.nPid);
                bGrown = true;
            }
        }
    }
    const pid_t nSelf = ::getpid();
    const int nWatchdog = GetStepWatchdogPid();
    std::vector<int> vecRunning;
    for (const PROCESSINFO& info : table) {
        if (!info.bEnded && info.nPid != nSelf && info.nPid != nWatchdog
            && std::binary_search(vecMarked.begin(), vecMarked.end(), info.nPid))
            vecRunning.push_back(info.nPid);
    }
    return vecRunning;
}

BOOL CChildProcess::RequestEnd(int nSignal)
{
    if (m_nPid <= 0) {
        SetLastErrorCode(ESRCH);
        return FALSE;
    }
    // The group at once, as the terminal does; then whatever else is left.
    const bool bGroup = ::kill(-m_nPid, nSignal) == 0;
    bool bAny = bGroup;
    if (!m_bCollected && ::kill(m_nPid, nSignal) == 0)
        bAny = true;
    for (int nPid : FindRunningLeftovers()) {
        if (::kill(nPid, nSignal) == 0)
            bAny = true;
    }
    if (!bAny) {
        SetLastErrorCode(ESRCH);
        return FALSE;
    }
    return TRUE;
}

BOOL CChildProcess::IsAnythingLeft()
{
    if (m_nPid <= 0)
        return FALSE;
    if (!HasEnded())
        return TRUE;
    ReapAdoptedProcesses();
    return FindRunningLeftovers().empty() ? FALSE : TRUE;
}

void CChildProcess::EndLeftovers()
{
    // Killing a process orphans its children, which then come to us; so
    // look again until nothing of it is left running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLeftoverLimitMs);
    for (;;) {
        const std::vector<int> vecRunning = FindRunningLeftovers();
        for (int nPid : vecRunning)
            ::kill(nPid, SIGKILL);
        ReapAdoptedProcesses();
        if (vecRunning.empty() || std::chrono::steady_clock::now() >= deadline)
            return;
        SleepMilliseconds(1);
    }
}

BOOL CChildProcess::GetExitCode(DWORD* pdwExitCode)
{
    if (!pdwExitCode || m_nPid <= 0) {
        SetLastErrorCode(EINVAL);
        return FALSE;
    }
    if (!HasEnded()) {
        *pdwExitCode = STILL_RUNNING;
        return TRUE;
    }
    if (!m_bStatusKnown) {
        SetLastErrorCode(ECHILD);
        return FALSE;
    }
    if (WIFEXITED(m_nStatus))
        *pdwExitCode = static_cast<DWORD>(WEXITSTATUS(m_nStatus));
    else if (WIFSIGNALED(m_nStatus))
        *pdwExitCode = 128u + static_cast<DWORD>(WTERMSIG(m_nStatus));
    else
        *pdwExitCode = STILL_RUNNING;
    return TRUE;
}

BOOL CChildProcess::CloseProcess()
{
    if (m_nPid > 0 && !HasEnded() && m_bTerminated) {
        // SIGKILL takes a moment to land; wait that moment, no more.
        if (m_fdProcess >= 0) {
            pollfd pfd { m_fdProcess, POLLIN, 0 };
            while (::poll(&pfd, 1, 100) < 0 && errno == EINTR) {
            }
        } else {
            for (int i = 0; i < 20 && !HasEnded(); ++i)
                SleepMilliseconds(5);
        }
        HasEnded();
    }
    if (m_nPid > 0 && !m_bCollected)
        Abandon(m_nPid);
    if (m_nPid > 0)
        UnwatchProcessGroup(m_nPid);
    m_nPid = 0;
    m_vecAdoptedBefore.clear();
    m_bCollected = false;
    m_bStatusKnown = false;
    m_bTerminated = false;
    const BOOL bClosed = CloseDescriptor(m_fdProcess);
    CollectAbandoned();
    ReapAdoptedProcesses();
    return bClosed;
}

void ReapAdoptedProcesses()
{
    std::lock_guard<std::mutex> guard(g_childrenLock);
    // The keepers of our own programs end whenever those programs do.
    CollectAbandonedLocked();
    CollectAdoptedLocked();
}

BOOL CChildProcess::CloseReadEnd()
{
    return CloseDescriptor(m_fdRead);
}

BOOL CChildProcess::CloseWriteEnd()
{
    return CloseDescriptor(m_fdWrite);
}

namespace {

// Names the report descriptor to the keeper program (see KeeperEntry).
constexpr char kKeeperVariable[] = "FORGEKIT_KEEPER_REPORT";

// The keeper's work: starts the program, then collects it and whatever it
// leaves (this process is their subreaper) until all of them have ended.
// A failed start is written to fdReport as its errno.
[[noreturn]] void KeepProgram(char* const* argv, int fdReport)
{
    ::fcntl(fdReport, F_SETFD, FD_CLOEXEC);
    const pid_t nProgram = ::fork();
    if (nProgram == 0) {
        ::execvp(argv[0], argv);
        const int nError = errno;
        (void)!::write(fdReport, &nError, sizeof nError);
        ::_exit(127);
    }
    if (nProgram < 0) {
        const int nError = errno;
        (void)!::write(fdReport, &nError, sizeof nError);
        ::_exit(127);
    }
    ::close(fdReport);
    for (;;) {
        if (::waitpid(-1, nullptr, 0) < 0 && errno != EINTR)
            ::_exit(0);
    }
}

// The keeper program: this same executable, started with the keeper's
// variable, does the keeper's work before anything else of it runs (the C
// library hands constructors the program's arguments).
__attribute__((constructor(101))) void KeeperEntry(int argc, char** argv, char**)
{
    const char* pszReport = std::getenv(kKeeperVariable);
    if (!pszReport || argc < 2)
        return;
    const int fdReport = std::atoi(pszReport);
    ::unsetenv(kKeeperVariable);
    KeepProgram(argv + 1, fdReport);
}

// The keeper, in the child of a fork: only calls that are safe after a fork
// of a process with threads. Everything it uses was made before the fork.
[[noreturn]] void RunKeeper(char* const* argv, char* const* keeperArgv, char* const* keeperEnv, int fdReport)
{
    sigset_t setEmpty;
    sigemptyset(&setEmpty);
    ::sigprocmask(SIG_SETMASK, &setEmpty, nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int nSignal = 1; nSignal < NSIG; ++nSignal) {
        if (nSignal != SIGKILL && nSignal != SIGSTOP)
            ::sigaction(nSignal, &action, nullptr);
    }
    // Out of our session and group, so neither the terminal's signals nor an
    // end of our group reach it; the orphans of the program come here (the
    // mark stays across the exec below).
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
    // Nothing of ours stays open in it but the standard streams and the
    // report of a failed start.
    const int fdNull = ::open("/dev/null", O_RDONLY);
    if (fdNull >= 0 && fdNull != STDIN_FILENO) {
        ::dup2(fdNull, STDIN_FILENO);
        ::close(fdNull);
    }
    for (int fd = STDERR_FILENO + 1; fd < fdReport; ++fd)
        ::close(fd);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, fdReport + 1, ~0U, 0) != 0)
#endif
    {
        const long nMax = ::sysconf(_SC_OPEN_MAX);
        for (long fd = fdReport + 1; fd < (nMax > 0 ? nMax : 65536); ++fd)
            ::close(static_cast<int>(fd));
    }
    // A copy of this process would keep what this process later changes of
    // its memory for as long as the editor runs: the keeper becomes a small
    // program instead, and only where it cannot, stays the copy.
    ::fcntl(fdReport, F_SETFD, 0);
    ::execve("/proc/self/exe", keeperArgv, keeperEnv);
    KeepProgram(argv, fdReport);
}

} // namespace

BOOL StartOwnProgram(const std::vector<std::string>& vecArgs)
{
    if (vecArgs.empty() || vecArgs[0].empty()) {
        SetLastErrorCode(ENOENT);
        return FALSE;
    }
    // Made before the fork: the keeper may not allocate.
    std::vector<std::string> vecWords = vecArgs;
    std::vector<char*> argv;
    for (std::string& strWord : vecWords)
        argv.push_back(&strWord[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return FALSE;
    // The keeper program's arguments (a name, then the program's) and
    // environment (ours, and the report's descriptor).
    std::string strKeeperName = "forgekit-keeper";
    std::vector<char*> keeperArgv { &strKeeperName[0] };
    keeperArgv.insert(keeperArgv.end(), argv.begin(), argv.end());
    std::string strReport = std::string(kKeeperVariable) + "=" + std::to_string(fds[1]);
    std::vector<char*> keeperEnv;
    for (char** p = environ; *p; ++p) {
        if (std::strncmp(*p, kKeeperVariable, sizeof kKeeperVariable - 1) != 0)
            keeperEnv.push_back(*p);
    }
    keeperEnv.push_back(&strReport[0]);
    keeperEnv.push_back(nullptr);
    pid_t nKeeper = 0;
    {
        // Known as ours before anyone can look: a Terminate meanwhile must
        // not take the keeper for a leftover.
        std::lock_guard<std::mutex> guard(g_childrenLock);
        nKeeper = ::fork();
        if (nKeeper == 0)
            RunKeeper(argv.data(), keeperArgv.data(), keeperEnv.data(), fds[1]);
        if (nKeeper > 0) {
            g_own.push_back(nKeeper);
            g_abandoned.push_back(nKeeper);
        }
    }
    const int nForkError = errno;
    ::close(fds[1]);
    if (nKeeper < 0) {
        ::close(fds[0]);
        SetLastErrorCode(static_cast<DWORD>(nForkError));
        return FALSE;
    }
    // The report closes without a word once the program runs.
    int nError = 0;
    ssize_t nRead;
    do {
        nRead = ::read(fds[0], &nError, sizeof nError);
    } while (nRead < 0 && errno == EINTR);
    ::close(fds[0]);
    if (nRead == static_cast<ssize_t>(sizeof nError)) {
        CollectAbandoned();
        SetLastErrorCode(static_cast<DWORD>(nError));
        return FALSE;
    }
    return TRUE;
}

