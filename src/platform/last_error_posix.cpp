#include "platform/last_error.h"

#include <cerrno>
#include <cstring>

DWORD GetLastErrorCode()
{
    return static_cast<DWORD>(errno);
}

void SetLastErrorCode(DWORD dwError)
{
    errno = static_cast<int>(dwError);
}

BOOL GetErrorText(DWORD dwError, std::string& strText)
{
    strText.clear();
    char szBuffer[256];
    // The GNU variant: returns either szBuffer or a static text, never fails.
    const char* pszText = strerror_r(static_cast<int>(dwError), szBuffer, sizeof(szBuffer));
    if (!pszText || !*pszText)
        return FALSE;
    strText = pszText;
    return TRUE;
}
