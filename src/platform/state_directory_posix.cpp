/*
 * Builds the path directly from the environment, with the user database as the last resort for the
 * home directory.
 */
#include "platform/state_directory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string StateDirectory()
{
    const char* pszState = std::getenv("XDG_STATE_HOME");
    if (pszState && pszState[0] == '/')
        return std::string(pszState) + "/forgekit";
    std::string strHome;
    // A relative HOME is passed over like an unset one.
    if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        strHome = pszHome;
    else if (const passwd* pEntry = ::getpwuid(::getuid()); pEntry && pEntry->pw_dir && pEntry->pw_dir[0] == '/')
        strHome = pEntry->pw_dir;
    return strHome.empty() ? std::string() : strHome + "/.local/state/forgekit";
}
