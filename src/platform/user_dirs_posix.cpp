/*
 * Finds each base directory by falling through from its variable to HOME to the user database.
 * AbsolutePath filters all three sources, so an empty string is the one signal to try the next.
 */
#include "platform/user_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// An absolute path without trailing slashes; empty for anything else.
std::string AbsolutePath(const char* pszPath)
{
    std::string strPath = pszPath != nullptr && pszPath[0] == '/' ? pszPath : "";
    // Stopping at one character keeps the root: "///" becomes "/", not an empty string that would
    // count as unset.
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    return strPath;
}

std::string HomeDirectory()
{
    std::string strHome = AbsolutePath(std::getenv("HOME"));
    if (!strHome.empty())
        return strHome;
    const struct passwd* pEntry = ::getpwuid(::geteuid());
    return pEntry != nullptr ? AbsolutePath(pEntry->pw_dir) : std::string();
}

std::string BaseDirectory(const char* pszVariable, const char* pszUnderHome)
{
    const std::string strSet = AbsolutePath(std::getenv(pszVariable));
    if (!strSet.empty())
        return strSet;
    const std::string strHome = HomeDirectory();
    if (strHome.empty())
        return std::string();
    // A home of "/" is dropped here, giving "/.config" rather than "//.config".
    return (strHome == "/" ? std::string() : strHome) + pszUnderHome;
}

} // namespace

std::string UserConfigHome()
{
    return BaseDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string UserStateHome()
{
    return BaseDirectory("XDG_STATE_HOME", "/.local/state");
}

std::string UserCacheHome()
{
    return BaseDirectory("XDG_CACHE_HOME", "/.cache");
}
