#include "build/PipeServer.h"

#include "../build/PipeTestSupport.h"
#include "test_support.h"
#include "ui/MsgOutPut.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

// Runs a /bin/sh script as a build step would, handling events meanwhile so
// the server can deliver what the script sends.
RunResult RunScript(const std::string& strScript, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start("/bin/sh", {QString::fromStdString(strScript)});
    RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    PumpUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.nExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.strOut = process.readAllStandardOutput().toStdString();
    result.strErr = process.readAllStandardError().toStdString();
    return result;
}

class ForgekitLogTest : public ::testing::Test
{
protected:
    ForgekitLogTest()
        : m_env("XDG_RUNTIME_DIR", m_tmp.path().toUtf8().constData())
        , m_strScript(m_tmp.path().toStdString() + "/step.sh")
    {
        m_pane.SetLimitText(1 << 20);
        m_childEnv = QProcessEnvironment::systemEnvironment();
        m_childEnv.insert("XDG_RUNTIME_DIR", m_tmp.path());
        m_childEnv.insert("FORGEKIT_LOG", QString::fromStdString(LogClientPath()));
        m_childEnv.remove("FKPIPE");
    }

    void StartBuild()
    {
        m_pServer = std::make_unique<CPipeServer>(&m_pane);
        ASSERT_TRUE(m_pServer->StartListener());
    }

    QTemporaryDir m_tmp;
    CScopedEnv m_env;
    const std::string m_strScript;
    QProcessEnvironment m_childEnv;
    CMsgOutPut m_pane;
    std::unique_ptr<CPipeServer> m_pServer;
};

} // namespace

TEST_F(ForgekitLogTest, AScriptDuringABuildSendsArgumentsAndStandardInput)
{
    StartBuild();
    m_childEnv.insert("FKPIPE", QString::fromStdString(LogSocketPath()));
    ASSERT_TRUE(WriteTextFile(m_strScript,
                              "\"$FORGEKIT_LOG\" compiling   'two words' done\n"
                              "printf 'piped one\\npiped two\\n' | \"$FORGEKIT_LOG\"\n"
                              "echo 'on stdout'\n"));
    const RunResult result = RunScript(m_strScript, m_childEnv);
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
    const RunResult result = RunScript(m_strScript, m_childEnv);
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    ASSERT_TRUE(WaitForLength(m_pane, static_cast<int>(strExpected.size())));
    EXPECT_EQ(PaneText(m_pane), strExpected);
}

TEST_F(ForgekitLogTest, WithNoBuildRunningItSaysSoInOneLineAndFails)
{
    m_childEnv.insert("FKPIPE", m_tmp.path() + "/Forgekit");
    struct Case {
        const char* pszName;
        const char* pszScript;
    } cases[] = {
        {"arguments", "\"$FORGEKIT_LOG\" hello\n"},
        {"standard input", "echo hello | \"$FORGEKIT_LOG\"\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTextFile(m_strScript, c.pszScript));
        const RunResult result = RunScript(m_strScript, m_childEnv);
        EXPECT_EQ(result.nExitCode, 1) << c.pszName;
        EXPECT_EQ(result.strOut, "") << c.pszName;
        const std::string strPrefix = "forgekit-log: no build is running (cannot connect to " + m_tmp.path().toStdString()
                                      + "/Forgekit: ";
        EXPECT_EQ(result.strErr.compare(0, strPrefix.size(), strPrefix), 0) << result.strErr;
        EXPECT_EQ(std::count(result.strErr.begin(), result.strErr.end(), '\n'), 1) << result.strErr;
        EXPECT_EQ(result.strErr.back(), '\n');
    }
}
