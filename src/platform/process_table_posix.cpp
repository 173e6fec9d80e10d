#include "platform/process_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Reads the one line of /proc/<pid>/stat. The command name in it is in
// parentheses and may hold blanks and parentheses itself, so the fields are
// counted from the last ')'.
bool ParseStat(const char* pszLine, PROCESSINFO& info)
{
    const char* pClose = std::strrchr(pszLine, ')');
    if (!pClose || pClose[1] != ' ')
        return false;
    const char* p = pClose + 2;
    const char cState = *p;
    if (!cState)
        return false;
    // Fields after the state: 4 parent, 5 group, 6 session, ... 22 start time.
    unsigned long long fields[23] = {};
    char* pEnd = const_cast<char*>(p + 1);
    for (int nField = 4; nField <= 22; ++nField) {
        errno = 0;
        fields[nField] = std::strtoull(pEnd, &pEnd, 10);
        if (errno != 0)
            return false;
    }
    info.nParent = static_cast<int>(fields[4]);
    info.nGroup = static_cast<int>(fields[5]);
    info.nSession = static_cast<int>(fields[6]);
    info.nStartTime = fields[22];
    info.bEnded = cState == 'Z' || cState == 'X';
    return true;
}

} // namespace

bool ReadProcessInfo(int nPid, PROCESSINFO& info)
{
    char szPath[32];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", nPid);
    const int fd = ::open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char szLine[1024];
    ssize_t nRead;
    do {
        nRead = ::read(fd, szLine, sizeof(szLine) - 1);
    } while (nRead < 0 && errno == EINTR);
    ::close(fd);
    if (nRead <= 0)
        return false;
    szLine[nRead] = '\0';
    info.nPid = nPid;
    return ParseStat(szLine, info);
}

std::vector<PROCESSINFO> ReadProcessTable()
{
    std::vector<PROCESSINFO> table;
    DIR* pDir = ::opendir("/proc");
    if (!pDir)
        return table;
    while (const dirent* pEntry = ::readdir(pDir)) {
        char* pEnd = nullptr;
        const long nPid = std::strtol(pEntry->d_name, &pEnd, 10);
        if (nPid <= 0 || *pEnd)
            continue;
        PROCESSINFO info;
        // A process that ended since the directory was read is simply gone.
        if (ReadProcessInfo(static_cast<int>(nPid), info))
            table.push_back(info);
    }
    ::closedir(pDir);
    return table;
}

namespace {

// Appends the children named in one thread's list. FALSE when the thread
// is there but has no list (a system without them).
bool ReadThreadChildren(const std::string& strTask, int nSelf, std::vector<PROCESSINFO>& children)
{
    const int fd = ::open((strTask + "/children").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A thread that has just ended took its list with it.
        return ::access(strTask.c_str(), F_OK) != 0;
    }
    std::string strList;
    char buffer[4096];
    for (;;) {
        const ssize_t nRead = ::read(fd, buffer, sizeof buffer);
        if (nRead > 0)
            strList.append(buffer, static_cast<size_t>(nRead));
        else if (nRead == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    const char* p = strList.c_str();
    for (;;) {
        char* pEnd = nullptr;
        const long nPid = std::strtol(p, &pEnd, 10);
        if (pEnd == p)
            return true;
        p = pEnd;
        PROCESSINFO info;
        if (nPid > 0 && ReadProcessInfo(static_cast<int>(nPid), info) && info.nParent == nSelf)
            children.push_back(info);
    }
}

} // namespace

std::vector<PROCESSINFO> ReadOwnChildren()
{
    std::vector<PROCESSINFO> children;
    const int nSelf = static_cast<int>(::getpid());
    // An orphan comes to one of our threads, not always the first, so every
    // thread's list is read.
    bool bListed = false;
    if (DIR* pTasks = ::opendir("/proc/self/task")) {
        bListed = true;
        while (const dirent* pEntry = ::readdir(pTasks)) {
            if (pEntry->d_name[0] == '.')
                continue;
            if (!ReadThreadChildren(std::string("/proc/self/task/") + pEntry->d_name, nSelf, children)) {
                bListed = false;
                break;
            }
        }
        ::closedir(pTasks);
    }
    if (bListed)
        return children;
    children.clear();
    for (const PROCESSINFO& info : ReadProcessTable()) {
        if (info.nParent == nSelf)
            children.push_back(info);
    }
    return children;
}
