/*
 * Wraps the C library's calls for the environment and the current directory, turning their
 * failures into FALSE or empty text. The functions that take a variable's name check it with
 * IsValidName before the system sees it. Texts are returned as copies, so later changes to the
 * environment don't affect them.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

bool IsValidName(const char* pszName)
{
    return pszName && *pszName && !std::strchr(pszName, '=');
}

} // namespace

std::string GetEnvironmentText(const char* pszName)
{
    if (!IsValidName(pszName))
        return std::string();
    const char* pszValue = std::getenv(pszName);
    return pszValue ? std::string(pszValue) : std::string();
}

BOOL IsEnvironmentSet(const char* pszName)
{
    return IsValidName(pszName) && std::getenv(pszName) != nullptr;
}

BOOL SetEnvironmentText(const char* pszName, const char* pszValue)
{
    if (!IsValidName(pszName))
        return FALSE;
    return ::setenv(pszName, pszValue ? pszValue : "", 1) == 0;
}

BOOL UnsetEnvironmentText(const char* pszName)
{
    if (!IsValidName(pszName))
        return FALSE;
    return ::unsetenv(pszName) == 0;
}

std::string GetCurrentDirectoryPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // Only ERANGE means the path didn't fit, so the buffer doubles (4096, then 8192) and the
        // call repeats; other errors end the search.
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

BOOL SetCurrentDirectoryPath(const char* pszPath)
{
    if (!pszPath || !*pszPath)
        return FALSE;
    return ::chdir(pszPath) == 0;
}

std::string GetDefaultSearchPath()
{
    const size_t nSize = ::confstr(_CS_PATH, nullptr, 0);
    if (nSize <= 1)
        return std::string();
    std::string strPath(nSize, '\0');
    if (::confstr(_CS_PATH, &strPath[0], nSize) != nSize)
        return std::string();
    // confstr counts the closing NUL: "/bin:/usr/bin" reports 14 and is cut to 13 characters.
    strPath.resize(nSize - 1);
    return strPath;
}
