#include "history/HistoryLocation.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string HistoryDirectory()
{
    const char* pszState = std::getenv("XDG_STATE_HOME");
    if (pszState && pszState[0] == '/')
        return std::string(pszState) + "/forgekit";
    std::string strHome;
    if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        strHome = pszHome;
    else if (const passwd* pEntry = ::getpwuid(::getuid()); pEntry && pEntry->pw_dir && pEntry->pw_dir[0] == '/')
        strHome = pEntry->pw_dir;
    if (strHome.empty())
        return std::string();
    return strHome + "/.local/state/forgekit";
}

std::string HistoryDatabasePath(const std::string& strDirectory)
{
    return strDirectory + "/history.sqlite3";
}

std::string KeptLogsDirectory(const std::string& strDirectory)
{
    return strDirectory + "/logs";
}
