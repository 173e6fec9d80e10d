/*
 * Finds the first word of a command line that needs a shell, and wraps a command for sh -c.
 * FindShellWord splits the line, tests its opening word as an assignment, then the unquoted words
 * in order for shell syntax. ShellCommandForm quotes the raw text and does not use that result.
 */
#include "exec/ShellWords.h"

#include "platform/command_line.h"

#include <vector>

namespace {

bool IsOperator(const std::string& strWord)
{
    static const char* const kOperators[] = { "&&", "||", "|", ";", "&", "|&", ";;", ">", ">>", "<", "<<", "<<<",
                                              "2>&1", "1>&2", ">&2", "&>", "&>>", "2>", "2>>", "1>", "1>>" };
    for (const char* pszOperator : kOperators)
        if (strWord == pszOperator)
            return true;
    return false;
}

bool IsShellWord(const std::string& strWord)
{
    if (IsOperator(strWord))
        return true;
    // A redirection glued to its file: >out.log, 2>/dev/null, <in.txt.
    for (const char* pszStart : { ">", "<", "2>", "1>", "&>" })
        if (strWord.rfind(pszStart, 0) == 0)
            return true;
    if (strWord.size() > 1 && strWord.back() == ';')
        return true;
    return strWord.find("&&") != std::string::npos || strWord.find("||") != std::string::npos
        || strWord.find('|') != std::string::npos;
}

bool IsAssignment(const std::string& strWord)
{
    const size_t nEquals = strWord.find('=');
    if (nEquals == std::string::npos || nEquals == 0)
        return false;
    for (size_t i = 0; i < nEquals; ++i) {
        const char ch = strWord[i];
        const bool bLetter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
        // A digit may not come first: A1=x passes, 1A=x does not, and --opt=x fails at its dash.
        if (!bLetter && !(i > 0 && ch >= '0' && ch <= '9'))
            return false;
    }
    return true;
}

} // namespace

std::string FindShellWord(const std::string& strCommand)
{
    std::vector<std::string> vecWords;
    std::vector<bool> vecQuoted;
    // A line that cannot be split gives the same empty result as one without shell words.
    if (!SplitCommandLine(strCommand.c_str(), vecWords, &vecQuoted) || vecWords.empty())
        return std::string();
    // Only the opening word counts: in make CC=gcc the second is an ordinary argument.
    if (!vecQuoted[0] && IsAssignment(vecWords[0]))
        return vecWords[0];
    for (size_t i = 0; i < vecWords.size(); ++i)
        if (!vecQuoted[i] && IsShellWord(vecWords[i]))
            return vecWords[i];
    return std::string();
}

std::string ShellCommandForm(const std::string& strCommand)
{
    std::string strForm = "sh -c '";
    for (const char ch : strCommand) {
        // Nothing can be escaped inside single quotes, so they are closed, an escaped quote added
        // and new ones opened: it's becomes 'it'\''s'.
        if (ch == '\'')
            strForm += "'\\''";
        else
            strForm += ch;
    }
    return strForm + "'";
}
