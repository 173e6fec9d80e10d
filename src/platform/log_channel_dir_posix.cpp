#include "platform/log_channel_dir.h"

#include "platform/local_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kChannelPrefix[] = "Forgekit-";

// Absolute, without trailing slashes; empty for anything else and for the
// root, which is no place of one user's.
std::string AbsoluteDirectory(const char* pszDir)
{
    std::string strDir = pszDir && pszDir[0] == '/' ? pszDir : "";
    while (!strDir.empty() && strDir.back() == '/')
        strDir.pop_back();
    return strDir;
}

// Under the temporary root the user asked for, as every temporary file is.
std::string TmpLogChannelDirectory()
{
    std::string strRoot = AbsoluteDirectory(std::getenv("TMPDIR"));
    if (strRoot.empty())
        strRoot = "/tmp";
    return strRoot + "/forgekit-" + std::to_string(::geteuid());
}

// A directory of ours that nobody else may enter or change, reached without
// a symbolic link.
bool IsPrivateDirectory(const std::string& strDir)
{
    struct stat st;
    return ::lstat(strDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

std::string ModeText(mode_t nMode)
{
    char szText[8];
    std::snprintf(szText, sizeof szText, "%04o", static_cast<unsigned>(nMode & 07777));
    return szText;
}

// Why strDir cannot hold channels as it is, after a missing one was created
// and one of ours was closed to others; empty when it can.
std::string MakeUsable(const std::string& strDir)
{
    if (::mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("cannot be created (") + std::strerror(errno) + ")";
    struct stat st;
    if (::lstat(strDir.c_str(), &st) != 0)
        return std::string("cannot be examined (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "is no directory";
    if (st.st_uid != ::geteuid())
        return "belongs to user " + std::to_string(st.st_uid);
    if ((st.st_mode & 077) == 0)
        return std::string();
    // Ours, but open: close it through a descriptor, so a link put in its
    // place meanwhile is never followed.
    const int fdDir = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fdDir < 0)
        return std::string("cannot be opened (") + std::strerror(errno) + ")";
    std::string strWhy;
    struct stat stOpen;
    if (::fstat(fdDir, &stOpen) != 0 || stOpen.st_uid != ::geteuid())
        strWhy = "changed while it was examined";
    else if (::fchmod(fdDir, 0700) != 0)
        strWhy = "has mode " + ModeText(st.st_mode) + " and cannot be closed (" + std::strerror(errno) + ")";
    ::close(fdDir);
    return strWhy;
}

// The directories PrepareLogChannelDirectory made fresh and has not removed.
std::mutex g_freshLock;
std::set<std::string> g_fresh;

// What OpenLogChannelDirectory chose, for the usual directory it was asked.
struct OPENED
{
    std::mutex lock;
    std::string strAsked;
    std::string strDir;

    // At exit a fresh directory goes with the program; its channels have
    // gone before.
    ~OPENED() { RemoveLogChannelDirectory(strDir); }
};

OPENED g_opened;

} // namespace

std::string DefaultLogChannelDirectory()
{
    const std::string strDir = AbsoluteDirectory(std::getenv("XDG_RUNTIME_DIR"));
    // A relative, root or shared runtime directory is no session's own.
    if (!strDir.empty() && IsPrivateDirectory(strDir))
        return strDir;
    return TmpLogChannelDirectory();
}

std::vector<std::string> LogChannelDirectories()
{
    const std::string strUsual = DefaultLogChannelDirectory();
    std::vector<std::string> vecDirs{strUsual};
    // Only the one under the temporary root can have been taken by someone
    // else and so have fresh ones beside it: "<usual>-XXXXXX".
    if (strUsual != TmpLogChannelDirectory())
        return vecDirs;
    const size_t nSlash = strUsual.rfind('/');
    const std::string strParent = nSlash == 0 ? std::string("/") : strUsual.substr(0, nSlash);
    const std::string strPrefix = strUsual.substr(nSlash + 1) + "-";
    DIR* pDir = ::opendir(strParent.c_str());
    if (!pDir)
        return vecDirs;
    std::vector<std::string> vecFresh;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName.size() != strPrefix.size() + 6 || strName.compare(0, strPrefix.size(), strPrefix) != 0)
            continue;
        const std::string strDir = (strParent == "/" ? "" : strParent) + "/" + strName;
        if (IsPrivateDirectory(strDir))
            vecFresh.push_back(strDir);
    }
    ::closedir(pDir);
    std::sort(vecFresh.begin(), vecFresh.end());
    vecDirs.insert(vecDirs.end(), vecFresh.begin(), vecFresh.end());
    return vecDirs;
}

