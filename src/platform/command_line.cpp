#include "platform/command_line.h"

namespace {

bool IsSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n';
}

bool IsEscapableInDoubleQuotes(char ch)
{
    return ch == '"' || ch == '\\' || ch == '$' || ch == '`';
}

} // namespace

BOOL SplitCommandLine(const char* pszCommandLine, std::vector<std::string>& vecWords)
{
    vecWords.clear();
    if (!pszCommandLine)
        return TRUE;

    const char* p = pszCommandLine;
    std::string strWord;
    // A word exists from its first character or quote on, so '' yields "".
    bool bInWord = false;

    while (*p) {
        const char ch = *p;
        if (IsSeparator(ch)) {
            if (bInWord) {
                vecWords.push_back(strWord);
                strWord.clear();
                bInWord = false;
            }
            ++p;
            continue;
        }
        bInWord = true;
        if (ch == '\'') {
            const char* pEnd = p + 1;
            while (*pEnd && *pEnd != '\'')
                ++pEnd;
            if (!*pEnd) {
                vecWords.clear();
                return FALSE;
            }
            strWord.append(p + 1, pEnd);
            p = pEnd + 1;
        } else if (ch == '"') {
            ++p;
            for (;;) {
                if (!*p) {
                    vecWords.clear();
                    return FALSE;
                }
                if (*p == '"') {
                    ++p;
                    break;
                }
                if (*p == '\\' && p[1] && IsEscapableInDoubleQuotes(p[1])) {
                    strWord.push_back(p[1]);
                    p += 2;
                    continue;
                }
                strWord.push_back(*p);
                ++p;
            }
        } else if (ch == '\\') {
            if (!p[1]) {
                vecWords.clear();
                return FALSE;
            }
            strWord.push_back(p[1]);
            p += 2;
        } else {
            strWord.push_back(ch);
            ++p;
        }
    }
    if (bInWord)
        vecWords.push_back(strWord);
    return TRUE;
}
