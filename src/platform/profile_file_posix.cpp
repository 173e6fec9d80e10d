// Reading a profile file from disk and replacing it atomically.
#include "platform/profile_file.h"

#include "platform/private_file.h"
#include "platform/state_directory.h"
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

void SyncDirectory(const std::string& strDir);

// Reads the whole file behind fd from its start.
bool ReadAllAt(int fd, std::string& strData)
{
    strData.clear();
    char buffer[65536];
    for (off_t nAt = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, nAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        strData.append(buffer, static_cast<size_t>(n));
        nAt += n;
    }
}

bool WriteAllAt(int fd, const std::string& strData)
{
    for (size_t nAt = 0; nAt < strData.size();) {
        const ssize_t n = ::pwrite(fd, strData.data() + nAt, strData.size() - nAt, static_cast<off_t>(nAt));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nAt += static_cast<size_t>(n);
    }
    return true;
}

// A hash of the text a rewrite leaves, to tell a finished rewrite from a
// torn one (FNV-1a: tearing is no adversary).
unsigned long long TextHash(const std::string& strData)
{
    unsigned long long nHash = 14695981039346656037ULL;
    for (unsigned char ch : strData)
        nHash = (nHash ^ ch) * 1099511628211ULL;
    return nHash;
}

// Where the copies of files being rewritten in place are kept: the user's
// state directory, $XDG_STATE_HOME/forgekit (~/.local/state/forgekit).
std::string CopyDirectory()
{
    return StateDirectory();
}

