#pragma once
// Small helpers shared by the benchmark programs.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The path of a program built beside this one (the build folder holds
// forgekit and every benchmark): strName in the folder of argv[0].
inline std::string ProgramBeside(const char* pszArgv0, const std::string& strName)
{
    char szSelf[PATH_MAX] = {};
    const std::string strSelf = pszArgv0 && realpath(pszArgv0, szSelf) ? szSelf : "";
    const size_t nSlash = strSelf.rfind('/');
    return (nSlash == std::string::npos ? std::string(".") : strSelf.substr(0, nSlash)) + "/" + strName;
}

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

// Runs the program (looked up along PATH) to its end, in strDir unless that
// is empty, with standard output and error on /dev/null. FALSE when it could
// not start or did not exit with 0; else its wall time and its CPU time (user
// + system of the child), in milliseconds.
inline bool RunQuietly(const std::vector<std::string>& args, const std::string& strDir, double* pdWallMs,
                       double* pdCpuMs)
{
    std::vector<char*> argv;
    for (const std::string& strArg : args)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!strDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, strDir.c_str());
    const long long nStart = MonotonicNs();
    pid_t pid = 0;
    const int nError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        return false;
    int nStatus = 0;
    struct rusage usage = {};
    if (wait4(pid, &nStatus, 0, &usage) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return false;
    *pdWallMs = static_cast<double>(MonotonicNs() - nStart) / 1e6;
    *pdCpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return true;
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
