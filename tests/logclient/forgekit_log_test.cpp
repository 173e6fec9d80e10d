/*
 * Runs the real forgekit-log program from shell scripts, as a build step would, and checks what
 * reaches the pane of a build. A CPipeServer listens on a channel and writes what clients send
 * into its CMsgOutPut; RunScript starts the script with an environment made by CChildEnvironment
 * and handles events while it runs. FKPIPE names the channel; without it the client has to find a
 * running build by itself. The fixture keeps the channels in a temporary directory, so the server
 * has to be started before a script that should reach it.
 */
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

// The exit code stays -1 when the script could not be started, ran out of time or was ended by a
// signal, so it cannot be taken for a real code, which is 0 or more.
struct RunResult {
    int nExitCode = -1;
    std::string strOut;
    std::string strErr;
};

// Runs a /bin/sh script as a build step would, its output in files beside
// it, handling events meanwhile so the server can deliver what it sends.
RunResult RunScript(const std::string& strScript, const std::vector<std::string>& env)
{
    // The output files are named after the script, so a second run of the same script overwrites
    // those of the first; O_TRUNC empties them.
    const std::string strOutPath = strScript + ".out";
    const std::string strErrPath = strScript + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is at its end from the start, so a client that reads it cannot wait on the
    // terminal of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn takes arrays of char* closed by a null pointer, hence the casts and the nullptr.
    // The entries point into strScript and env, which outlive the call.
    std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>(strScript.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& strEntry : env)
        envp.push_back(const_cast<char*>(strEntry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and 0 on success; pid is not to be used after a
    // failure.
    const int nSpawn = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    if (nSpawn != 0)
        return result;
    int nStatus = 0;
    // A blocking waitpid would stop the event loop, and a client waiting for the server would then
    // hang with it. WNOHANG returns 0 while the shell runs, so the condition holds once it has
    // ended and nStatus is filled in. On a timeout the shell is killed and then waited for, so no
    // zombie is left.
    if (!PumpUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) == pid; }, 60000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &nStatus, 0);
        return result;
    }
    // WEXITSTATUS has a meaning just for a normal exit, so WIFEXITED is asked first.
    result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.strOut = ReadTextFile(strOutPath);
    result.strErr = ReadTextFile(strErrPath);
    return result;
}

// The test's own environment with some variables replaced or removed.
class CChildEnvironment
{
public:
    // Set and Remove record a change under the variable's name, so the last call for a name wins.
    // A variable set to an empty value is still passed on, unlike a removed one.
    void Set(const std::string& strName, const std::string& strValue) { m_Changes[strName] = strValue; }
    void Remove(const std::string& strName) { m_Changes[strName] = std::nullopt; }

    // Builds the list anew at the time of the call, so variables the test has changed by then are
    // seen. The pointers RunScript makes from it are valid as long as the returned vector lives.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (char** ppEntry = environ; *ppEntry; ++ppEntry) {
            const std::string strEntry = *ppEntry;
            // Drops the inherited entry of a changed name, whether it is replaced or removed; the
            // loop below adds back those with a value. Without this a replaced variable would be
            // there twice.
            if (m_Changes.count(strEntry.substr(0, strEntry.find('='))) == 0)
                entries.push_back(strEntry);
        }
        for (const auto& change : m_Changes)
            if (change.second)
                entries.push_back(change.first + "=" + *change.second);
        return entries;
    }

private:
    // nullopt marks a variable to leave out.
    std::map<std::string, std::optional<std::string>> m_Changes;
};