std::string LogChannelPath(const std::string& strDir, int nPid)
{
    return strDir + "/" + kChannelPrefix + std::to_string(nPid > 0 ? nPid : ::getpid());
}

int LogChannelOwner(const std::string& strFileName)
{
    const size_t nPrefix = sizeof(kChannelPrefix) - 1;
    if (strFileName.compare(0, nPrefix, kChannelPrefix) != 0 || strFileName.size() == nPrefix
        || strFileName.size() > nPrefix + 9 || strFileName[nPrefix] == '0')
        return 0;
    int nPid = 0;
    for (size_t i = nPrefix; i < strFileName.size(); ++i) {
        const char c = strFileName[i];
        if (c < '0' || c > '9')
            return 0;
        nPid = nPid * 10 + (c - '0');
    }
    return nPid;
}

std::vector<int> ListLogChannels(const std::string& strDir)
{
    std::vector<int> vecOwners;
    if (!IsPrivateDirectory(strDir))
        return vecOwners;
    DIR* pDir = ::opendir(strDir.c_str());
    if (!pDir)
        return vecOwners;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const int nOwner = LogChannelOwner(pEntry->d_name);
        struct stat st;
        if (nOwner > 0 && ::lstat((strDir + "/" + pEntry->d_name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)
            && st.st_uid == ::geteuid())
            vecOwners.push_back(nOwner);
    }
    ::closedir(pDir);
    return vecOwners;
}

LOGCHANNELDIR PrepareLogChannelDirectory(const std::string& strDir)
{
    LOGCHANNELDIR result;
    const std::string strWhy = MakeUsable(strDir);
    if (strWhy.empty()) {
        result.strDir = strDir;
        return result;
    }
    // Beside the asked one, so it is under the same temporary root; mkdtemp
    // makes it 0700 and never takes a name that exists.
    std::string strTemplate = strDir + "-XXXXXX";
    if (!::mkdtemp(&strTemplate[0])) {
        result.strError = "the log channel directory " + strDir + " " + strWhy
                          + ", and no private directory could be made beside it (" + std::strerror(errno) + ")";
        return result;
    }
    {
        std::lock_guard<std::mutex> guard(g_freshLock);
        g_fresh.insert(strTemplate);
    }
    result.strDir = strTemplate;
    result.strNotice = "the log channel directory " + strDir + " " + strWhy + "; using " + strTemplate + " instead";
    return result;
}

LOGCHANNELDIR OpenLogChannelDirectory()
{
    const std::string strAsked = DefaultLogChannelDirectory();
    LOGCHANNELDIR result;
    if (strAsked != TmpLogChannelDirectory()) {
        // The session's own runtime directory, private as it is.
        result.strDir = strAsked;
        return result;
    }
    std::lock_guard<std::mutex> guard(g_opened.lock);
    if (strAsked == g_opened.strAsked && IsPrivateDirectory(g_opened.strDir)) {
        result.strDir = g_opened.strDir;
        return result;
    }
    RemoveLogChannelDirectory(g_opened.strDir);
    g_opened.strAsked.clear();
    g_opened.strDir.clear();
    result = PrepareLogChannelDirectory(strAsked);
    if (!result.strDir.empty()) {
        g_opened.strAsked = strAsked;
        g_opened.strDir = result.strDir;
    }
    return result;
}

void RemoveLogChannelDirectory(const std::string& strDir)
{
    std::lock_guard<std::mutex> guard(g_freshLock);
    if (g_fresh.count(strDir) > 0 && (::rmdir(strDir.c_str()) == 0 || errno == ENOENT))
        g_fresh.erase(strDir);
}

void RemoveStaleLogChannels()
{
    for (const std::string& strDir : LogChannelDirectories()) {
        for (int nOwner : ListLogChannels(strDir)) {
            if (nOwner != ::getpid())
                RemoveStaleLocalChannel(LogChannelPath(strDir, nOwner));
        }
    }
}
