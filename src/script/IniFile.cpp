#include "script/IniFile.h"

namespace {

const DWORD kValueBufferSize = 255;
const DWORD kKeyListBufferSize = 90;

} // namespace

CIniFile::CIniFile() : m_bLoaded(false), m_dwLastResult(0) {}

void CIniFile::SetPath(const std::string& strPath)
{
    m_strPath = strPath;
    m_bLoaded = false;
}

void CIniFile::EnsureLoaded()
{
    if (m_bLoaded)
        return;
    m_Profile.Load(m_strPath);
    m_bLoaded = true;
}

std::string CIniFile::ReadString(const char* pszSection, const char* pszKey)
{
    EnsureLoaded();
    char szBuffer[kValueBufferSize];
    m_dwLastResult = m_Profile.GetString(pszSection ? pszSection : "", pszKey ? pszKey : "", "", szBuffer,
                                         kValueBufferSize);
    return std::string(szBuffer);
}

bool CIniFile::HasSection(const char* pszSection)
{
    EnsureLoaded();
    char szBuffer[kKeyListBufferSize];
    m_dwLastResult = m_Profile.GetString(pszSection ? pszSection : "", nullptr, "", szBuffer, kKeyListBufferSize);
    return m_dwLastResult > 0;
}

std::vector<std::string> CIniFile::SectionNames()
{
    EnsureLoaded();
    return m_Profile.SectionNames();
}

BOOL CIniFile::WriteString(const char* pszSection, const char* pszKey, const char* pszValue)
{
    return WriteStrings(pszKey, {{pszSection ? pszSection : "", pszValue ? pszValue : ""}});
}

BOOL CIniFile::WriteStrings(const char* pszKey, const std::vector<std::pair<std::string, std::string>>& sectionValuePairs)
{
    if (sectionValuePairs.empty())
        return TRUE;
    // Scanned anew: the write must build on the file as it is now, not as it was at
    // this object's first lookup.
    CProfileFile profile;
    BOOL bOk = profile.Load(m_strPath);
    if (bOk) {
        bool bChanged = false;
        for (const auto& pair : sectionValuePairs) {
            if (profile.SetString(pair.first, pszKey ? pszKey : "", pair.second))
                bChanged = true;
            else
                bOk = FALSE;
        }
        if (bChanged && !profile.Save()) {
            bOk = FALSE;
        } else if (bChanged) {
            m_Profile = profile;
            m_bLoaded = true;
        }
    }
    m_dwLastResult = bOk ? 1 : 0;
    return bOk;
}