// Gives a test its own runtime directory, in this process for the server and in the child's
// environment for the client, so both look for channels in the same place and not in that of the
// user's session.
class ForgekitLogTest : public ::testing::Test
{
protected:
    ForgekitLogTest()
        : m_env("XDG_RUNTIME_DIR", m_tmp.path().toUtf8().constData())
        , m_strScript(m_tmp.path().toStdString() + "/step.sh")
    {
        // Room for 1,048,576, well above the largest text sent here, so the pane does not drop the
        // start of what a test compares.
        m_pane.SetLimitText(1 << 20);
        m_childEnv.Set("XDG_RUNTIME_DIR", m_tmp.path().toStdString());
        m_childEnv.Set("FORGEKIT_LOG", BuiltProgram("forgekit-log"));
        // The tests may themselves be run by a build that sets FKPIPE; the client would then send
        // to that build.
        m_childEnv.Remove("FKPIPE");
    }

    // Kept out of the constructor because some tests need no build running, or must change the
    // environment first. A failed ASSERT leaves this method but not the test that called it.
    void StartBuild()
    {
        m_pServer = std::make_unique<CPipeServer>(&m_pane);
        ASSERT_TRUE(m_pServer->StartListener());
    }

    // m_tmp comes first because m_env and m_strScript take its path when they are built. m_pServer
    // comes after m_pane, which it points to, so it is destroyed first.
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
    // The shell removes the extra blanks and the quotes, and the client joins its arguments with
    // one blank and adds a line feed. The echo does not go through the client, so it has to turn
    // up in strOut and not in the pane.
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
    // The script may end before the server has delivered its text, so the test waits for the
    // length, 25 + 20 characters, before it compares.
    ASSERT_TRUE(WaitForLength(m_pane, static_cast<int>(strArguments.size() + strPiped.size()))) << PaneText(m_pane);
    const std::string strPane = PaneText(m_pane);
    EXPECT_TRUE(strPane == strArguments + strPiped || strPane == strPiped + strArguments) << strPane;
}

TEST_F(ForgekitLogTest, WithoutFkpipeItUsesTheDefaultChannelAndPassesLargeInputWhole)
{
    // FKPIPE stays removed, so the client has to find this server through XDG_RUNTIME_DIR.
    StartBuild();
    std::string strExpected;
    // 208,890 bytes in numbered lines: a lost, doubled or misplaced piece changes the comparison,
    // and the pane's limit is not reached.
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
    // Names a channel in the fresh directory where nothing listens, as StartBuild was not called;
    // the connection has to fail.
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
        // Compared as a prefix, because the system's own reason follows it and its wording is not
        // fixed here.
        const std::string strPrefix = "forgekit-log: no build is running (cannot connect to " + m_tmp.path().toStdString()
                                      + "/Forgekit: ";
        EXPECT_EQ(result.strErr.compare(0, strPrefix.size(), strPrefix), 0) << result.strErr;
        EXPECT_EQ(std::count(result.strErr.begin(), result.strErr.end(), '\n'), 1) << result.strErr;
        EXPECT_EQ(result.strErr.back(), '\n');
    }
}

