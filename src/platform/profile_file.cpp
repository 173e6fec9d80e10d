// Scanning, lookup and in-memory changes of a profile file. Reading and replacing the
// file on disk live in the platform's own source beside this one.
#include "platform/profile_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>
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

size_t SkipBlanks(std::string_view s, size_t nPos, size_t nEnd)
{
    while (nPos < nEnd && IsBlank(s[nPos]))
        ++nPos;
    return nPos;
}

size_t TrimEnd(std::string_view s, size_t nBegin, size_t nEnd)
{
    while (nEnd > nBegin && IsBlank(s[nEnd - 1]))
        --nEnd;
    return nEnd;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// Compares without regard to ASCII case, without making folded copies.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

enum EEol : unsigned char { EOL_NONE, EOL_LF, EOL_CRLF };

std::string_view EolText(EEol nEol)
{
    return nEol == EOL_CRLF ? std::string_view("\r\n") : nEol == EOL_LF ? std::string_view("\n") : std::string_view();
}

// One line of the file exactly as it was read, plus what it means. The text lies
// in one of the object's buffers (the file as read, or a line written later), so
// a file of many lines costs no string per line. Offsets are relative to the
// line's first byte.
struct CLine
{
    size_t nBuffer = 0;  // 0: the file's text; n: the n-th written line
    size_t nBegin = 0;   // without the line ending
    size_t nLength = 0;
    EEol nEol = EOL_NONE;
    ELineKind nKind = LINE_OTHER;
    size_t nNameBegin = 0;   // section or key name, trimmed, as written
    size_t nNameLength = 0;
    size_t nValueBegin = 0;  // key lines: first byte of the value after the blanks
    size_t nValueEnd = 0;    // key lines: end of the value before trailing blanks
};

void ScanLine(CLine& line, std::string_view s, size_t nSkip)
{
    const size_t nEnd = s.size();
    line.nKind = LINE_OTHER;
    line.nNameBegin = line.nNameLength = 0;
    const size_t nFirst = SkipBlanks(s, nSkip, nEnd);
    if (nFirst == nEnd)
        return;
    if (s[nFirst] == ';') {
        line.nKind = LINE_COMMENT;
        return;
    }
    if (s[nFirst] == '[') {
        const size_t nClose = s.find(']', nFirst + 1);
        if (nClose == std::string_view::npos)
            return;
        const size_t nBegin = SkipBlanks(s, nFirst + 1, nClose);
        line.nNameBegin = nBegin;
        line.nNameLength = TrimEnd(s, nBegin, nClose) - nBegin;
        line.nKind = LINE_SECTION;
        return;
    }
    const size_t nEq = s.find('=', nFirst);
    if (nEq == std::string_view::npos)
        return;
    const size_t nNameEnd = TrimEnd(s, nFirst, nEq);
    if (nNameEnd == nFirst)
        return;
    line.nNameBegin = nFirst;
    line.nNameLength = nNameEnd - nFirst;
    line.nValueBegin = SkipBlanks(s, nEq + 1, nEnd);
    line.nValueEnd = TrimEnd(s, line.nValueBegin, nEnd);
    line.nKind = LINE_KEY;
}

std::string ValueOf(const CLine& line, std::string_view s)
{
    size_t nBegin = line.nValueBegin;
    size_t nEnd = line.nValueEnd;
    if (nEnd - nBegin >= 2 && IsQuote(s[nBegin]) && s[nEnd - 1] == s[nBegin]) {
        ++nBegin;
        --nEnd;
    }
    return std::string(s.substr(nBegin, nEnd - nBegin));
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

// A run of lines, where they lie.
template <typename T>
struct CSpan
{
    T* pBegin;
    size_t nSize;
    T* begin() const { return pBegin; }
    T* end() const { return pBegin + nSize; }
    size_t size() const { return nSize; }
    bool empty() const { return nSize == 0; }
    T& operator[](size_t i) const { return pBegin[i]; }
};

// Lines are kept in blocks: block 0 holds what comes before the first section header,
// every later block starts with its header line. A block is a run of the lines as
// read until a line is added to it; then it holds its lines itself. Adding a line to
// one block leaves the others and the section index untouched, so a batch of changes
// stays cheap, and a large file costs one array of lines.
struct CProfileFile::CData
{
    struct CBlock
    {
        size_t nFirst = 0;  // its run in lines, while it holds none itself
        size_t nCount = 0;
        bool bOwn = false;  // own holds its lines
        bool bFirst = false;  // the first section of its name: the one lookups see
        std::vector<CLine> own;
    };
    std::string strSource;               // the file as read
    std::vector<CLine> lines;            // its lines
    std::vector<std::string> written;    // lines made by SetString, buffers 1, 2, ...
    std::vector<CBlock> blocks;
    std::unordered_map<std::string, size_t> firstBlock;  // folded name -> block
    EEol nEol = EOL_LF;
    bool bBom = false;

    CData() { blocks.resize(1); }

    std::string_view TextOf(const CLine& line) const
    {
        const std::string& strBuffer = line.nBuffer == 0 ? strSource : written[line.nBuffer - 1];
        return std::string_view(strBuffer).substr(line.nBegin, line.nLength);
    }

    std::string_view NameOf(const CLine& line) const
    {
        return TextOf(line).substr(line.nNameBegin, line.nNameLength);
    }

    CSpan<const CLine> Lines(const CBlock& block) const
    {
        return block.bOwn ? CSpan<const CLine>{block.own.data(), block.own.size()}
                          : CSpan<const CLine>{lines.data() + block.nFirst, block.nCount};
    }

    CSpan<CLine> Lines(CBlock& block)
    {
        return block.bOwn ? CSpan<CLine>{block.own.data(), block.own.size()}
                          : CSpan<CLine>{lines.data() + block.nFirst, block.nCount};
    }

    // The block's lines as its own, to add to.
    std::vector<CLine>& Owned(CBlock& block)
    {
        if (!block.bOwn) {
            const auto first = lines.begin() + static_cast<std::ptrdiff_t>(block.nFirst);
            block.own.assign(first, first + static_cast<std::ptrdiff_t>(block.nCount));
            block.bOwn = true;
        }
        return block.own;
    }

    // New text for a line: a line written before keeps its buffer.
    void Rewrite(CLine& line, std::string strText)
    {
        if (line.nBuffer == 0) {
            line = MakeLine(std::move(strText), line.nEol);
            return;
        }
        std::string& strBuffer = written[line.nBuffer - 1];
        strBuffer = std::move(strText);
        line.nBegin = 0;
        line.nLength = strBuffer.size();
        ScanLine(line, strBuffer, 0);
    }

    // A line of new text, kept in a buffer of its own.
    CLine MakeLine(std::string strText, EEol nEolOfLine)
    {
        written.push_back(std::move(strText));
        CLine line;
        line.nBuffer = written.size();
        line.nLength = written.back().size();
        line.nEol = nEolOfLine;
        ScanLine(line, written.back(), 0);
        return line;
    }

    const CBlock* FindBlock(const std::string& strSection) const
    {
        auto it = firstBlock.find(Fold(strSection));
        return it == firstBlock.end() ? nullptr : &blocks[it->second];
    }

    const CLine* FindKey(const CBlock& block, const std::string& strKey) const
    {
        for (const CLine& line : Lines(block)) {
            if (line.nKind == LINE_KEY && line.nNameLength == strKey.size() && EqualNoCase(NameOf(line), strKey))
                return &line;
        }
        return nullptr;
    }

    bool HasKeyLine(const CBlock& block) const
    {
        const CSpan<const CLine> span = Lines(block);
        return std::any_of(span.begin(), span.end(), [](const CLine& line) { return line.nKind == LINE_KEY; });
    }

    CLine* LastLine()
    {
        for (size_t i = blocks.size(); i-- > 0;) {
            const CSpan<CLine> span = Lines(blocks[i]);
            if (!span.empty())
                return &span[span.size() - 1];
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
    d.strSource = strText;
    const std::string& src = d.strSource;
    d.bBom = src.compare(0, kBomSize, kBom) == 0;
    bool bEolSeen = false;
    std::vector<CLine>& lines = d.lines;
    lines.reserve(static_cast<size_t>(std::count(src.begin(), src.end(), '\n')) + 1);
    std::vector<size_t> headers;  // index of each section header line
    size_t nPos = 0;
    while (nPos < src.size()) {
        const size_t nNl = src.find('\n', nPos);
        CLine line;
        line.nBegin = nPos;
        if (nNl == std::string::npos) {
            line.nLength = src.size() - nPos;
            nPos = src.size();
        } else {
            size_t nEnd = nNl;
            line.nEol = EOL_LF;
            if (nEnd > nPos && src[nEnd - 1] == '\r') {
                --nEnd;
                line.nEol = EOL_CRLF;
            }
            line.nLength = nEnd - nPos;
            nPos = nNl + 1;
            if (!bEolSeen) {
                d.nEol = line.nEol;
                bEolSeen = true;
            }
        }
        ScanLine(line, d.TextOf(line), lines.empty() && d.bBom ? kBomSize : 0);
        if (line.nKind == LINE_SECTION)
            headers.push_back(lines.size());
        lines.push_back(line);
    }
    d.blocks.resize(headers.size() + 1);
    d.firstBlock.reserve(headers.size());
    size_t nFrom = 0;
    for (size_t b = 0; b <= headers.size(); ++b) {
        const size_t nTo = b < headers.size() ? headers[b] : lines.size();
        d.blocks[b].nFirst = nFrom;
        d.blocks[b].nCount = nTo - nFrom;
        if (b > 0)
            d.blocks[b].bFirst = d.firstBlock.emplace(Fold(std::string(d.NameOf(lines[nFrom]))), b).second;
        nFrom = nTo;
    }
}

std::string CProfileFile::Text() const
{
    const CData& d = *m_pData;
    size_t nSize = 0;
    for (const CData::CBlock& block : d.blocks) {
        for (const CLine& line : d.Lines(block))
            nSize += line.nLength + EolText(line.nEol).size();
    }
    std::string strText;
    strText.reserve(nSize);
    for (const CData::CBlock& block : d.blocks) {
        for (const CLine& line : d.Lines(block)) {
            strText += d.TextOf(line);
            strText += EolText(line.nEol);
        }
    }
    return strText;
}

DWORD CProfileFile::GetString(const char* pszSection, const char* pszKey, const char* pszDefault,
                              char* pszBuffer, DWORD nSize) const
{
    if (!pszSection)
        return CopyList(SectionNames(), pszBuffer, nSize);
    const CData& d = *m_pData;
    const CData::CBlock* pBlock = d.FindBlock(pszSection);
    if (!pszKey) {
        std::vector<std::string> keys;
        if (pBlock) {
            for (const CLine& line : d.Lines(*pBlock)) {
                if (line.nKind == LINE_KEY)
                    keys.emplace_back(d.NameOf(line));
            }
        }
        return CopyList(keys, pszBuffer, nSize);
    }
    const CLine* pLine = pBlock ? d.FindKey(*pBlock, pszKey) : nullptr;
    return CopyCut(pLine ? ValueOf(*pLine, d.TextOf(*pLine)) : std::string(pszDefault ? pszDefault : ""), pszBuffer,
                   nSize);
}

BOOL CProfileFile::FindValue(const std::string& strSection, const std::string& strKey, std::string& strValue) const
{
    strValue.clear();
    const CData& d = *m_pData;
    const CData::CBlock* pBlock = d.FindBlock(strSection);
    const CLine* pLine = pBlock ? d.FindKey(*pBlock, strKey) : nullptr;
    if (!pLine)
        return FALSE;
    strValue = ValueOf(*pLine, d.TextOf(*pLine));
    return TRUE;
}

BOOL CProfileFile::FindValues(const std::string& strSection, const std::vector<std::string>& keys,
                              std::vector<std::string>& values) const
{
    const CData& d = *m_pData;
    values.assign(keys.size(), std::string());
    const CData::CBlock* pBlock = d.FindBlock(strSection);
    if (!pBlock)
        return FALSE;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (const CLine* pLine = d.FindKey(*pBlock, keys[k]))
            values[k] = ValueOf(*pLine, d.TextOf(*pLine));
    }
    return d.HasKeyLine(*pBlock) ? TRUE : FALSE;
}

BOOL CProfileFile::HasKeys(const std::string& strSection) const
{
    const CData::CBlock* pBlock = m_pData->FindBlock(strSection);
    return pBlock && m_pData->HasKeyLine(*pBlock) ? TRUE : FALSE;
}

std::vector<std::string> CProfileFile::SectionNames() const
{
    std::vector<std::string> names;
    const CData& d = *m_pData;
    names.reserve(d.firstBlock.size());
    for (size_t i = 1; i < d.blocks.size(); ++i) {
        if (d.blocks[i].bFirst)
            names.emplace_back(d.NameOf(d.Lines(d.blocks[i])[0]));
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
        if (pLast && pLast->nEol == EOL_NONE)
            pLast->nEol = d.nEol;
        CData::CBlock block;
        block.bOwn = true;
        block.own.push_back(d.MakeLine("[" + strSection + "]", d.nEol));
        block.own.push_back(d.MakeLine(strKey + "=" + strEncoded, d.nEol));
        block.bFirst = true;
        d.firstBlock.emplace(Fold(strSection), d.blocks.size());
        d.blocks.push_back(std::move(block));
        return TRUE;
    }

    CData::CBlock& block = d.blocks[it->second];
    const CSpan<CLine> span = d.Lines(block);
    size_t nInsert = 1;  // just below the header when the section has no key yet
    for (size_t i = 0; i < span.size(); ++i) {
        CLine& line = span[i];
        if (line.nKind != LINE_KEY)
            continue;
        if (line.nNameLength == strKey.size() && EqualNoCase(d.NameOf(line), strKey)) {
            std::string strText(d.TextOf(line).substr(0, line.nValueBegin));
            strText += strEncoded;
            d.Rewrite(line, std::move(strText));
            return TRUE;
        }
        nInsert = i + 1;
    }
    CLine line = d.MakeLine(strKey + "=" + strEncoded, d.nEol);
    std::vector<CLine>& own = d.Owned(block);
    CLine& before = own[nInsert - 1];
    if (before.nEol == EOL_NONE)
        before.nEol = d.nEol;
    own.insert(own.begin() + static_cast<std::ptrdiff_t>(nInsert), line);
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
