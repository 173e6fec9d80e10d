#include "platform/step_watchdog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The most groups watched at once: one runs per build, and a program with
// several builds in parallel is far below this.
constexpr int kMaxGroups = 256;

std::mutex g_lock;
int g_fdTell = -1;
std::atomic<int> g_nPid { 0 };

long long NowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(long nMs)
{
    timespec ts { nMs / 1000, (nMs % 1000) * 1000000L };
    while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

bool AnyAlive(const int* pGroups, int nGroups)
{
    for (int i = 0; i < nGroups; ++i)
        if (pGroups[i] > 0 && ::kill(-pGroups[i], 0) == 0)
            return true;
    return false;
}

// The watchdog itself, in the child of a fork from a program with threads:
// only calls that are safe there (no allocation, no locks, no stdio).
[[noreturn]] void WatchdogMain(int fdRead, int nGraceMs)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int nSignal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU })
        ::sigaction(nSignal, &ignore, nullptr);
    sigset_t setEmpty;
    sigemptyset(&setEmpty);
    ::sigprocmask(SIG_SETMASK, &setEmpty, nullptr);
    // Nothing of ours stays open here (a pipe's write end kept open would
    // keep its reader waiting), and the directory may go.
    if (fdRead > 0)
        ::syscall(SYS_close_range, 0u, static_cast<unsigned>(fdRead - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(fdRead + 1), ~0u, 0u);
    (void)!::chdir("/");

    int groups[kMaxGroups] = {};
    int nGroups = 0;
    std::int32_t records[64];
    for (;;) {
        const ssize_t nRead = ::read(fdRead, records, sizeof records);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        // Each record is written whole in one write of 4 bytes, and reads
        // of whole records return whole records.
        for (ssize_t i = 0; i < nRead / static_cast<ssize_t>(sizeof records[0]); ++i) {
            const int nRecord = records[i];
            if (nRecord > 0 && nGroups < kMaxGroups) {
                groups[nGroups++] = nRecord;
            } else if (nRecord < 0) {
                for (int j = 0; j < nGroups; ++j) {
                    if (groups[j] == -nRecord) {
                        groups[j] = groups[--nGroups];
                        break;
                    }
                }
            }
        }
    }
    // Our program has gone.
    for (int i = 0; i < nGroups; ++i)
        ::kill(-groups[i], SIGTERM);
    const long long nDeadline = NowMs() + nGraceMs;
    while (AnyAlive(groups, nGroups) && NowMs() < nDeadline)
        SleepMs(10);
    for (int i = 0; i < nGroups; ++i)
        ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

void Tell(std::int32_t nRecord)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_fdTell < 0)
        return;
    while (::write(g_fdTell, &nRecord, sizeof nRecord) < 0 && errno == EINTR) {
    }
}

// At a normal exit every step has been let go of: the watchdog, told so by
// the end of its pipe, ends at once, and is collected here rather than left
// for a moment as a process of ours that outlived us.
void EndWatchdogAtExit()
{
    const pid_t nPid = g_nPid.exchange(0);
    if (g_fdTell >= 0) {
        ::close(g_fdTell);
        g_fdTell = -1;
    }
    if (nPid <= 0)
        return;
    for (int i = 0; i < 50; ++i) {
        const pid_t r = ::waitpid(nPid, nullptr, WNOHANG);
        if (r != 0 && !(r < 0 && errno == EINTR))
            return;
        SleepMs(1);
    }
}

} // namespace

bool StartStepWatchdog(int nGraceMs)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_fdTell >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t nPid = ::fork();
    if (nPid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (nPid == 0) {
        ::close(fds[1]);
        WatchdogMain(fds[0], nGraceMs);
    }
    ::close(fds[0]);
    g_fdTell = fds[1];
    g_nPid = nPid;
    static bool s_bAtExit = false;
    if (!s_bAtExit)
        s_bAtExit = std::atexit(EndWatchdogAtExit) == 0;
    return true;
}

void WatchProcessGroup(int nGroup)
{
    if (nGroup > 0)
        Tell(nGroup);
}

void UnwatchProcessGroup(int nGroup)
{
    if (nGroup > 0)
        Tell(-nGroup);
}

int GetStepWatchdogPid()
{
    return g_nPid;
}