// The copy of a file is named after the file itself (device and inode), so
// the next start finds it from the script's path alone.
std::string CopyPath(const struct stat& st)
{
    const std::string strDir = CopyDirectory();
    if (strDir.empty())
        return std::string();
    char szName[96];
    std::snprintf(szName, sizeof szName, "/rewrite-%llx-%llx.copy", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return strDir + szName;
}

// The copy: a header with the file's path, the old text's length and the
// new text's length and hash, then the old text.
std::string CopyHeader(const std::string& strTarget, const std::string& strOld, const std::string& strNew)
{
    char szSizes[128];
    std::snprintf(szSizes, sizeof szSizes, "%zu %zu %016llx\n", strOld.size(), strNew.size(), TextHash(strNew));
    return "forgekit rewrite copy 1\n" + std::to_string(strTarget.size()) + "\n" + strTarget + "\n" + szSizes;
}

struct CCOPY
{
    std::string strTarget;
    std::string strOld;
    size_t nNewSize = 0;
    unsigned long long nNewHash = 0;
};

bool ParseCopy(const std::string& strCopy, CCOPY& copy)
{
    const std::string strMagic = "forgekit rewrite copy 1\n";
    if (strCopy.compare(0, strMagic.size(), strMagic) != 0)
        return false;
    size_t nAt = strMagic.size();
    char* pEnd = nullptr;
    const unsigned long long nPath = std::strtoull(strCopy.c_str() + nAt, &pEnd, 10);
    nAt = static_cast<size_t>(pEnd - strCopy.c_str());
    if (nAt >= strCopy.size() || strCopy[nAt] != '\n' || nPath > strCopy.size() - nAt - 1)
        return false;
    copy.strTarget = strCopy.substr(nAt + 1, nPath);
    nAt += 1 + nPath;
    if (nAt >= strCopy.size() || strCopy[nAt] != '\n')
        return false;
    unsigned long long nOld = 0, nNew = 0, nHash = 0;
    int nRead = 0;
    if (std::sscanf(strCopy.c_str() + nAt + 1, "%llu %llu %llx\n%n", &nOld, &nNew, &nHash, &nRead) != 3 || nRead <= 0)
        return false;
    nAt += 1 + static_cast<size_t>(nRead);
    if (strCopy.size() - nAt != nOld)
        return false;
    copy.strOld = strCopy.substr(nAt);
    copy.nNewSize = static_cast<size_t>(nNew);
    copy.nNewHash = nHash;
    return true;
}

// Writes the copy of the old text in one step: it is made without a name and
// given its name only once it is whole and on disk, so the name never shows
// half a copy. FALSE (errno EEXIST) when a copy of this file is there
// already: an earlier rewrite was cut short and its copy must stay.
bool WriteCopy(const std::string& strCopyPath, const std::string& strContent)
{
    const std::string strDir = DirectoryOf(strCopyPath);
    std::string strError, strTemp;
    int fd = CreatePrivateFile(strDir, ".rewrite-", false, nullptr, &strError);
    bool bNamed = false;
    if (fd < 0)
        return false;
    bool bOk = WriteAll(fd, strContent.data(), strContent.size()) && ::fsync(fd) == 0;
    if (bOk) {
        char szSelf[64];
        std::snprintf(szSelf, sizeof szSelf, "/proc/self/fd/%d", fd);
        bNamed = ::linkat(AT_FDCWD, szSelf, AT_FDCWD, strCopyPath.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!bNamed && errno == EEXIST)
            bOk = false;
    }
    int nError = errno;
    ::close(fd);
    if (bOk && !bNamed) {
        // No file without a name here: a named one, linked to the copy's
        // name (which fails if it is taken) and then let go of.
        fd = CreatePrivateFile(strDir, ".rewrite-", true, &strTemp, &strError);
        if (fd < 0)
            return false;
        bOk = WriteAll(fd, strContent.data(), strContent.size()) && ::fsync(fd) == 0
              && ::link(strTemp.c_str(), strCopyPath.c_str()) == 0;
        nError = errno;
        ::close(fd);
        ::unlink(strTemp.c_str());
        bNamed = bOk;
    }
    if (!bOk || !bNamed) {
        errno = nError;
        return false;
    }
    SyncDirectory(strDir);
    return true;
}

// Writes the text over the file itself: the only way to keep a file whose
// directory the user cannot write, or whose owner, attributes or hard links a
// replacement would not keep. Owner, group, mode, ACLs and links stay. A copy
// of the old text is kept in the state directory until the new text is on
// disk, so a process killed half-way leaves the old script, the new one, or
// a copy from which RestoreInterruptedRewrite puts the old one back.
bool RewriteInPlace(const std::string& strTarget, const std::string& strData)
{
    const int fd = ::open(strTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::string strOld, strCopyPath;
    bool bOk = ::fstat(fd, &st) == 0;
    if (bOk && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        bOk = false;
    }
    bOk = bOk && ReadAllAt(fd, strOld);
    if (bOk && strOld == strData) {
        ::close(fd);
        return true;
    }
    if (bOk) {
        strCopyPath = CopyPath(st);
        if (strCopyPath.empty()) {
            errno = ENOENT;
            bOk = false;
        }
    }
    bOk = bOk && WriteCopy(strCopyPath, CopyHeader(strTarget, strOld, strData) + strOld);
    const bool bCopied = bOk;
    bOk = bOk && WriteAllAt(fd, strData) && ::ftruncate(fd, static_cast<off_t>(strData.size())) == 0
          && ::fsync(fd) == 0;
    int nError = errno;
    bOk = ::close(fd) == 0 && bOk;
    if (!bOk && errno != 0)
        nError = errno;
    // A failed write leaves the copy for the next start, unless the file is
    // still the old one.
    if (bCopied && !bOk) {
        std::string strNow;
        const int fdCheck = ::open(strTarget.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fdCheck >= 0 && ReadAllAt(fdCheck, strNow) && strNow == strOld)
            ::unlink(strCopyPath.c_str());
        if (fdCheck >= 0)
            ::close(fdCheck);
    } else if (bCopied) {
        ::unlink(strCopyPath.c_str());
    }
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

    // A replacement would split a file of several names: the other names
    // would keep the old text.
    if (bExists && st.st_nlink > 1)
        return RewriteInPlace(strTarget, strData) ? TRUE : FALSE;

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

BOOL RestoreInterruptedRewrite(const std::string& strPath, std::string* pstrNotice)
{
    if (pstrNotice)
        pstrNotice->clear();
    std::string strTarget;
    struct stat st;
    if (strPath.empty() || !ResolveLinks(strPath, strTarget) || ::stat(strTarget.c_str(), &st) != 0
        || !S_ISREG(st.st_mode))
        return FALSE;
    const std::string strCopyPath = CopyPath(st);
    if (strCopyPath.empty())
        return FALSE;
    std::string strCopy;
    const int fdCopy = ::open(strCopyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fdCopy < 0)
        return FALSE;
    struct stat stCopy;
    const bool bRead = ::fstat(fdCopy, &stCopy) == 0 && S_ISREG(stCopy.st_mode) && ReadAllAt(fdCopy, strCopy);
    ::close(fdCopy);
    CCOPY copy;
    // Another file may have come to the same device and inode since; a copy
    // is this file's only when the name it was written through still names
    // this file (the same one, or another of its hard links).
    struct stat stNamed;
    if (!bRead || !ParseCopy(strCopy, copy) || ::stat(copy.strTarget.c_str(), &stNamed) != 0
        || stNamed.st_dev != st.st_dev || stNamed.st_ino != st.st_ino)
        return FALSE;
    const int fd = ::open(strTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return FALSE;
    std::string strNow;
    bool bOk = ReadAllAt(fd, strNow);
    const bool bWhole = bOk && (strNow == copy.strOld
                                || (strNow.size() == copy.nNewSize && TextHash(strNow) == copy.nNewHash));
    bool bRestored = false;
    if (bOk && !bWhole) {
        // Cut short: old text and new mixed. The old one goes back, in place
        // again; the copy stays until it is on disk.
        bOk = WriteAllAt(fd, copy.strOld) && ::ftruncate(fd, static_cast<off_t>(copy.strOld.size())) == 0
              && ::fsync(fd) == 0;
        bRestored = bOk;
    }
    bOk = ::close(fd) == 0 && bOk;
    if (!bOk)
        return FALSE;
    ::unlink(strCopyPath.c_str());
    if (bRestored && pstrNotice)
        *pstrNotice = "The last write of " + strPath + " was cut short; the script as it was before it has been put back.";
    return bRestored ? TRUE : FALSE;
}

