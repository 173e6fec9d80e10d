#include "script/BuildScript.h"

#include "platform/command_line.h"
#include "platform/environment.h"
#include "script/IniFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char kScriptName[] = "Forgekit.ini";
const char kCommon[] = "Common";
const char kBaseDirMarker[] = "%basedir%";
const char kItemPrefix[] = "item";
const size_t kItemPrefixLength = 4;

std::string Expanded(std::string strValue, const std::string& strBaseDir)
{
    CBuildScript::ExpandBaseDir(strValue, strBaseDir.c_str());
    return strValue;
}

std::string OrDefault(const std::string& strValue, const char* pszDefault)
{
    return strValue.empty() ? std::string(pszDefault) : strValue;
}

// The decimal number at the start of the text, as atoi reads it, kept inside the
// range of int instead of overflowing.
int LeadingNumber(const std::string& strValue)
{
    const long nValue = std::strtol(strValue.c_str(), nullptr, 10);
    if (nValue > INT_MAX)
        return INT_MAX;
    if (nValue < INT_MIN)
        return INT_MIN;
    return static_cast<int>(nValue);
}

// ASCII only: the process locale, which the application sets from the user's, must
// not change how names and markers are matched.
bool StartsWithNoCase(const char* pszText, const char* pszPrefix, size_t nLength)
{
    for (size_t i = 0; i < nLength; ++i) {
        char c = pszText[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != pszPrefix[i])
            return false;
    }
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The numbers n for which the file has a section named "Item%d" of n, ascending.
// Walking these instead of every number up to the declared count gives the same
// records, and a huge "Items" value cannot keep the walk busy.
std::vector<int> ItemSectionNumbers(const std::vector<std::string>& names)
{
    std::vector<int> numbers;
    for (const std::string& strName : names) {
        if (strName.size() <= kItemPrefixLength || strName.size() > kItemPrefixLength + 10)
            continue;
        if (!StartsWithNoCase(strName.c_str(), kItemPrefix, kItemPrefixLength))
            continue;
        if (strName[kItemPrefixLength] == '0')
            continue;  // "Item%d" never writes a leading zero
        long long nNumber = 0;
        bool bDigits = true;
        for (size_t i = kItemPrefixLength; i < strName.size() && bDigits; ++i) {
            bDigits = IsDigit(strName[i]);
            nNumber = nNumber * 10 + (strName[i] - '0');
        }
        if (bDigits && nNumber <= INT_MAX)
            numbers.push_back(static_cast<int>(nNumber));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::string ItemSectionName(long long n)
{
    return "Item" + std::to_string(n);
}

} // namespace

int CheckStateFromSelect(const char* pszSelect)
{
    if (!pszSelect)
        return -1;
    if (StartsWithNoCase(pszSelect, "yes", 3))
        return 1;
    if (StartsWithNoCase(pszSelect, "no", 2))
        return 0;
    return -1;
}

const char* SelectFromCheckState(int nCheckState)
{
    if (nCheckState == 1)
        return "yes";
    if (nCheckState == 0)
        return "no";
    return "";
}

CBuildScript::CBuildScript() : m_nItems(0)
{
    const std::string strDir = GetCurrentDirectoryPath();
    if (!strDir.empty())
        m_strPath = strDir + (strDir.back() == '/' ? "" : "/") + kScriptName;
}

CBuildScript::~CBuildScript() = default;

BOOL CBuildScript::Read()
{
    CIniFile ini;
    ini.SetPath(m_strPath);

    m_szProject = OrDefault(ini.ReadString(kCommon, "Project"), "Forgeworks 2008");
    m_szAuthor = OrDefault(ini.ReadString(kCommon, "Author"), "Quillon");
    m_nItems = LeadingNumber(ini.ReadString(kCommon, "Items"));
    m_szComments = OrDefault(ini.ReadString(kCommon, "Comments"), "Please provide me a Forgekit.ini file.");
    m_szBaseDir = ini.ReadString(kCommon, "BaseDir");
    // Command lines are kept as written: the base directory goes into the words
    // after the line is split, so its blanks and quotes stay its own.
    m_szPreCompile = ini.ReadString(kCommon, "PreCompile");
    m_szPostCompile = ini.ReadString(kCommon, "PostCompile");
    m_szIncDir = Expanded(ini.ReadString(kCommon, "IncDir"), m_szBaseDir);
    m_szLibDir = Expanded(ini.ReadString(kCommon, "LibDir"), m_szBaseDir);
    m_szExeDir = Expanded(ini.ReadString(kCommon, "ExeDir"), m_szBaseDir);
    m_bTerminal = CheckStateFromSelect(ini.ReadString(kCommon, "Terminal").c_str()) == 1;

    m_Items.clear();
    m_ItemSections.clear();
    const std::vector<int> numbers = ItemSectionNumbers(ini.SectionNames());
    const std::vector<std::string> keys = {"Component", "Comments", "Command", "Select"};
    std::vector<std::string> values;
    // Sized once: a doubling vector of 100,000 records would hold room for 131,072.
    m_Items.reserve(numbers.size());
    m_ItemSections.reserve(numbers.size());
    for (int n : numbers) {
        if (n > m_nItems)
            break;
        const std::string strSection = ItemSectionName(n);
        if (!ini.ReadSection(strSection.c_str(), keys, values))
            continue;
        BUILDITEM item;
        item.szComponent = std::move(values[0]);
        item.szComments = std::move(values[1]);
        item.szCommand = std::move(values[2]);
        item.szSelect = std::move(values[3]);
        m_Items.push_back(std::move(item));
        m_ItemSections.push_back(strSection);
    }
    return TRUE;
}

void CBuildScript::ExpandBaseDir(std::string& str, const char* pszBaseDir)
{
    ReplaceMarker(str, kBaseDirMarker, pszBaseDir);
}

const char* CBuildScript::BaseDirMarker()
{
    return kBaseDirMarker;
}

BOOL CBuildScript::WriteSelections(const std::vector<std::pair<std::string, std::string>>& sectionValuePairs)
{
    if (sectionValuePairs.empty())
        return TRUE;
    CIniFile ini;
    ini.SetPath(m_strPath);
    return ini.WriteStrings("Select", sectionValuePairs, CIniFile::EXISTING_ONLY);
}

std::string CBuildScript::ItemSection(size_t i) const
{
    if (i < m_ItemSections.size())
        return m_ItemSections[i];
    return ItemSectionName(static_cast<long long>(i) + 1);
}
