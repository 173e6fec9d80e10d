/*
 * Checks how SplitCommandLine cuts a line into words: quoting, escapes, pieces that touch, lines
 * it must refuse, and a null line. Every call gets a vector that already holds a word, so a result
 * that was appended to or left untouched shows up as a failure.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* pszLine;
    std::vector<std::string> vecWords;
};

// Brackets keep word boundaries visible: one word "a b" gives [a b], two words give [a][b], and a
// single empty word gives [], while no words at all give an empty string.
std::string Describe(const std::vector<std::string>& vecWords)
{
    std::string strOut;
    for (const std::string& s : vecWords)
        strOut += "[" + s + "]";
    return strOut;
}

} // namespace

TEST(SplitCommandLine, SplitsLikeAShellWithoutExpanding)
{
    const SplitCase cases[] = {
        { "", {} },
        { " \t \n ", {} },
        { "make", { "make" } },
        { "  gcc   -O2\t-o Main  main.c ", { "gcc", "-O2", "-o", "Main", "main.c" } },
        // Nothing is a shell operator or pattern.
        { "echo a;b | c && d $(pwd) `id` * ~ $HOME > out", { "echo", "a;b", "|", "c", "&&", "d", "$(pwd)", "`id`", "*", "~", "$HOME", ">", "out" } },
        // Single quotes keep everything, backslashes and double quotes too.
        { "echo 'a  b' '\\n' '\"'", { "echo", "a  b", "\\n", "\"" } },
        { "''", { "" } },
        { "a '' b", { "a", "", "b" } },
        { "\"\"", { "" } },
        // Double quotes group; a backslash escapes only " \\ $ ` inside them.
        { "echo \"a  b\" \"x\\\"y\" \"1\\\\2\" \"\\$HOME\" \"\\`\" \"\\n\\a\"", { "echo", "a  b", "x\"y", "1\\2", "$HOME", "`", "\\n\\a" } },
        { "\"it's\"", { "it's" } },
        // Outside quotes a backslash keeps whatever follows.
        { "a\\ b c\\\\d \\'e \\\"f \\n", { "a b", "c\\d", "'e", "\"f", "n" } },
        // Pieces that touch make one word.
        { "pre'mid dle'\"post\"end", { "premid dlepostend" } },
        { "--define=\"A B\"", { "--define=A B" } },
        // Bytes beyond ASCII pass through.
        { "printf 'h\xc3\xa9llo \xe2\x82\xac'", { "printf", "h\xc3\xa9llo \xe2\x82\xac" } },
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> vecWords { "stale" };
        EXPECT_TRUE(SplitCommandLine(c.pszLine, vecWords)) << c.pszLine;
        EXPECT_EQ(Describe(vecWords), Describe(c.vecWords)) << c.pszLine;
    }
}

TEST(SplitCommandLine, UnclosedQuoteOrTrailingBackslashFails)
{
    // The third line reads echo "abc\" once the C++ escapes are gone: the backslash takes the last
    // quote as a character, so the quotation never closes.
    const char* lines[] = {
        "echo 'abc",
        "echo \"abc",
        "echo \"abc\\\"",
        "'",
        "\"",
        "a\\",
        "echo \"ab\\",
        "ok 'closed' \"open",
    };
    for (const char* pszLine : lines) {
        std::vector<std::string> vecWords { "stale" };
        EXPECT_FALSE(SplitCommandLine(pszLine, vecWords)) << pszLine;
        // A refused line leaves no words at all, not even ones completed before the error, such as
        // ok and closed in the last line.
        EXPECT_TRUE(vecWords.empty()) << pszLine;
    }
}

TEST(SplitCommandLine, NullIsAnEmptyLine)
{
    std::vector<std::string> vecWords { "stale" };
    EXPECT_TRUE(SplitCommandLine(nullptr, vecWords));
    EXPECT_TRUE(vecWords.empty());
}
