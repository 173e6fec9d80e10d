// Reading a profile file from disk and replacing it atomically.
#include "platform/profile_file.h"

#include "platform/write_all.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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
    errno = ELOOP;
    return false;
}


// The stem of every temporary file written beside strTarget: ".NAME." and then
// "PID-COUNTER-STAMP.tmp".
std::string TemporaryStem(const std::string& strTarget)
{
    return "." + BaseNameOf(strTarget) + ".";
}

// Removes the temporary files that writers of strTarget which are no longer alive
// left behind (killed half-way through a write). A file whose writer still runs,
// or whose writer cannot be told, stays.
void RemoveStaleTemporaries(const std::string& strTarget)
{
    const std::string strDir = DirectoryOf(strTarget);
    const std::string strStem = TemporaryStem(strTarget);
    DIR* pDir = ::opendir(strDir.c_str());
    if (!pDir)
        return;
    const long nOwnPid = static_cast<long>(::getpid());
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName.size() <= strStem.size() + 4 || strName.compare(0, strStem.size(), strStem) != 0
            || strName.compare(strName.size() - 4, 4, ".tmp") != 0)
            continue;
        const char* pszPid = strName.c_str() + strStem.size();
        char* pszEnd = nullptr;
        errno = 0;
        const long nPid = std::strtol(pszPid, &pszEnd, 10);
        if (errno != 0 || pszEnd == pszPid || *pszEnd != '-' || nPid <= 0 || nPid == nOwnPid
            || nPid > static_cast<long>(INT_MAX))
            continue;
        // ESRCH only: EPERM means a live process of another user.
        if (::kill(static_cast<pid_t>(nPid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(pDir), strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(pDir), strName.c_str(), 0);
    }
    ::closedir(pDir);
}

