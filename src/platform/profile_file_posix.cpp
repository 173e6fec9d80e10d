// Reading a profile file from disk and replacing it atomically.
#include "platform/profile_file.h"

#include "platform/write_all.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& strPath)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    if (nSlash == 0)
        return "/";
    return strPath.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& strPath)
{
    const size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// Follows symbolic links to the file they finally name, which need not exist yet.
// Writing through the link keeps the link itself, as an editor saving the file would.
bool ResolveLinks(const std::string& strPath, std::string& strTarget)
{
    strTarget = strPath;
    for (int nHops = 0; nHops < 40; ++nHops) {
        struct stat st;
        if (::lstat(strTarget.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        char szLink[PATH_MAX];
        const ssize_t n = ::readlink(strTarget.c_str(), szLink, sizeof(szLink) - 1);
        if (n <= 0)
            return false;
        const std::string strLink(szLink, static_cast<size_t>(n));
        strTarget = strLink[0] == '/' ? strLink : DirectoryOf(strTarget) + "/" + strLink;
    }
    return false;
}


// A new, exclusively created file beside the target. Created with 0666 so the umask
// and the directory's default ACL decide a new script's permissions.
int CreateTemporary(const std::string& strTarget, std::string& strTemp)
{
    static std::atomic<unsigned> s_nCounter{0};
    const std::string strStem = DirectoryOf(strTarget) + "/." + BaseNameOf(strTarget) + ".";
    for (int nTry = 0; nTry < 100; ++nTry) {
        char szSuffix[64];
        std::snprintf(szSuffix, sizeof(szSuffix), "%ld-%u-%lx.tmp", static_cast<long>(::getpid()), ++s_nCounter,
                      static_cast<unsigned long>(std::clock()) ^ static_cast<unsigned long>(std::time(nullptr)));
        strTemp = strStem + szSuffix;
        const int fd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncDirectory(const std::string& strDir)
{
    const int fd = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

BOOL ReplaceFile(const std::string& strPath, const std::string& strData)
{
    std::string strTarget;
    if (strPath.empty() || !ResolveLinks(strPath, strTarget))
        return FALSE;

    struct stat st;
    const bool bExists = ::stat(strTarget.c_str(), &st) == 0;
    if (bExists) {
        if (!S_ISREG(st.st_mode))
            return FALSE;
        // A file nobody may write is read-only even for the superuser, who passes
        // every access check: its owner marked it so on purpose.
        if ((st.st_mode & 0222) == 0 || ::access(strTarget.c_str(), W_OK) != 0)
            return FALSE;
    } else if (errno != ENOENT) {
        return FALSE;
    }

    std::string strTemp;
    const int fd = CreateTemporary(strTarget, strTemp);
    if (fd < 0)
        return FALSE;
    bool bOk = WriteAll(fd, strData.data(), strData.size());
    if (bOk && bExists) {
        bOk = ::fchmod(fd, st.st_mode & 07777) == 0;
        if (bOk && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the superuser may give the file away; the group is kept where allowed.
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
    }
    bOk = bOk && ::fsync(fd) == 0;
    bOk = ::close(fd) == 0 && bOk;
    bOk = bOk && ::rename(strTemp.c_str(), strTarget.c_str()) == 0;
    if (!bOk) {
        ::unlink(strTemp.c_str());
        return FALSE;
    }
    SyncDirectory(DirectoryOf(strTarget));
    return TRUE;
}

} // namespace

BOOL CProfileFile::Load(const std::string& strPath)
{
    Parse(std::string());
    m_strPath.clear();
    if (strPath.empty())
        return FALSE;
    // Non-blocking, so a FIFO or device named like the script can never stall the reader.
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT)
            return FALSE;
        m_strPath = strPath;
        return TRUE;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    std::string strData;
    strData.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FALSE;
        }
        if (n == 0)
            break;
        strData.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    Parse(strData);
    m_strPath = strPath;
    return TRUE;
}

BOOL CProfileFile::Save() const
{
    if (m_strPath.empty())
        return FALSE;
    return ReplaceFile(m_strPath, Text());
}

BOOL CProfileFile::SaveAs(const std::string& strPath) const
{
    return ReplaceFile(strPath, Text());
}