// Two programs building at once, each with its own channel: what a step
// sends reaches the pane of the build it belongs to and no other, whether
// FKPIPE names the channel or the client finds the build it runs under.
TEST_F(ForgekitLogTest, TwoBuildsAtOnceEachStepReachesOnlyItsOwnPane)
{
    StartBuild();
    const std::string strDir = m_tmp.path().toStdString();
    // The fixture's server uses the default path, which equals LogChannelPath without a process
    // id; the second server gets a path made from the id of another process, so both can listen in
    // one directory.
    EXPECT_EQ(m_pServer->GetPath(), LogChannelPath(strDir));
    CStandIn other;
    ASSERT_GT(other.Pid(), 0);
    CMsgOutPut otherPane;
    otherPane.SetLimitText(1 << 20);
    CPipeServer otherServer(&otherPane, LogChannelPath(strDir, other.Pid()));
    ASSERT_TRUE(otherServer.StartListener()) << otherServer.GetError();
    EXPECT_EQ(otherServer.GetPath(), LogChannelPath(strDir, other.Pid()));

    // nullopt runs the client without FKPIPE. The script is a child of this process, whose channel
    // is m_pServer's, so the text has to go there though two builds are listening.
    struct CASE
    {
        const char* pszName;
        std::optional<std::string> fkpipe;
        const char* pszText;
        CMsgOutPut* pPane;
    } cases[] = {
        { "FKPIPE of this build", m_pServer->GetPath(), "to this build", &m_pane },
        { "FKPIPE of the other build", otherServer.GetPath(), "to the other build", &otherPane },
        { "no FKPIPE, run under this build", std::nullopt, "found from its parent", &m_pane },
    };
    // What the two panes should hold so far. The panes are not cleared between cases, so the wait
    // below is for the whole length and not for that of the newest text.
    std::string strOwn;
    std::string strOther;
    for (const CASE& c : cases) {
        if (c.fkpipe)
            m_childEnv.Set("FKPIPE", *c.fkpipe);
        else
            m_childEnv.Remove("FKPIPE");
        ASSERT_TRUE(WriteTextFile(m_strScript, std::string("\"$FORGEKIT_LOG\" ") + c.pszText + "\n"));
        const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
        EXPECT_EQ(result.nExitCode, 0) << c.pszName << ": " << result.strErr;
        (c.pPane == &m_pane ? strOwn : strOther) += std::string(c.pszText) + "\n";
        EXPECT_TRUE(WaitForLength(*c.pPane, static_cast<int>((c.pPane == &m_pane ? strOwn : strOther).size()), 10000))
            << c.pszName;
    }
    // Anything that went astray would have arrived by now.
    m_pServer->Flush();
    // Both servers are flushed before the comparison, so text sent to the wrong pane is not missed
    // for being late.
    otherServer.Flush();
    EXPECT_EQ(PaneText(m_pane), strOwn);
    EXPECT_EQ(PaneText(otherPane), strOther);
}

// Without FKPIPE and below no build: the one build running is used; none or
// several are said plainly. FKPIPE set but empty is a build without a
// channel.
TEST_F(ForgekitLogTest, WithoutAChannelNamedItUsesTheOnlyBuildOrSaysWhyNot)
{
    const std::string strDir = m_tmp.path().toStdString();
    // Their ids name the channels of the other programs. StartBuild is not called, so the process
    // that runs the script has no channel of its own.
    CStandIn first;
    CStandIn second;
    ASSERT_GT(first.Pid(), 0);
    ASSERT_GT(second.Pid(), 0);
    CMsgOutPut firstPane;
    CMsgOutPut secondPane;
    firstPane.SetLimitText(1 << 20);
    secondPane.SetLimitText(1 << 20);
    ASSERT_TRUE(WriteTextFile(m_strScript, "\"$FORGEKIT_LOG\" hello\n"));

    // The exit code is 0 for exactly one build; with two the client refuses to choose, and with an
    // empty FKPIPE it does not search at all, which is why that row has its own message.
    struct CASE
    {
        const char* pszName;
        std::optional<std::string> fkpipe;
        int nServers; // of other programs, none of them this script's parent
        int nExitCode;
        std::string strErr;
    } cases[] = {
        { "no build", std::nullopt, 0, 1,
          "forgekit-log: found no running build (FKPIPE is not set and no build listens in " + strDir + ")\n" },
        { "one build", std::nullopt, 1, 0, "" },
        { "two builds", std::nullopt, 2, 1,
          "forgekit-log: 2 builds are running (in " + strDir + ") and FKPIPE names none of them\n" },
        { "empty FKPIPE with two builds", std::string(), 2, 1,
          "forgekit-log: the build that started this has no log channel (its output says why)\n" },
    };
    for (const CASE& c : cases) {
        // The panes outlive a case while the servers end with it, so text from the case before has
        // to be cleared here.
        firstPane.clear();
        secondPane.clear();
        std::unique_ptr<CPipeServer> pFirst;
        std::unique_ptr<CPipeServer> pSecond;
        if (c.nServers >= 1) {
            pFirst = std::make_unique<CPipeServer>(&firstPane, LogChannelPath(strDir, first.Pid()));
            ASSERT_TRUE(pFirst->StartListener()) << c.pszName;
        }
        if (c.nServers >= 2) {
            pSecond = std::make_unique<CPipeServer>(&secondPane, LogChannelPath(strDir, second.Pid()));
            ASSERT_TRUE(pSecond->StartListener()) << c.pszName;
        }
        // Asks whether the row has a value, not whether the value is empty: the last row sets
        // FKPIPE to nothing instead of removing it.
        if (c.fkpipe)
            m_childEnv.Set("FKPIPE", *c.fkpipe);
        else
            m_childEnv.Remove("FKPIPE");
        const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
        EXPECT_EQ(result.nExitCode, c.nExitCode) << c.pszName;
        EXPECT_EQ(result.strErr, c.strErr) << c.pszName;
        if (c.nExitCode == 0) {
            // \"hello\" and its line feed are 6 characters.
            EXPECT_TRUE(WaitForLength(firstPane, 6, 10000)) << c.pszName;
        }
        if (pFirst)
            pFirst->Flush();
        if (pSecond)
            pSecond->Flush();
        // In the rows with two servers both panes have to stay empty: a refusal must not send the
        // text as well.
        EXPECT_EQ(PaneText(firstPane), c.nExitCode == 0 ? "hello\n" : "") << c.pszName;
        EXPECT_EQ(PaneText(secondPane), "") << c.pszName;
    }
}