// A new, exclusively created file beside the target, created with nMode from the
// start so that no moment shows its contents to more readers than nMode allows.
int CreateTemporary(const std::string& strTarget, mode_t nMode, std::string& strTemp)
{
    static std::atomic<unsigned> s_nCounter{0};
    const std::string strStem = DirectoryOf(strTarget) + "/" + TemporaryStem(strTarget);
    for (int nTry = 0; nTry < 100; ++nTry) {
        char szSuffix[64];
        std::snprintf(szSuffix, sizeof(szSuffix), "%ld-%u-%lx.tmp", static_cast<long>(::getpid()), ++s_nCounter,
                      static_cast<unsigned long>(std::clock()) ^ static_cast<unsigned long>(std::time(nullptr)));
        strTemp = strStem + szSuffix;
        const int fd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, nMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The names of the extended attributes of a file (its POSIX ACLs among them, as
// "system.posix_acl_access"); empty for a file system without them.
bool ListAttributes(const std::string& strPath, int fd, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t nSize = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(strPath.c_str(), nullptr, 0);
        if (nSize < 0)
            return errno == ENOTSUP;
        if (nSize == 0)
            return true;
        buffer.resize(static_cast<size_t>(nSize));
        const ssize_t nGot = fd >= 0 ? ::flistxattr(fd, buffer.data(), buffer.size())
                                     : ::listxattr(strPath.c_str(), buffer.data(), buffer.size());
        if (nGot < 0 && errno == ERANGE)
            continue;  // grew in between
        if (nGot < 0)
            return false;
        for (size_t nPos = 0; nPos < static_cast<size_t>(nGot);) {
            const std::string strName(buffer.data() + nPos);
            nPos += strName.size() + 1;
            if (!strName.empty())
                names.push_back(strName);
        }
        return true;
    }
}

// Gives fdTo exactly the extended attributes of strFrom, its ACLs included: those
// the new file got from the directory's default ACL and the source lacks go.
// These are the plain xattr calls, so no ACL library is needed.
bool CopyAttributes(const std::string& strFrom, int fdTo)
{
    std::vector<std::string> source;
    std::vector<std::string> target;
    if (!ListAttributes(strFrom, -1, source) || !ListAttributes(std::string(), fdTo, target))
        return false;
    for (const std::string& strName : target) {
        if (std::find(source.begin(), source.end(), strName) == source.end()
            && ::fremovexattr(fdTo, strName.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    std::vector<char> value;
    for (const std::string& strName : source) {
        ssize_t nSize = ::getxattr(strFrom.c_str(), strName.c_str(), nullptr, 0);
        if (nSize < 0)
            return false;
        value.resize(static_cast<size_t>(nSize) + 1);
        nSize = ::getxattr(strFrom.c_str(), strName.c_str(), value.data(), value.size());
        if (nSize < 0 || ::fsetxattr(fdTo, strName.c_str(), value.data(), static_cast<size_t>(nSize), 0) != 0)
            return false;
    }
    return true;
}

// Gives the temporary file the owner, group, extended attributes and mode of the
// file it replaces. false when one of them cannot be carried over.
bool CarryOverMetadata(const std::string& strTarget, const struct stat& st, int fd)
{
    struct stat stTemp;
    if (::fstat(fd, &stTemp) != 0)
        return false;
    // Only the superuser may give a file away, and only a member may give it a
    // group: anyone else cannot replace another user's file without changing it.
    if ((stTemp.st_uid != st.st_uid || stTemp.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        return false;
    if (!CopyAttributes(strTarget, fd))
        return false;
    // Last: a change of owner clears the set-id bits, and the ACL's mask entry is
    // the group bits of the mode.
    return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// The only way left when no file can be created beside the target: write the text
// over the file itself, then cut it to length and flush it to disk. Owner, group,
// mode, ACLs and attributes stay those of the file; a crash half-way can leave a
// mix of old and new text, which is why this is the last way.
bool RewriteInPlace(const std::string& strTarget, const std::string& strData)
{
    const int fd = ::open(strTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool bOk = ::fstat(fd, &st) == 0;
    if (bOk && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        bOk = false;
    }
    bOk = bOk && WriteAll(fd, strData.data(), strData.size()) && ::ftruncate(fd, static_cast<off_t>(strData.size())) == 0
          && ::fsync(fd) == 0;
    const int nError = errno;
    bOk = ::close(fd) == 0 && bOk;
    if (!bOk && errno == 0)
        errno = nError;
    return bOk;
}

void SyncDirectory(const std::string& strDir)
{
    const int fd = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// FALSE with the reason in errno.
BOOL ReplaceFile(const std::string& strPath, const std::string& strData, bool bCreate)
{
    std::string strTarget;
    if (strPath.empty()) {
        errno = ENOENT;
        return FALSE;
    }
    if (!ResolveLinks(strPath, strTarget))
        return FALSE;

    struct stat st;
    const bool bExists = ::stat(strTarget.c_str(), &st) == 0;
    if (bExists) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return FALSE;
        }
        // A file nobody may write is read-only even for the superuser, who passes
        // every access check: its owner marked it so on purpose.
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return FALSE;
        }
        if (::access(strTarget.c_str(), W_OK) != 0)
            return FALSE;
    } else if (errno != ENOENT || !bCreate) {
        return FALSE;
    }

    RemoveStaleTemporaries(strTarget);
    std::string strTemp;
    // Owner bits only until owner and group are those of the file it replaces.
    const int fd = CreateTemporary(strTarget, bExists ? (st.st_mode & 0700) : 0666, strTemp);
    if (fd < 0) {
        if (bExists && (errno == EACCES || errno == EPERM))
            return RewriteInPlace(strTarget, strData) ? TRUE : FALSE;
        return FALSE;
    }
    bool bOk = WriteAll(fd, strData.data(), strData.size());
    bool bInPlace = false;
    if (bOk && bExists && !CarryOverMetadata(strTarget, st, fd))
        bInPlace = true;
    bOk = bOk && !bInPlace && ::fsync(fd) == 0;
    int nError = errno;
    bOk = ::close(fd) == 0 && bOk;
    bOk = bOk && ::rename(strTemp.c_str(), strTarget.c_str()) == 0;
    if (!bOk) {
        if (errno != 0 && !bInPlace)
            nError = errno;
        ::unlink(strTemp.c_str());
        if (bInPlace)
            return RewriteInPlace(strTarget, strData) ? TRUE : FALSE;
        errno = nError;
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
    if (m_strPath.empty()) {
        errno = EBADF;
        return FALSE;
    }
    return ReplaceFile(m_strPath, Text(), true);
}

BOOL CProfileFile::SaveExisting() const
{
    if (m_strPath.empty()) {
        errno = EBADF;
        return FALSE;
    }
    return ReplaceFile(m_strPath, Text(), false);
}

BOOL CProfileFile::SaveAs(const std::string& strPath) const
{
    return ReplaceFile(strPath, Text(), true);
}
