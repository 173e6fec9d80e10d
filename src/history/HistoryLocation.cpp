/*
 * Joins the history directory with the fixed names of the database and the log folder, and makes
 * that directory on disk. The two joining functions touch no file, so a path from them says
 * nothing about whether it exists.
 */
#include "history/HistoryLocation.h"

#include "platform/state_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string HistoryDirectory()
{
    return StateDirectory();
}

std::string HistoryDatabasePath(const std::string& strDirectory)
{
    return strDirectory + "/history.sqlite3";
}

std::string KeptLogsDirectory(const std::string& strDirectory)
{
    return strDirectory + "/logs";
}

bool MakeHistoryDirectory(const std::string& strDirectory, std::string* pstrReason)
{
    // Starts at 1 so that the leading slash gives no empty prefix: "/a/b" makes "/a", then "/a/b"
    // when find returns npos and substr takes the whole.
    for (size_t nSlash = strDirectory.find('/', 1);; nSlash = strDirectory.find('/', nSlash + 1)) {
        const std::string strPrefix = strDirectory.substr(0, nSlash);
        // EEXIST also comes for a plain file of that name, so the stat below decides.
        if (::mkdir(strPrefix.c_str(), 0700) != 0 && errno != EEXIST) {
            *pstrReason = "cannot make " + strDirectory + ": " + std::strerror(errno);
            return false;
        }
        if (nSlash == std::string::npos)
            break;
    }
    struct stat st;
    if (::stat(strDirectory.c_str(), &st) != 0) {
        *pstrReason = strDirectory + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *pstrReason = strDirectory + " is not a directory";
        return false;
    }
    if (::access(strDirectory.c_str(), W_OK | X_OK) != 0) {
        *pstrReason = strDirectory + " is not writable: " + std::strerror(errno);
        return false;
    }
    return true;
}
