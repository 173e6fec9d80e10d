#include "platform/private_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Fail(const std::string& strWhat, std::string* pstrError)
{
    if (pstrError)
        *pstrError = strWhat + ": " + std::strerror(errno);
    return false;
}

// Makes the directory and its missing parents; the ones made are 0700.
bool MakeDirectory(const std::string& strDirectory, std::string* pstrError)
{
    struct stat st;
    if (::stat(strDirectory.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return Fail(strDirectory, pstrError);
    }
    const size_t nSlash = strDirectory.find_last_of('/');
    if (nSlash != std::string::npos && nSlash > 0 && !MakeDirectory(strDirectory.substr(0, nSlash), pstrError))
        return false;
    if (::mkdir(strDirectory.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(strDirectory, pstrError);
    return true;
}

} // namespace

int CreatePrivateFile(const std::string& strDirectory, const std::string& strPrefix, bool bKeepName,
                      std::string* pstrPath, std::string* pstrError)
{
    if (pstrPath)
        pstrPath->clear();
    if (strDirectory.empty()) {
        errno = ENOENT;
        Fail("no directory", pstrError);
        return -1;
    }
    if (!MakeDirectory(strDirectory, pstrError))
        return -1;
#ifdef O_TMPFILE
    if (!bKeepName) {
        const int fd = ::open(strDirectory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask may only take bits away; 0600 is asked for again all the same.
            ::fchmod(fd, 0600);
            return fd;
        }
        // Other errors (the file system cannot, the kernel is old) leave the
        // named way; one that says the directory is unusable ends here.
        if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT || errno == ENOENT
            || errno == ENOTDIR) {
            Fail(strDirectory, pstrError);
            return -1;
        }
    }
#endif
    std::string strTemplate = strDirectory + "/" + strPrefix + "XXXXXX";
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    // mkstemp creates with O_EXCL and mode 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(strDirectory, pstrError);
        return -1;
    }
    ::fchmod(fd, 0600);
    if (!bKeepName)
        ::unlink(name.data());
    else if (pstrPath)
        *pstrPath = name.data();
    return fd;
}

namespace {

bool IsAbsolute(const char* psz)
{
    return psz != nullptr && psz[0] == '/';
}

} // namespace

std::string PrivateCacheDirectory()
{
    const char* pszCache = std::getenv("XDG_CACHE_HOME");
    if (IsAbsolute(pszCache))
        return std::string(pszCache) + "/forgekit";
    const char* pszHome = std::getenv("HOME");
    if (IsAbsolute(pszHome))
        return std::string(pszHome) + "/.cache/forgekit";
    return std::string();
}

std::string TemporaryDirectory()
{
    const char* pszTmp = std::getenv("TMPDIR");
    return IsAbsolute(pszTmp) ? std::string(pszTmp) : std::string("/tmp");
}

std::string DescriptorPath(int fd)
{
    // The process's own descriptor table reaches files that have no name.
    return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
}
