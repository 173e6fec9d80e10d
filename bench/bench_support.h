#pragma once
// Small helpers shared by the benchmark programs.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The median of the samples; 0 for none.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Nanoseconds of the monotonic clock.
inline long long MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The word in single quotes, so a command line keeps it whole.
inline std::string Quote(const std::string& s)
{
    std::string strOut = "'";
    for (char ch : s)
        strOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return strOut + "'";
}

// The baseline of the output benchmarks: starts the program with the
// arguments on a pipe and only counts what it writes, in reads of
// nReadSize bytes. Milliseconds from the start to the child's end; -1 when
// it could not start.
inline double CountChildOutput(const std::string& strProgram, const std::vector<std::string>& vecArgs,
                               size_t nReadSize, long long& nCounted)
{
    nCounted = 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv { const_cast<char*>(strProgram.c_str()) };
    for (const std::string& strArg : vecArgs)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    const long long nStart = MonotonicNs();
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (r != 0) {
        ::close(fds[0]);
        return -1;
    }
    std::vector<char> buffer(nReadSize);
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nCounted += n;
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    ::close(fds[0]);
    return static_cast<double>(MonotonicNs() - nStart) / 1e6;
}
