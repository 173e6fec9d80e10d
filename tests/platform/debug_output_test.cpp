// The diagnostic channel reaches standard error only with FORGEKIT_DEBUG=1,
// one whole line per text; a sink still gets every text unchanged.
#include "platform/debug_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What DebugOutput wrote to standard error for the texts.
std::string StandardErrorOf(const std::vector<const char*>& texts)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    const int fdSaved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    for (const char* pszText : texts)
        DebugOutput(pszText);
    ::dup2(fdSaved, STDERR_FILENO);
    ::close(fdSaved);
    ::close(fds[1]);
    std::string strOut;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        strOut.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    return strOut;
}

} // namespace

TEST(DebugOutput, StandardErrorOnlyWhenAskedAndLineByLine)
{
    const std::vector<const char*> texts = {"\nCompiling error: 0x00000001.", "\nRunScript Failed.", "ends\n", ""};
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, ""},
        {"0", ""},
        {"yes", ""},
        {"1", "Compiling error: 0x00000001.\nRunScript Failed.\nends\n\n"},
    };
    for (const auto& [pszDebug, pszExpected] : cases) {
        CScopedEnv debug("FORGEKIT_DEBUG", pszDebug);
        EXPECT_EQ(StandardErrorOf(texts), pszExpected) << (pszDebug ? pszDebug : "unset");
    }
    // A sink takes the texts as they are, asked for or not.
    std::vector<std::string> caught;
    SetDebugOutputSink([&](const std::string& strText) { caught.push_back(strText); });
    {
        CScopedEnv debug("FORGEKIT_DEBUG", "1");
        EXPECT_EQ(StandardErrorOf(texts), "");
    }
    SetDebugOutputSink({});
    EXPECT_EQ(caught, (std::vector<std::string>{"\nCompiling error: 0x00000001.", "\nRunScript Failed.", "ends\n", ""}));
}
