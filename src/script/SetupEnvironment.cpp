#include "script/SetupEnvironment.h"

#include "platform/debug_output.h"
#include "platform/environment.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Extends one list variable; a list without entries leaves it exactly as it was.
// strUnset stands for the old value of a variable that is not set.
void PrependToVariable(const char* pszName, const std::string& strList, const std::string& strUnset = std::string())
{
    if (strList.empty())
        return;
    const std::string strOld = IsEnvironmentSet(pszName) ? GetEnvironmentText(pszName) : strUnset;
    const std::string strValue = PrependDirectoryList(strList, strOld);
    if (!strValue.empty())
        SetEnvironmentText(pszName, strValue.c_str());
}

} // namespace

std::string PrependDirectoryList(const std::string& strList, const std::string& strOld)
{
    std::string strResult;
    size_t nPos = 0;
    while (nPos <= strList.size()) {
        size_t nEnd = strList.find_first_of(";:", nPos);
        if (nEnd == std::string::npos)
            nEnd = strList.size();
        size_t nBegin = nPos;
        size_t nStop = nEnd;
        while (nBegin < nStop && IsBlank(strList[nBegin]))
            ++nBegin;
        while (nStop > nBegin && IsBlank(strList[nStop - 1]))
            --nStop;
        if (nStop > nBegin) {
            if (!strResult.empty())
                strResult += ':';
            strResult.append(strList, nBegin, nStop - nBegin);
        }
        nPos = nEnd + 1;
    }
    if (strResult.empty() || strOld.empty())
        return strResult;
    return strResult + ":" + strOld;
}

void SetupEnvironment(const CBuildScript& script)
{
    PrependToVariable("INCLUDE", script.m_szIncDir);
    PrependToVariable("LIB", script.m_szLibDir);
    // INCLUDE and LIB mean nothing to the compilers and linkers of this platform;
    // these are the variables they read.
    PrependToVariable("CPATH", script.m_szIncDir);
    PrependToVariable("LIBRARY_PATH", script.m_szLibDir);
    // An unset PATH means the system's default search path to the program
    // lookup; the list alone in its place would leave "sh" and "make" unfound.
    PrependToVariable("PATH", script.m_szExeDir, GetDefaultSearchPath());
    SetEnvironmentText("FKBASEDIR", script.m_szBaseDir.c_str());
    if (!script.m_szBaseDir.empty() && !SetCurrentDirectoryPath(script.m_szBaseDir.c_str()))
        DebugOutput("\nError! Base Directory is invalid.");
}
