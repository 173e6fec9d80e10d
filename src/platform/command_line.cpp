/*
 * Walks the line once with a single pointer, and each turn consumes a separator or one piece: a
 * quoted run, an escaped character or a plain one. Pieces collect in strWord until a separator or
 * the end of the line closes the word. The overload with a marker splits first and only then runs
 * ReplaceMarker over the finished words, so inserted text can't change where words end.
 */
#include "platform/command_line.h"

#include <cstring>

namespace {

bool IsSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n';
}

bool IsEscapableInDoubleQuotes(char ch)
{
    return ch == '"' || ch == '\\' || ch == '$' || ch == '`';
}

// ASCII only: the process locale must not change how a marker is matched.
char FoldAscii(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Needs nPos to be at most str.size(), or the unsigned subtraction would wrap and let the loop
// read past the end.
bool MatchesNoCase(const std::string& str, size_t nPos, const char* pszMarker, size_t nMarker)
{
    if (str.size() - nPos < nMarker)
        return false;
    for (size_t i = 0; i < nMarker; ++i) {
        if (FoldAscii(str[nPos + i]) != FoldAscii(pszMarker[i]))
            return false;
    }
    return true;
}

} // namespace

BOOL SplitCommandLine(const char* pszCommandLine, std::vector<std::string>& vecWords, std::vector<bool>* pvecQuoted)
{
    vecWords.clear();
    if (pvecQuoted)
        pvecQuoted->clear();
    if (!pszCommandLine)
        return TRUE;

    const char* p = pszCommandLine;
    std::string strWord;
    // A word exists from its first character or quote on, so '' yields "".
    bool bInWord = false;
    bool bQuoted = false;
    auto EndWord = [&] {
        vecWords.push_back(strWord);
        if (pvecQuoted)
            pvecQuoted->push_back(bQuoted);
        strWord.clear();
        bInWord = false;
        bQuoted = false;
    };
    // Words finished before the error are dropped too, so a caller never acts on half a line.
    auto Fail = [&] {
        vecWords.clear();
        if (pvecQuoted)
            pvecQuoted->clear();
        return FALSE;
    };

    while (*p) {
        const char ch = *p;
        if (IsSeparator(ch)) {
            if (bInWord)
                EndWord();
            ++p;
            continue;
        }
        bInWord = true;
        if (ch == '\'' || ch == '"' || ch == '\\')
            bQuoted = true;
        if (ch == '\'') {
            const char* pEnd = p + 1;
            while (*pEnd && *pEnd != '\'')
                ++pEnd;
            if (!*pEnd)
                return Fail();
            strWord.append(p + 1, pEnd);
            p = pEnd + 1;
        } else if (ch == '"') {
            ++p;
            for (;;) {
                if (!*p)
                    return Fail();
                if (*p == '"') {
                    ++p;
                    break;
                }
                // Before any other character the backslash is pushed by the code below: "\$" gives
                // $, while "\n" keeps both characters.
                if (*p == '\\' && p[1] && IsEscapableInDoubleQuotes(p[1])) {
                    strWord.push_back(p[1]);
                    p += 2;
                    continue;
                }
                strWord.push_back(*p);
                ++p;
            }
        } else if (ch == '\\') {
            if (!p[1])
                return Fail();
            strWord.push_back(p[1]);
            p += 2;
        } else {
            strWord.push_back(ch);
            ++p;
        }
    }
    if (bInWord)
        EndWord();
    return TRUE;
}

BOOL SplitCommandLine(const char* pszCommandLine, const char* pszMarker, const char* pszText,
                      std::vector<std::string>& vecWords)
{
    if (!SplitCommandLine(pszCommandLine, vecWords))
        return FALSE;
    for (std::string& strWord : vecWords)
        ReplaceMarker(strWord, pszMarker, pszText);
    return TRUE;
}

void ReplaceMarker(std::string& str, const char* pszMarker, const char* pszText)
{
    const size_t nMarker = pszMarker ? std::strlen(pszMarker) : 0;
    if (nMarker == 0)
        return;
    const char* pszInsert = pszText ? pszText : "";
    std::string strOut;
    strOut.reserve(str.size());
    size_t nPos = 0;
    while (nPos < str.size()) {
        // With marker %f and text x, a%F%f becomes axx: a is copied, then each match adds x and
        // skips two characters. Building strOut apart from str keeps inserted text from being
        // matched again.
        if (MatchesNoCase(str, nPos, pszMarker, nMarker)) {
            strOut += pszInsert;
            nPos += nMarker;
        } else {
            strOut += str[nPos++];
        }
    }
    str.swap(strOut);
}
