/*
 * Answers lookups in a profile file from one cached scan and writes through a fresh one. The
 * reading methods first call EnsureLoaded, which scans the file unless a scan for the current path
 * is already held, and SetPath makes the next lookup scan again. WriteStrings changes a separate
 * copy, saves it, and only then puts it in place of the cache, so a failed write leaves lookups as
 * they were.
 */
#include "script/IniFile.h"

#include "platform/last_error.h"

#include <cerrno>

namespace {

const DWORD kInvalidName = EINVAL;

// A text ends at a NUL byte, as the platform's own profile call ends it; no
// command line or name can carry one further.
void CutAtNul(std::string& strValue)
{
    // c_str() is measured up to the first NUL: five characters "ab", NUL, "cd" shrink to "ab", and
    // a text without a NUL keeps its size.
    strValue.resize(std::char_traits<char>::length(strValue.c_str()));
}

} // namespace

CIniFile::CIniFile() : m_bLoaded(false) {}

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
    // Set whatever Load returned, so a file that could not be read is not tried again at each
    // lookup.
    m_bLoaded = true;
}

std::string CIniFile::ReadString(const char* pszSection, const char* pszKey)
{
    EnsureLoaded();
    std::string strValue;
    m_Profile.FindValue(pszSection ? pszSection : "", pszKey ? pszKey : "", strValue);
    CutAtNul(strValue);
    return strValue;
}

bool CIniFile::ReadSection(const char* pszSection, const std::vector<std::string>& keys,
                           std::vector<std::string>& values)
{
    EnsureLoaded();
    const bool bHasKeys = m_Profile.FindValues(pszSection ? pszSection : "", keys, values);
    for (std::string& strValue : values)
        CutAtNul(strValue);
    return bHasKeys;
}

bool CIniFile::HasSection(const char* pszSection)
{
    EnsureLoaded();
    const bool bHasKeys = m_Profile.HasKeys(pszSection ? pszSection : "");
    return bHasKeys;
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

BOOL CIniFile::WriteStrings(const char* pszKey, const std::vector<std::pair<std::string, std::string>>& sectionValuePairs,
                            EMissingFile nMissing)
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
        // One refused name does not stop the save below: with one good and one bad pair the good
        // one is written and the result is still FALSE.
        if (!bOk)
            SetLastErrorCode(kInvalidName);
        const BOOL bSaved = bChanged && (nMissing == EXISTING_ONLY ? profile.SaveExisting() : profile.Save());
        if (bChanged && !bSaved) {
            bOk = FALSE;
        } else if (bChanged) {
            m_Profile = profile;
            m_bLoaded = true;
        }
    }
    return bOk;
}
