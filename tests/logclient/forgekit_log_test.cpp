#include "exec/PipeServer.h"

#include "../exec/PipeTestSupport.h"
#include "test_support.h"
#include "ui/MsgOutPut.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string LogClientPath()
{
    return qEnvironmentVariable("FORGEKIT_BINARY_DIR").toStdString() + "/forgekit-log";
}

struct RunResult {
    int nExitCode = -1;
    std::string strOut;
    std::string strErr;
};

// Runs a /bin/sh script as a build step would, its output in files beside
// it, handling events meanwhile so the server can deliver what it sends.
RunResult RunScript(const std::string& strScript, const std::vector<std::string>& env)
{
    const std::string strOutPath = strScript + ".out";
    const std::string strErrPath = strScript + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>(strScript.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& strEntry : env)
        envp.push_back(const_cast<char*>(strEntry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    if (nSpawn != 0)
        return result;
    int nStatus = 0;
    if (!PumpUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) == pid; }, 60000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &nStatus, 0);
        return result;
    }
    result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.strOut = ReadTextFile(strOutPath);
    result.strErr = ReadTextFile(strErrPath);
    return result;
}

// The test's own environment with some variables replaced or removed.
class CChildEnvironment
{
public:
    void Set(const std::string& strName, const std::string& strValue) { m_Changes[strName] = strValue; }
    void Remove(const std::string& strName) { m_Changes[strName] = std::nullopt; }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (char** ppEntry = environ; *ppEntry; ++ppEntry) {
            const std::string strEntry = *ppEntry;
            if (m_Changes.count(strEntry.substr(0, strEntry.find('='))) == 0)
                entries.push_back(strEntry);
        }
        for (const auto& change : m_Changes)
            if (change.second)
                entries.push_back(change.first + "=" + *change.second);
        return entries;
    }

private:
    std::map<std::string, std::optional<std::string>> m_Changes;
};

class ForgekitLogTest : public ::testing::Test
{
protected:
    ForgekitLogTest()
        : m_env("XDG_RUNTIME_DIR", m_tmp.path().toUtf8().constData())
        , m_strScript(m_tmp.path().toStdString() + "/step.sh")
    {
        m_pane.SetLimitText(1 << 20);
        m_childEnv.Set("XDG_RUNTIME_DIR", m_tmp.path().toStdString());
        m_childEnv.Set("FORGEKIT_LOG", LogClientPath());
        m_childEnv.Remove("FKPIPE");
    }

    void StartBuild()
    {
        m_pServer = std::make_unique<CPipeServer>(&m_pane);
        ASSERT_TRUE(m_pServer->StartListener());
    }

    QTemporaryDir m_tmp;
    CScopedEnv m_env;
    const std::string m_strScript;
    CChildEnvironment m_childEnv;
    CMsgOutPut m_pane;
    std::unique_ptr<CPipeServer> m_pServer;
};

} // namespace

TEST_F(ForgekitLogTest, AScriptDuringABuildSendsArgumentsAndStandardInput)
{
    StartBuild();
    m_childEnv.Set("FKPIPE", m_pServer->GetPath());
    ASSERT_TRUE(WriteTextFile(m_strScript,
                              "\"$FORGEKIT_LOG\" compiling   'two words' done\n"
                              "printf 'piped one\\npiped two\\n' | \"$FORGEKIT_LOG\"\n"
                              "echo 'on stdout'\n"));
    const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    EXPECT_EQ(result.strErr, "");
    EXPECT_EQ(result.strOut, "on stdout\n");
    // Two clients: their texts may arrive in either order, each whole.
    const std::string strArguments = "compiling two words done\n";
    const std::string strPiped = "piped one\npiped two\n";
    ASSERT_TRUE(WaitForLength(m_pane, static_cast<int>(strArguments.size() + strPiped.size()))) << PaneText(m_pane);
    const std::string strPane = PaneText(m_pane);
    EXPECT_TRUE(strPane == strArguments + strPiped || strPane == strPiped + strArguments) << strPane;
}

TEST_F(ForgekitLogTest, WithoutFkpipeItUsesTheDefaultChannelAndPassesLargeInputWhole)
{
    StartBuild();
    std::string strExpected;
    for (int i = 0; i < 20000; ++i)
        strExpected += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteTextFile(m_tmp.path().toStdString() + "/big.txt", strExpected));
    ASSERT_TRUE(WriteTextFile(m_strScript, "\"$FORGEKIT_LOG\" < \"$(dirname \"$0\")/big.txt\"\n"));
    const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    ASSERT_TRUE(WaitForLength(m_pane, static_cast<int>(strExpected.size())));
    EXPECT_EQ(PaneText(m_pane), strExpected);
}

TEST_F(ForgekitLogTest, WithNoBuildRunningItSaysSoInOneLineAndFails)
{
    m_childEnv.Set("FKPIPE", m_tmp.path().toStdString() + "/Forgekit");
    struct Case {
        const char* pszName;
        const char* pszScript;
    } cases[] = {
        {"arguments", "\"$FORGEKIT_LOG\" hello\n"},
        {"standard input", "echo hello | \"$FORGEKIT_LOG\"\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTextFile(m_strScript, c.pszScript));
        const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
        EXPECT_EQ(result.nExitCode, 1) << c.pszName;
        EXPECT_EQ(result.strOut, "") << c.pszName;
        const std::string strPrefix = "forgekit-log: no build is running (cannot connect to " + m_tmp.path().toStdString()
                                      + "/Forgekit: ";
        EXPECT_EQ(result.strErr.compare(0, strPrefix.size(), strPrefix), 0) << result.strErr;
        EXPECT_EQ(std::count(result.strErr.begin(), result.strErr.end(), '\n'), 1) << result.strErr;
        EXPECT_EQ(result.strErr.back(), '\n');
    }
}
