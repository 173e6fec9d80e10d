// Catching the end requests and the news of ended children leaves a watcher
// of children that was there before still informed. Checked in a process of
// its own, since the catching is set up once per process.
#include "platform/signal_events.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_nEarlierHeard = 0;

void EarlierWatcher(int)
{
    g_nEarlierHeard = g_nEarlierHeard + 1;
}

// In the forked process: 0 when the earlier watcher heard of an ended child
// and the event came too, else a code that says what went wrong.
int CheckInForkedProcess()
{
    struct sigaction earlier {};
    earlier.sa_handler = EarlierWatcher;
    sigemptyset(&earlier.sa_mask);
    earlier.sa_flags = SA_RESTART;
    if (::sigaction(SIGCHLD, &earlier, nullptr) != 0)
        return 10;
    if (!StartSignalEvents())
        return 11;
    const pid_t nChild = ::fork();
    if (nChild == 0)
        ::_exit(0);
    if (nChild < 0 || ::waitpid(nChild, nullptr, 0) != nChild)
        return 12;
    if (g_nEarlierHeard == 0)
        return 13;
    return TakeSignalEvent().eKind == ESignalEvent::ChildEnded ? 0 : 14;
}

} // namespace

TEST(SignalEvents, AnEarlierWatcherOfEndedChildrenStillHearsOfThem)
{
    const pid_t nPid = ::fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0)
        ::_exit(CheckInForkedProcess());
    int nStatus = 0;
    ASSERT_EQ(::waitpid(nPid, &nStatus, 0), nPid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "10 no watcher, 11 no catching, 12 no child, 13 not passed on, 14 no event";
}