// Where the usual directory under the temporary root cannot be used, the
// build's channel goes into a fresh directory beside it; a client without
// FKPIPE finds it there as well, and the channel of a crashed build there is
// cleared at the next start.
TEST_F(ForgekitLogTest, WithoutFkpipeItFindsABuildInAFreshDirectory)
{
    const std::string strRoot = m_tmp.path().toStdString();
    // The usual name ends in the effective user id, so the test has to build it in the same way to
    // block it.
    const std::string strUsual = strRoot + "/forgekit-" + std::to_string(::geteuid());
    // Without a runtime directory the temporary root is used. The change is made twice, because
    // the fixture has set XDG_RUNTIME_DIR for the child and would otherwise override what is
    // removed here.
    CScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnv tmpdir("TMPDIR", strRoot.c_str());
    m_childEnv.Remove("XDG_RUNTIME_DIR");
    m_childEnv.Set("TMPDIR", strRoot);
    // A file where the usual directory would be: no channel can go there.
    ASSERT_TRUE(WriteTextFile(strUsual, "taken\n"));
    StartBuild();
    const std::string strPath = m_pServer->GetPath();
    // The fresh directory has the usual name with \"-\" and more behind it. The path is asserted,
    // as the directory cut from it below would otherwise be a wrong one.
    ASSERT_EQ(strPath.rfind(strUsual + "-", 0), 0u) << strPath;
    const std::string strFresh = strPath.substr(0, strPath.rfind('/'));

    ASSERT_TRUE(WriteTextFile(m_strScript, "\"$FORGEKIT_LOG\" hello\n"));
    const RunResult result = RunScript(m_strScript, m_childEnv.Entries());
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    ASSERT_TRUE(WaitForLength(m_pane, 6, 10000));
    EXPECT_EQ(PaneText(m_pane), "hello\n");

    // A channel that another program left there when it crashed.
    const std::string strStale = LogChannelPath(strFresh, EndedProcessId());
    // A socket file named after a process that has ended, with no one listening: what a crash
    // leaves behind.
    ASSERT_TRUE(MakeStaleSocket(strStale));
    RemoveStaleLogChannels();
    // access returns 0 for a path that exists, so the stale file has to be gone while the live
    // one, in the same directory, remains.
    EXPECT_NE(::access(strStale.c_str(), F_OK), 0);
    EXPECT_EQ(::access(strPath.c_str(), F_OK), 0) << "the live build's channel stays";
}
