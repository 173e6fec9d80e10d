/*
 * Changes the process-wide current directory, against which later relative paths resolve, and
 * turns a failure into one line of text.
 */
#include "session/StartDirectory.h"

#include "platform/environment.h"
#include "platform/last_error.h"

bool EnterStartDirectory(const std::string& strDirectory, std::string* pstrError)
{
    if (strDirectory.empty() || SetCurrentDirectoryPath(strDirectory.c_str()))
        return true;
    if (pstrError) {
        // Read first, because later calls could overwrite the error code.
        const DWORD dwError = GetLastErrorCode();
        std::string strReason;
        if (!GetErrorText(dwError, strReason))
            strReason = "error " + std::to_string(dwError);
        *pstrError = strDirectory + ": cannot enter the directory: " + strReason;
    }
    return false;
}
