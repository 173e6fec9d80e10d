// Scanning, lookup and in-memory changes of a profile file. Reading and replacing the
// file on disk live in the platform's own source beside this one.
#include "platform/profile_file.h"

#include <cstring>
#include <unordered_map>

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const size_t kBomSize = 3;

enum ELineKind { LINE_OTHER, LINE_COMMENT, LINE_SECTION, LINE_KEY };

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Fold(const std::string& str)
{
    std::string strFolded(str);
    for (char& c : strFolded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return strFolded;
}

size_t SkipBlanks(const std::string& str, size_t nPos, size_t nEnd)
{
    while (nPos < nEnd && IsBlank(str[nPos]))
        ++nPos;
    return nPos;
}

size_t TrimEnd(const std::string& str, size_t nBegin, size_t nEnd)
{
    while (nEnd > nBegin && IsBlank(str[nEnd - 1]))
        --nEnd;
    return nEnd;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// One line of the file exactly as it was read, plus what it means.
struct CLine
{
    std::string strText;  // without its line ending
    std::string strEol;   // "\r\n", "\n", or "" for a last line without one
    ELineKind nKind = LINE_OTHER;
    std::string strName;  // section or key name, trimmed, as written
    size_t nValueBegin = 0;  // key lines: first byte of the value after the blanks
    size_t nValueEnd = 0;    // key lines: end of the value before trailing blanks
};

void ScanLine(CLine& line, size_t nSkip)
{
    const std::string& s = line.strText;
    const size_t nEnd = s.size();
    line.nKind = LINE_OTHER;
    line.strName.clear();
    const size_t nFirst = SkipBlanks(s, nSkip, nEnd);
    if (nFirst == nEnd)
        return;
    if (s[nFirst] == ';') {
        line.nKind = LINE_COMMENT;
        return;
    }
    if (s[nFirst] == '[') {
        const size_t nClose = s.find(']', nFirst + 1);
        if (nClose == std::string::npos)
            return;
        const size_t nBegin = SkipBlanks(s, nFirst + 1, nClose);
        line.strName = s.substr(nBegin, TrimEnd(s, nBegin, nClose) - nBegin);
        line.nKind = LINE_SECTION;
        return;
    }
    const size_t nEq = s.find('=', nFirst);
    if (nEq == std::string::npos)
        return;
    const size_t nNameEnd = TrimEnd(s, nFirst, nEq);
    if (nNameEnd == nFirst)
        return;
    line.strName = s.substr(nFirst, nNameEnd - nFirst);
    line.nValueBegin = SkipBlanks(s, nEq + 1, nEnd);
    line.nValueEnd = TrimEnd(s, line.nValueBegin, nEnd);
    line.nKind = LINE_KEY;
}

std::string ValueOf(const CLine& line)
{
    size_t nBegin = line.nValueBegin;
    size_t nEnd = line.nValueEnd;
    if (nEnd - nBegin >= 2 && IsQuote(line.strText[nBegin]) && line.strText[nEnd - 1] == line.strText[nBegin]) {
        ++nBegin;
        --nEnd;
    }
    return line.strText.substr(nBegin, nEnd - nBegin);
}

// A value that reading would change (blanks or a quote pair around it) goes in quotes.
std::string EncodeValue(const std::string& strValue)
{
    if (strValue.empty())
        return strValue;
    const bool bBlankEdge = IsBlank(strValue.front()) || IsBlank(strValue.back());
    const bool bQuoted = strValue.size() >= 2 && IsQuote(strValue.front()) && strValue.back() == strValue.front();
    if (bBlankEdge || bQuoted)
        return "\"" + strValue + "\"";
    return strValue;
}

bool HasLineBreakOrNul(const std::string& str)
{
    return str.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool HasBlankEdge(const std::string& str)
{
    return !str.empty() && (IsBlank(str.front()) || IsBlank(str.back()));
}

// Copies strText cut to nSize - 1 bytes with a NUL; returns the bytes copied.
DWORD CopyCut(const std::string& strText, char* pszBuffer, DWORD nSize)
{
    if (!pszBuffer || nSize == 0)
        return 0;
    const size_t n = strText.size() < nSize - 1 ? strText.size() : nSize - 1;
    std::memcpy(pszBuffer, strText.data(), n);
    pszBuffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A list of names, each NUL-terminated and the list ended by one more NUL.
DWORD CopyList(const std::vector<std::string>& names, char* pszBuffer, DWORD nSize)
{
    if (!pszBuffer || nSize == 0)
        return 0;
    if (nSize == 1) {
        pszBuffer[0] = '\0';
        return 0;
    }
    size_t nPos = 0;
    for (const std::string& strName : names) {
        if (nPos + strName.size() + 1 < nSize) {
            std::memcpy(pszBuffer + nPos, strName.data(), strName.size());
            nPos += strName.size();
            pszBuffer[nPos++] = '\0';
            continue;
        }
        const size_t nRoom = nPos + 2 <= nSize ? nSize - 2 - nPos : 0;
        std::memcpy(pszBuffer + nPos, strName.data(), nRoom);
        pszBuffer[nSize - 2] = '\0';
        pszBuffer[nSize - 1] = '\0';
        return nSize - 2;
    }
    pszBuffer[nPos] = '\0';
    return static_cast<DWORD>(nPos);
}

} // namespace

// Lines are kept in blocks: block 0 holds what comes before the first section header,
// every later block starts with its header line. Adding a line to one block leaves the
// others and the section index untouched, so a batch of changes stays cheap.
struct CProfileFile::CData
{
    struct CBlock
    {
        std::vector<CLine> lines;
    };
    std::vector<CBlock> blocks;
    std::unordered_map<std::string, size_t> firstBlock;  // folded name -> block
    std::string strEol = "\n";
    bool bBom = false;

    CData() { blocks.resize(1); }

    const CBlock* FindBlock(const std::string& strSection) const
    {
        auto it = firstBlock.find(Fold(strSection));
        return it == firstBlock.end() ? nullptr : &blocks[it->second];
    }

    static const CLine* FindKey(const CBlock& block, const std::string& strKey)
    {
        const std::string strFolded = Fold(strKey);
        for (const CLine& line : block.lines) {
            if (line.nKind == LINE_KEY && line.strName.size() == strFolded.size() && Fold(line.strName) == strFolded)
                return &line;
        }
        return nullptr;
    }

    CLine* LastLine()
    {
        for (size_t i = blocks.size(); i-- > 0;) {
            if (!blocks[i].lines.empty())
                return &blocks[i].lines.back();
        }
        return nullptr;
    }
};

CProfileFile::CProfileFile() : m_pData(new CData) {}
CProfileFile::~CProfileFile() = default;
CProfileFile::CProfileFile(const CProfileFile& other) : m_pData(new CData(*other.m_pData)), m_strPath(other.m_strPath) {}

CProfileFile& CProfileFile::operator=(const CProfileFile& other)
{
    if (this != &other) {
        *m_pData = *other.m_pData;
        m_strPath = other.m_strPath;
    }
    return *this;
}

void CProfileFile::Parse(const std::string& strText)
{
    m_pData.reset(new CData);
    CData& d = *m_pData;
    d.bBom = strText.compare(0, kBomSize, kBom) == 0;
    bool bEolSeen = false;
    size_t nPos = 0;
    while (nPos < strText.size()) {
        size_t nNl = strText.find('\n', nPos);
        CLine line;
        if (nNl == std::string::npos) {
            line.strText = strText.substr(nPos);
            nPos = strText.size();
        } else {
            size_t nEnd = nNl;
            if (nEnd > nPos && strText[nEnd - 1] == '\r')
                --nEnd;
            line.strText = strText.substr(nPos, nEnd - nPos);
            line.strEol = strText.substr(nEnd, nNl + 1 - nEnd);
            nPos = nNl + 1;
            if (!bEolSeen) {
                d.strEol = line.strEol;
                bEolSeen = true;
            }
        }
        const bool bFirst = d.blocks.size() == 1 && d.blocks[0].lines.empty();
        ScanLine(line, bFirst && d.bBom ? kBomSize : 0);
        if (line.nKind == LINE_SECTION) {
            d.firstBlock.emplace(Fold(line.strName), d.blocks.size());
            d.blocks.emplace_back();
        }
        d.blocks.back().lines.push_back(std::move(line));
    }
}

std::string CProfileFile::Text() const
{
    size_t nSize = 0;
    for (const CData::CBlock& block : m_pData->blocks) {
        for (const CLine& line : block.lines)
            nSize += line.strText.size() + line.strEol.size();
    }
    std::string strText;
    strText.reserve(nSize);
    for (const CData::CBlock& block : m_pData->blocks) {
        for (const CLine& line : block.lines) {
            strText += line.strText;
            strText += line.strEol;
        }
    }
    return strText;
}

DWORD CProfileFile::GetString(const char* pszSection, const char* pszKey, const char* pszDefault,
                              char* pszBuffer, DWORD nSize) const
{
    if (!pszSection)
        return CopyList(SectionNames(), pszBuffer, nSize);
    const CData::CBlock* pBlock = m_pData->FindBlock(pszSection);
    if (!pszKey) {
        std::vector<std::string> keys;
        if (pBlock) {
            for (const CLine& line : pBlock->lines) {
                if (line.nKind == LINE_KEY)
                    keys.push_back(line.strName);
            }
        }
        return CopyList(keys, pszBuffer, nSize);
    }
    const CLine* pLine = pBlock ? CData::FindKey(*pBlock, pszKey) : nullptr;
    return CopyCut(pLine ? ValueOf(*pLine) : std::string(pszDefault ? pszDefault : ""), pszBuffer, nSize);
}

BOOL CProfileFile::FindValue(const std::string& strSection, const std::string& strKey, std::string& strValue) const
{
    strValue.clear();
    const CData::CBlock* pBlock = m_pData->FindBlock(strSection);
    const CLine* pLine = pBlock ? CData::FindKey(*pBlock, strKey) : nullptr;
    if (!pLine)
        return FALSE;
    strValue = ValueOf(*pLine);
    return TRUE;
}

BOOL CProfileFile::HasKeys(const std::string& strSection) const
{
    const CData::CBlock* pBlock = m_pData->FindBlock(strSection);
    if (!pBlock)
        return FALSE;
    for (const CLine& line : pBlock->lines) {
        if (line.nKind == LINE_KEY)
            return TRUE;
    }
    return FALSE;
}

std::vector<std::string> CProfileFile::SectionNames() const
{
    std::vector<std::string> names;
    const CData& d = *m_pData;
    for (size_t i = 1; i < d.blocks.size(); ++i) {
        const CLine& header = d.blocks[i].lines.front();
        auto it = d.firstBlock.find(Fold(header.strName));
        if (it != d.firstBlock.end() && it->second == i)
            names.push_back(header.strName);
    }
    return names;
}

BOOL CProfileFile::SetString(const std::string& strSection, const std::string& strKey, const std::string& strValue)
{
    if (strSection.empty() || HasBlankEdge(strSection) || HasLineBreakOrNul(strSection) ||
        strSection.find(']') != std::string::npos)
        return FALSE;
    if (strKey.empty() || HasBlankEdge(strKey) || HasLineBreakOrNul(strKey) ||
        strKey.find('=') != std::string::npos || strKey[0] == ';' || strKey[0] == '[')
        return FALSE;
    if (HasLineBreakOrNul(strValue))
        return FALSE;

    CData& d = *m_pData;
    const std::string strEncoded = EncodeValue(strValue);
    auto it = d.firstBlock.find(Fold(strSection));
    if (it == d.firstBlock.end()) {
        CLine* pLast = d.LastLine();
        if (pLast && pLast->strEol.empty())
            pLast->strEol = d.strEol;
        CData::CBlock block;
        CLine header;
        header.strText = "[" + strSection + "]";
        header.strEol = d.strEol;
        ScanLine(header, 0);
        block.lines.push_back(std::move(header));
        CLine line;
        line.strText = strKey + "=" + strEncoded;
        line.strEol = d.strEol;
        ScanLine(line, 0);
        block.lines.push_back(std::move(line));
        d.firstBlock.emplace(Fold(strSection), d.blocks.size());
        d.blocks.push_back(std::move(block));
        return TRUE;
    }

    CData::CBlock& block = d.blocks[it->second];
    const std::string strFolded = Fold(strKey);
    size_t nInsert = 1;  // just below the header when the section has no key yet
    for (size_t i = 0; i < block.lines.size(); ++i) {
        CLine& line = block.lines[i];
        if (line.nKind != LINE_KEY)
            continue;
        if (Fold(line.strName) == strFolded) {
            line.strText.replace(line.nValueBegin, std::string::npos, strEncoded);
            ScanLine(line, 0);
            return TRUE;
        }
        nInsert = i + 1;
    }
    CLine& before = block.lines[nInsert - 1];
    if (before.strEol.empty())
        before.strEol = d.strEol;
    CLine line;
    line.strText = strKey + "=" + strEncoded;
    line.strEol = d.strEol;
    ScanLine(line, 0);
    block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(nInsert), std::move(line));
    return TRUE;
}

DWORD GetProfileString(const char* pszSection, const char* pszKey, const char* pszDefault,
                       char* pszBuffer, DWORD nSize, const char* pszPath)
{
    CProfileFile file;
    file.Load(pszPath ? pszPath : "");
    return file.GetString(pszSection, pszKey, pszDefault, pszBuffer, nSize);
}

BOOL WriteProfileString(const char* pszSection, const char* pszKey, const char* pszValue, const char* pszPath)
{
    if (!pszSection || !pszKey || !pszPath)
        return FALSE;
    CProfileFile file;
    if (!file.Load(pszPath))
        return FALSE;
    if (!file.SetString(pszSection, pszKey, pszValue ? pszValue : ""))
        return FALSE;
    return file.Save();
}
