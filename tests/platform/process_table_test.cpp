// The look at the system's processes: a process's own children as the cheap
// per-thread lists give them agree with the whole table, whichever thread
// started them, and ended children show as ended until collected.
#include "platform/process_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

pid_t StartSleeper()
{
    char* argv[] = { const_cast<char*>("sleep"), const_cast<char*>("300"), nullptr };
    pid_t nPid = 0;
    return ::posix_spawnp(&nPid, "sleep", nullptr, nullptr, argv, environ) == 0 ? nPid : 0;
}

std::vector<int> Pids(const std::vector<PROCESSINFO>& table, bool (*keep)(const PROCESSINFO&))
{
    std::vector<int> vecPids;
    for (const PROCESSINFO& info : table) {
        if (keep(info))
            vecPids.push_back(info.nPid);
    }
    std::sort(vecPids.begin(), vecPids.end());
    return vecPids;
}

bool IsOurs(const PROCESSINFO& info)
{
    return info.nParent == ::getpid();
}

bool IsOursAndEnded(const PROCESSINFO& info)
{
    return IsOurs(info) && info.bEnded;
}

} // namespace

TEST(ProcessTable, OwnChildrenAgreeWithTheWholeTable)
{
    std::vector<pid_t> vecStarted;
    vecStarted.push_back(StartSleeper());
    // A child of another thread is still this process's child.
    std::thread other([&] { vecStarted.push_back(StartSleeper()); });
    other.join();
    vecStarted.push_back(StartSleeper());
    for (pid_t nPid : vecStarted)
        ASSERT_GT(nPid, 0);
    // One ends and is not collected yet.
    ASSERT_EQ(::kill(vecStarted.back(), SIGKILL), 0);
    for (int i = 0; i < 500; ++i) {
        PROCESSINFO info;
        if (ReadProcessInfo(vecStarted.back(), info) && info.bEnded)
            break;
        ::usleep(2000);
    }

    const std::vector<PROCESSINFO> children = ReadOwnChildren();
    const std::vector<PROCESSINFO> table = ReadProcessTable();
    EXPECT_EQ(Pids(children, IsOurs), Pids(table, IsOurs));
    EXPECT_EQ(Pids(children, IsOurs).size(), children.size()) << "every entry is a child";
    for (pid_t nPid : vecStarted) {
        const std::vector<int> vecPids = Pids(children, IsOurs);
        EXPECT_TRUE(std::binary_search(vecPids.begin(), vecPids.end(), nPid)) << nPid;
    }
    EXPECT_EQ(Pids(children, IsOursAndEnded), std::vector<int> { vecStarted.back() });

    for (pid_t nPid : vecStarted) {
        ::kill(nPid, SIGKILL);
        ::waitpid(nPid, nullptr, 0);
    }
    const std::vector<int> vecAfter = Pids(ReadOwnChildren(), IsOurs);
    for (pid_t nPid : vecStarted)
        EXPECT_FALSE(std::binary_search(vecAfter.begin(), vecAfter.end(), nPid)) << nPid;
}
