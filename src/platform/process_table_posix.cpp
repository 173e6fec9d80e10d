#include "platform/process_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
