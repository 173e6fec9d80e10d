// Splits arbitrary bytes, then checks that quoting each word and splitting the
// quoted line again gives back the same words.
#include "platform/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& strWord)
{
    std::string strOut = "'";
    for (char ch : strWord) {
        if (ch == '\'')
            strOut += "'\\''";
        else
            strOut += ch;
    }
    strOut += "'";
    return strOut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The splitter takes NUL-terminated text: the input ends at its first NUL.
    std::string strLine(reinterpret_cast<const char*>(pData), nSize);
    strLine = strLine.c_str();

    std::vector<std::string> vecWords;
    if (!SplitCommandLine(strLine.c_str(), vecWords)) {
        if (!vecWords.empty())
            std::abort();
        return 0;
    }
    std::string strQuoted;
    for (const std::string& strWord : vecWords) {
        if (!strQuoted.empty())
            strQuoted += ' ';
        strQuoted += Quote(strWord);
    }
    std::vector<std::string> vecAgain;
    if (!SplitCommandLine(strQuoted.c_str(), vecAgain) || vecAgain != vecWords)
        std::abort();
    return 0;
}
