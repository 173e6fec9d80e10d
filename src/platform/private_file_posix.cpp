#include "platform/private_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsAbsolute(const char* psz)
{
    return psz != nullptr && psz[0] == '/';
}

// Makes every missing directory of the path, the new ones 0700.
bool MakeDirectories(const std::string& strDir, std::string* pstrError)
{
    std::string strPart;
    size_t nAt = 0;
    while (nAt != std::string::npos) {
        nAt = strDir.find('/', nAt + 1);
        strPart = strDir.substr(0, nAt);
        if (strPart.empty())
            continue;
        if (mkdir(strPart.c_str(), 0700) != 0 && errno != EEXIST) {
            *pstrError = strPart + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(strDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *pstrError = strDir + ": not a directory";
        return false;
    }
    return true;
}

} // namespace

int CreatePrivateFile(const std::string& strDir, std::string* pstrError)
{
    std::string strError;
    if (strDir.empty()) {
        strError = "no directory";
    } else if (MakeDirectories(strDir, &strError)) {
#ifdef O_TMPFILE
        // A file without a name: nobody can open it by one, and it is gone
        // once closed.
        const int fdUnnamed = open(strDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fdUnnamed >= 0)
            return fdUnnamed;
        // Not every file system has unnamed files; a named one made with
        // O_EXCL and unlinked at once is as private.
#endif
        // mkstemp makes the name with O_EXCL and mode 0600; the name goes at
        // once, so the file lives only as long as its handle.
        std::string strTemplate = strDir + "/log-XXXXXX";
        const int fd = mkostemp(&strTemplate[0], O_CLOEXEC);
        if (fd >= 0) {
            unlink(strTemplate.c_str());
            fchmod(fd, 0600);
            return fd;
        }
        strError = strDir + ": " + std::strerror(errno);
    }
    if (pstrError)
        *pstrError = strError;
    return -1;
}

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
