#include "script/SetupEnvironment.h"

#include "platform/debug_output.h"
#include "platform/environment.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Extends one list variable; a list without entries leaves it exactly as it was.
void PrependToVariable(const char* pszName, const char* pszList)
{
    if (!*pszList)
        return;
    const std::string strValue = PrependDirectoryList(pszList, GetEnvironmentText(pszName));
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
    PrependToVariable("PATH", script.m_szExeDir);
    SetEnvironmentText("FKBASEDIR", script.m_szBaseDir);
    if (script.m_szBaseDir[0] && !SetCurrentDirectoryPath(script.m_szBaseDir))
        DebugOutput("\nError! Base Directory is invalid.");
}
