// The command line and the headless run, end to end: the built forgekit
// binary as a real child process, with no display at all (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM unset, so anything that reached for a
// window would abort), on a script in a temporary directory whose steps
// record what ran.
#include "platform/profile_file.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <pty.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using RESULT = CProgramRun;

QProcessEnvironment NoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NO_COLOR"})
        env.remove(QString::fromLatin1(pszName));
    return env;
}

// Each step runs this: it appends its name to order.txt and says so on its
// standard output; with a third argument it marks that it started, writes its
// process group and waits with a grandchild in the same group.
const char* const kStepScript = R"SH(#!/bin/sh
echo "$1" >> "$FKBASEDIR/order.txt"
echo "output of $1"
if [ -n "$3" ]; then
  sleep 300 &
  echo $$ > "$FKBASEDIR/pgid"
  sleep 300
fi
exit "$2"
)SH";

class HeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strBase = m_dir.path().toStdString();
        ASSERT_TRUE(WriteTextFile(m_strBase + "/step.sh", kStepScript, true));
        // The log channel's name lies in the runtime directory, and the default
        // one is shared by every program of this user: a window or test of
        // another build holding it there would take this run's log text. The
        // temporary directory is private (0700), as a runtime directory must be.
        const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
        m_bHadRuntime = pszRuntime != nullptr;
        if (pszRuntime)
            m_strOldRuntime = pszRuntime;
        setenv("XDG_RUNTIME_DIR", m_strBase.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_bHadRuntime)
            setenv("XDG_RUNTIME_DIR", m_strOldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // A script of the given (name, select, code, waits) items, pre and post
    // steps that record themselves.
    struct ITEM
    {
        std::string strName;
        std::string strSelect;
        int nCode;
        bool bWaits;
    };
    void WriteScript(const std::vector<ITEM>& items, const std::string& strFile = "Forgekit.ini")
    {
        std::string strIni = "[Common]\nProject=demo\nItems=" + std::to_string(items.size()) + "\nBaseDir=" + m_strBase
            + "\nPreCompile=sh %basedir%/step.sh pre 0\nPostCompile=sh %basedir%/step.sh post 0\n";
        for (size_t i = 0; i < items.size(); ++i) {
            strIni += "[Item" + std::to_string(i + 1) + "]\nComponent=" + items[i].strName + "\nComments=about "
                + items[i].strName + "\nCommand=sh %basedir%/step.sh " + items[i].strName + " "
                + std::to_string(items[i].nCode) + (items[i].bWaits ? " wait" : "") + "\nSelect="
                + items[i].strSelect + "\n";
        }
        m_strScript = m_strBase + "/" + strFile;
        ASSERT_TRUE(WriteTextFile(m_strScript, strIni));
    }

    // A script of one target that sends strText through forgekit-log and
    // leaves FKPIPE as it saw it in fkpipe.txt.
    void WriteLogScript(const std::string& strText)
    {
        ASSERT_TRUE(WriteTextFile(m_strBase + "/log.sh",
                                  "#!/bin/sh\nprintf %s \"$FKPIPE\" > \"$FKBASEDIR/fkpipe.txt\"\n\""
                                      + BuiltProgram("forgekit-log") + "\" " + strText + "\n",
                                  true));
        ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini",
                                  "[Common]\nItems=1\nBaseDir=" + m_strBase
                                      + "\nPreCompile=true\nPostCompile=true\n[Item1]\nComponent=log\n"
                                        "Command=sh %basedir%/log.sh\nSelect=yes\n"));
    }

    // childSetup, when given, runs in the child before the tool starts.
    RESULT Run(const QStringList& args, const QString& strCwd = QString(), const std::function<void()>& childSetup = {})
    {
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(strCwd.isEmpty() ? m_dir.path() : strCwd);
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        process.start(QString::fromStdString(BuiltProgram("forgekit")), args);
        return FinishProgram(process);
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        std::ifstream in(m_strBase + "/order.txt");
        for (std::string strLine; std::getline(in, strLine);)
            order.push_back(strLine);
        return order;
    }

    // The tool's own lines of a run, times replaced by "T".
    static std::vector<std::string> ToolLines(const std::string& strOut)
    {
        static const QRegularExpression reTime(QStringLiteral("(\\d+ min )?\\d+(\\.\\d)? s\\b"));
        std::vector<std::string> lines;
        for (const QString& strLine : QString::fromStdString(strOut).split(QLatin1Char('\n'))) {
            if (strLine.startsWith(QLatin1String("==> ")) || strLine.startsWith(QLatin1String("<== "))
                || strLine.startsWith(QLatin1String("    ")))
                lines.push_back(QString(strLine).replace(reTime, QStringLiteral("T")).toStdString());
        }
        return lines;
    }

    std::string Header(int nNumber, int nCount, const std::string& strName, const std::string& strArgs) const
    {
        return "==> [" + std::to_string(nNumber) + "/" + std::to_string(nCount) + "] " + strName + ": sh " + m_strBase
            + "/step.sh " + strArgs;
    }

    QTemporaryDir m_dir;
    std::string m_strBase;
    std::string m_strScript;
    bool m_bHadRuntime = false;
    std::string m_strOldRuntime;
};

} // namespace

// Usage errors and the informational options: exit code, standard output and
// standard error. None of them opens a window, which without a display would
// abort the process.
TEST_F(HeadlessTest, OptionsAndUsageErrors)
{
    WriteScript({{"a", "yes", 0, false}});
    struct CASE
    {
        QStringList args;
        int nExit;
        const char* pszOutStart;
        const char* pszErrStart;
    };
    const CASE cases[] = {
        {{"--help"}, 0, "Usage: forgekit [options] [PATH]\n", ""},
        {{"-h"}, 0, "Usage: forgekit [options] [PATH]\n", ""},
        {{"--version"}, 0, "forgekit 0.901\n", ""},
        {{"--bogus"}, 2, "", "forgekit: Unknown option 'bogus'.\nTry 'forgekit --help' for more information.\n"},
        {{"no-such-dir"}, 2, "", "forgekit: no-such-dir: No such file or directory\n"},
        {{"-C", "no-such-dir"}, 2, "", "forgekit: no-such-dir: No such file or directory\n"},
        {{"-C", "Forgekit.ini"}, 2, "", "forgekit: Forgekit.ini: Not a directory\n"},
        {{"--run", "no-such-dir"}, 2, "", "forgekit: no-such-dir: No such file or directory\n"},
        {{"a", "b"}, 2, "", "forgekit: only one PATH may be given\n"},
        {{"-C", ".", "."}, 2, "", "forgekit: give either PATH or -C DIR, not both\n"},
        {{"--list", "--run"}, 2, "", "forgekit: give either --list or --run, not both\n"},
        {{"--only", "a"}, 2, "", "forgekit: --only needs --run\n"},
        {{"--keep-going"}, 2, "", "forgekit: --keep-going needs --run\n"},
        {{"--run", "--keep-going", "--stop-on-failure"}, 2, "",
         "forgekit: give either --keep-going or --stop-on-failure, not both\n"},
        {{"--run", "--only", "a,nothing"}, 2, "", "forgekit: no target named 'nothing' (see forgekit --list)\n"},
        {{"--run", "-C", "/"}, 2, "", "forgekit: no readable Forgekit.ini in /\n"},
        {{"--list", "/dev/zero"}, 2, "", "forgekit: /dev/zero: not a readable build script\n"},
        {{"--run", "/dev/null"}, 2, "", "forgekit: /dev/null: not a readable build script\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RESULT r = Run(c.args);
        EXPECT_EQ(r.nExit, c.nExit) << r.strErr;
        EXPECT_EQ(r.strOut.rfind(c.pszOutStart, 0), 0u) << r.strOut;
        EXPECT_EQ(r.strErr.rfind(c.pszErrStart, 0), 0u) << r.strErr;
        if (*c.pszOutStart == '\0') {
            EXPECT_EQ(r.strOut, "");
        }
    }
    EXPECT_TRUE(Order().empty()) << "a usage error ran a step";
}

TEST_F(HeadlessTest, UnreadableScriptIsAUsageError)
{
    WriteScript({{"a", "yes", 0, false}}, "locked.ini");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(m_strScript), QFileDevice::WriteOwner));
    // Root reads every file, so as root the tool runs as nobody, with the
    // directories open to it: only the script's own mode keeps it out.
    std::function<void()> childSetup;
    if (::geteuid() == 0) {
        const passwd* pNobody = ::getpwnam("nobody");
        ASSERT_NE(pNobody, nullptr);
        const uid_t uid = pNobody->pw_uid;
        const gid_t gid = pNobody->pw_gid;
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        for (const QString& strDir : {m_dir.path(), QString::fromStdString(m_strBase)})
            ASSERT_TRUE(QFile::setPermissions(strDir, open));
        childSetup = [uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(125);
        };
    }
    const RESULT r = Run({"--run", QString::fromStdString(m_strScript)}, QString(), childSetup);
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.strErr.rfind("forgekit: " + m_strScript + ": Permission denied\n", 0), 0u) << r.strErr;
}

// --list of a script given as a file of another name, from another directory.
TEST_F(HeadlessTest, ListShowsNumberBoxComponentAndComments)
{
    WriteScript({{"compile", "yes", 0, false}, {"test", "no", 0, false}, {"x", "", 0, false}}, "release.cfg");
    const RESULT r = Run({"--list", QString::fromStdString(m_strScript)}, QDir::rootPath());
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strOut, "1 [x] compile  about compile\n"
                        "2 [ ] test     about test\n"
                        "3     x        about x\n");
    EXPECT_EQ(r.strErr, "");
}

// A failing target in both failure modes: the order of the steps, the exit
// code, the tool's lines; the ticks are not written back; no escape code and
// no carriage return reaches a standard output that is no terminal.
TEST_F(HeadlessTest, RunStopsOnFailureOrKeepsGoing)
{
    WriteScript({{"a", "yes", 0, false}, {"b", "yes", 3, false}, {"skipped", "no", 0, false}, {"c", "yes", 0, false}});
    const std::string strScriptBefore = ReadTextFile(m_strScript);
    struct CASE
    {
        QStringList args;
        std::vector<std::string> order;
        std::vector<std::string> tail; // the lines after b's result
    };
    const CASE cases[] = {
        {{"--run"}, {"pre", "a", "b"},
         {"    a: succeeded, T", "    b: failed (exit code 3), T", "    c: not run",
          "==> Build failed: 1 succeeded, 1 failed, 0 stopped, 2 not run; total T"}},
        {{"--run", "--stop-on-failure", "."}, {"pre", "a", "b"},
         {"    a: succeeded, T", "    b: failed (exit code 3), T", "    c: not run",
          "==> Build failed: 1 succeeded, 1 failed, 0 stopped, 2 not run; total T"}},
        {{"--run", "--keep-going"}, {"pre", "a", "b", "c", "post"},
         {Header(4, 5, "c", "c 0"), "<== c: succeeded after T", Header(5, 5, "post-build", "post 0"),
          "<== post-build: succeeded after T", "    a: succeeded, T", "    b: failed (exit code 3), T",
          "    c: succeeded, T", "==> Build failed: 2 succeeded, 1 failed, 0 stopped, 1 not run; total T"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        const RESULT r = Run(c.args);
        EXPECT_EQ(r.nExit, 1) << r.strErr;
        EXPECT_EQ(Order(), c.order);
        std::vector<std::string> expected = {Header(1, 5, "pre-build", "pre 0"), "<== pre-build: succeeded after T",
                                             Header(2, 5, "a", "a 0"), "<== a: succeeded after T",
                                             Header(3, 5, "b", "b 3"), "<== b: failed (exit code 3) after T"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(ToolLines(r.strOut), expected) << r.strOut;
        EXPECT_NE(r.strOut.find(Header(2, 5, "a", "a 0") + "\noutput of a\n<== a"), std::string::npos) << r.strOut;
        EXPECT_EQ(r.strOut.find_first_of("\x1b\r"), std::string::npos);
        EXPECT_EQ(r.strErr, "");
        EXPECT_EQ(ReadTextFile(m_strScript), strScriptBefore);
    }
}

// --only builds the named targets, ticked or not, in the script's order.
TEST_F(HeadlessTest, OnlyBuildsTheNamedTargets)
{
    WriteScript({{"a", "no", 0, false}, {"b", "yes", 0, false}, {"c", "", 0, false}});
    const std::string strScriptBefore = ReadTextFile(m_strScript);
    const RESULT r = Run({"--run", "--only", "c,a"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "a", "c", "post"}));
    EXPECT_NE(r.strOut.find("==> Build succeeded: 2 succeeded, 0 failed, 0 stopped, 1 not run; total "),
              std::string::npos) << r.strOut;
    EXPECT_EQ(ReadTextFile(m_strScript), strScriptBefore);
}

// A headless run puts the base directory into the words of its command lines
// as the window does: whatever it holds stays one word's characters, and the
// header shows the line with it put in. Empty pre- and post-build lines are
// no steps.
TEST_F(HeadlessTest, BaseDirectoryStaysInsideItsWord)
{
    const std::string strBase = m_strBase + "/My \"Projects\" $HOME *";
    ASSERT_TRUE(WriteTextFile(strBase + "/args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n",
                              true));
    ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini",
                              "[Common]\nItems=1\nBaseDir=" + strBase + "\nPreCompile=\nPostCompile=\"  \"\n"
                              "[Item1]\nComponent=args\nCommand=sh %basedir%/args.sh %BaseDir% x%basedir%y\n"
                              "Select=yes\n"));
    const RESULT r = Run({"--run"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("==> [1/1] args: sh " + strBase + "/args.sh " + strBase + " x" + strBase + "y\n<"
                            + strBase + ">\n<x" + strBase + "y>\n<== args: succeeded"),
              std::string::npos) << r.strOut;
    EXPECT_EQ(r.strOut.find("pre-build"), std::string::npos) << r.strOut;
    EXPECT_EQ(r.strOut.find("post-build"), std::string::npos) << r.strOut;
}

// A step of a headless run has a log channel of its own: forgekit-log's text
// comes out on standard output. The channel is named after the run's
// process, the steps are told where it is, it goes with the run, and what
// crashed runs left goes at the start.
TEST_F(HeadlessTest, StepsWriteThroughTheLogChannel)
{
    const std::string strStale = m_strBase + "/Forgekit-" + std::to_string(EndedProcessId());
    ASSERT_TRUE(MakeStaleSocket(strStale));
    WriteLogScript("hello from the log");
    const RESULT r = Run({"--run"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("hello from the log\n"), std::string::npos) << r.strOut;
    EXPECT_LT(r.strOut.find("hello from the log\n"), r.strOut.find("==> Build succeeded")) << r.strOut;
    const QString strFkpipe = QString::fromStdString(ReadTextFile(m_strBase + "/fkpipe.txt"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/Forgekit-[1-9][0-9]*$")
                                       .arg(QRegularExpression::escape(QString::fromStdString(m_strBase))))
                    .match(strFkpipe)
                    .hasMatch())
        << strFkpipe.toStdString();
    EXPECT_FALSE(QFile::exists(strFkpipe));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(strStale)));
}

// Without a runtime directory the channel lives under the temporary root;
// a directory of that name that another user made first cannot switch it
// off: the run says once on standard error why it uses a fresh one, the
// step's text arrives, the fresh directory goes with the run and the other
// user's is left as it was.
TEST_F(HeadlessTest, AChannelDirectoryTakenByAnotherUserGivesWayToAFreshOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a directory to another user without a second account";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string strRoot = root.path().toStdString();
    const std::string strUsual = strRoot + "/forgekit-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(strUsual.c_str(), 0700), 0);
    ASSERT_EQ(::chown(strUsual.c_str(), 12345, 12345), 0);
    CScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnv tmpdir("TMPDIR", strRoot.c_str());
    WriteLogScript("through a fresh one");
    const RESULT r = Run({"--run"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_NE(r.strOut.find("through a fresh one\n"), std::string::npos) << r.strOut;
    const QRegularExpression reNotice(QStringLiteral("^forgekit: the log channel directory %1 belongs to user 12345; "
                                                     "using %1-[A-Za-z0-9]{6} instead\n$")
                                          .arg(QRegularExpression::escape(QString::fromStdString(strUsual))));
    EXPECT_TRUE(reNotice.match(QString::fromStdString(r.strErr)).hasMatch()) << r.strErr;
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList { QString::fromStdString("forgekit-" + std::to_string(::geteuid())) });
    struct stat st;
    ASSERT_EQ(::lstat(strUsual.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

namespace {

// Processes of the group that have not ended (zombies are over).
int LiveProcessesInGroup(pid_t pgid)
{
    int nLive = 0;
    DIR* pDir = opendir("/proc");
    if (!pDir)
        return -1;
    while (dirent* pEntry = readdir(pDir)) {
        const std::string strStat = ReadTextFile(std::string("/proc/") + pEntry->d_name + "/stat");
        const size_t nParen = strStat.rfind(')');
        if (nParen == std::string::npos)
            continue;
        char cState = 0;
        int nParent = 0, nGroup = 0;
        if (std::sscanf(strStat.c_str() + nParen + 1, " %c %d %d", &cState, &nParent, &nGroup) == 3
            && nGroup == pgid && cState != 'Z')
            ++nLive;
    }
    closedir(pDir);
    return nLive;
}

} // namespace

// SIGINT and SIGTERM during a step end the step's whole process group, then
// the run, with 130 and 143.
TEST_F(HeadlessTest, SignalsEndTheStepsGroupAndTheRun)
{
    WriteScript({{"slow", "yes", 0, true}, {"after", "yes", 0, false}});
    for (const auto& [nSignal, nExit] : {std::pair<int, int>{SIGTERM, 143}, {SIGINT, 130}}) {
        SCOPED_TRACE(nSignal);
        QFile::remove(QString::fromStdString(m_strBase + "/pgid"));
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run"});
        ASSERT_TRUE(process.waitForStarted());
        pid_t pgid = 0;
        for (int i = 0; i < 1000 && pgid == 0; ++i) {
            pgid = std::atoi(ReadTextFile(m_strBase + "/pgid").c_str());
            if (pgid == 0)
                QThread::msleep(10);
        }
        ASSERT_GT(pgid, 0);
        EXPECT_GT(LiveProcessesInGroup(pgid), 0);
        ::kill(static_cast<pid_t>(process.processId()), nSignal);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), nExit);
        const std::string strOut = process.readAllStandardOutput().toStdString();
        EXPECT_NE(strOut.find("<== slow: stopped after "), std::string::npos) << strOut;
        EXPECT_NE(strOut.find("==> Build stopped: 0 succeeded, 0 failed, 1 stopped, 1 not run"), std::string::npos)
            << strOut;
        EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "slow"}));
        EXPECT_EQ(LiveProcessesInGroup(pgid), 0);
    }
}

// On a terminal the tool's lines are coloured and the running step's time
// ticks on a status line that is cleared before anything else is written.
TEST_F(HeadlessTest, TerminalGetsColourAndATickingStatusLine)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini",
                              "[Common]\nItems=1\nBaseDir=" + m_strBase
                                  + "\nPreCompile=true\nPostCompile=true\n[Item1]\nComponent=nap\n"
                                    "Command=sh -c 'echo begun; sleep 0.7; echo done'\nSelect=yes\n"));
    int fdMaster = -1;
    const pid_t pid = forkpty(&fdMaster, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NO_COLOR"})
            unsetenv(pszName);
        if (chdir(m_strBase.c_str()) == 0) {
            const std::string strBinary = BuiltProgram("forgekit");
            execl(strBinary.c_str(), strBinary.c_str(), "--run", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    std::string strOut;
    char szBuffer[4096];
    for (;;) {
        const ssize_t n = read(fdMaster, szBuffer, sizeof szBuffer);
        if (n <= 0)
            break; // EIO once the child has closed its side
        strOut.append(szBuffer, static_cast<size_t>(n));
    }
    close(fdMaster);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    EXPECT_NE(strOut.find("\x1b[1;34m==> [2/3] nap: sh -c 'echo begun; sleep 0.7; echo done'\x1b[0m"), std::string::npos)
        << strOut;
    EXPECT_NE(strOut.find("\x1b[1;32m<== nap: succeeded after "), std::string::npos) << strOut;
    // The status line: shown after the child's first line, and cleared before
    // its next one.
    const size_t nStatus1 = strOut.find("\r\x1b[K\x1b[2m... nap  0.");
    ASSERT_NE(nStatus1, std::string::npos) << strOut;
    EXPECT_LT(strOut.find("begun"), nStatus1);
    EXPECT_NE(strOut.find("\r\x1b[Kdone"), std::string::npos) << strOut;
}

namespace {

// A script of one target running strCommand (and nothing before or after).
void WriteOneStep(const std::string& strBase, const std::string& strCommand, const std::string& strCommon = "")
{
    ASSERT_TRUE(WriteTextFile(strBase + "/Forgekit.ini", "[Common]\nItems=1\nBaseDir=" + strBase + "\n" + strCommon
                                                             + "[Item1]\nComponent=step\nCommand=" + strCommand
                                                             + "\nSelect=yes\n"));
}

// Waits, boundedly, for the step to write its process group.
pid_t WaitForGroup(const std::string& strFile)
{
    for (int i = 0; i < 2000; ++i) {
        const pid_t pgid = std::atoi(ReadTextFile(strFile).c_str());
        if (pgid > 0)
            return pgid;
        QThread::msleep(5);
    }
    return 0;
}

bool WaitForNoProcessInGroup(pid_t pgid)
{
    for (int i = 0; i < 1000; ++i) {
        if (LiveProcessesInGroup(pgid) == 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

// The tool's own INT, TERM and HUP reach the running step as a terminal's
// would (INT as INT, the others as TERM) and give it time to clean up; the
// run then exits 128 + N.
TEST_F(HeadlessTest, SignalsGiveATrappingStepTimeToCleanUp)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/trap.sh",
                              "trap 'echo INT > \"$FKBASEDIR/trap.log\"; exit 4' INT\n"
                              "trap 'sleep 0.2; echo TERM > \"$FKBASEDIR/trap.log\"; exit 5' TERM\n"
                              "echo $$ > \"$FKBASEDIR/pgid\"\nsleep 300\n"));
    WriteOneStep(m_strBase, "sh %basedir%/trap.sh");
    for (const auto& [nSignal, strTrapped] :
         {std::pair<int, std::string>{SIGINT, "INT\n"}, {SIGTERM, "TERM\n"}, {SIGHUP, "TERM\n"}}) {
        SCOPED_TRACE(nSignal);
        QFile::remove(QString::fromStdString(m_strBase + "/pgid"));
        QFile::remove(QString::fromStdString(m_strBase + "/trap.log"));
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run"});
        ASSERT_TRUE(process.waitForStarted());
        const pid_t pgid = WaitForGroup(m_strBase + "/pgid");
        ASSERT_GT(pgid, 0);
        ::kill(static_cast<pid_t>(process.processId()), nSignal);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + nSignal);
        EXPECT_EQ(ReadTextFile(m_strBase + "/trap.log"), strTrapped);
        const std::string strOut = process.readAllStandardOutput().toStdString();
        EXPECT_NE(strOut.find("<== step: stopped after "), std::string::npos) << strOut;
        EXPECT_TRUE(WaitForNoProcessInGroup(pgid));
    }
}

// A step that ignores the request is killed after FORGEKIT_STOP_GRACE; a
// second signal kills it at once.
TEST_F(HeadlessTest, AStepThatIgnoresTheRequestIsKilledAfterTheGraceOrAtASecondSignal)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/deaf.sh", "trap '' TERM INT\necho $$ > \"$FKBASEDIR/pgid\"\n"
                                                      "while :; do sleep 0.05; done\n"));
    WriteOneStep(m_strBase, "sh %basedir%/deaf.sh");
    for (const bool bSecond : {false, true}) {
        SCOPED_TRACE(bSecond ? "second signal" : "grace");
        QFile::remove(QString::fromStdString(m_strBase + "/pgid"));
        QProcessEnvironment env = NoDisplay();
        env.insert(QStringLiteral("FORGEKIT_STOP_GRACE"), bSecond ? QStringLiteral("600") : QStringLiteral("0.5"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run"});
        ASSERT_TRUE(process.waitForStarted());
        const pid_t pgid = WaitForGroup(m_strBase + "/pgid");
        ASSERT_GT(pgid, 0);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (bSecond) {
            QThread::msleep(100);
            EXPECT_GT(LiveProcessesInGroup(pgid), 0) << "killed before the grace";
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 143);
        if (!bSecond) {
            EXPECT_GE(clock.elapsed(), 500);
        }
        EXPECT_TRUE(WaitForNoProcessInGroup(pgid));
    }
}

// Killed outright, the tool leaves nothing of the step running: its
// watchdog ends the step's group.
TEST_F(HeadlessTest, AKilledRunLeavesNoStepRunning)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/long.sh", "echo $$ > \"$FKBASEDIR/pgid\"\nsleep 300 &\nsleep 300\n"));
    WriteOneStep(m_strBase, "sh %basedir%/long.sh");
    QProcess process;
    process.setProcessEnvironment(NoDisplay());
    process.setWorkingDirectory(m_dir.path());
    process.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run"});
    ASSERT_TRUE(process.waitForStarted());
    const pid_t pgid = WaitForGroup(m_strBase + "/pgid");
    ASSERT_GT(pgid, 0);
    EXPECT_GT(LiveProcessesInGroup(pgid), 0);
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(WaitForNoProcessInGroup(pgid)) << "the step outlived the tool";
}

// Standard output that nobody reads holds no signal up: the step's group
// ends and the run exits 128 + N however full the pipe is.
TEST_F(HeadlessTest, ASignalEndsTheRunWhileItsOutputIsBlocked)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/flood.sh", "echo $$ > \"$FKBASEDIR/pgid\"\nexec yes\n"));
    WriteOneStep(m_strBase, "sh %basedir%/flood.sh");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t nPid = ::fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::chdir(m_strBase.c_str());
        for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(pszName);
        const std::string strProgram = BuiltProgram("forgekit");
        ::execl(strProgram.c_str(), strProgram.c_str(), "--run", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    const pid_t pgid = WaitForGroup(m_strBase + "/pgid");
    ASSERT_GT(pgid, 0);
    // Long enough for the pipe to fill and the tool to block on it.
    QThread::msleep(300);
    ::kill(nPid, SIGTERM);
    int nStatus = 0;
    pid_t r = 0;
    for (int i = 0; i < 1000 && (r = ::waitpid(nPid, &nStatus, WNOHANG)) == 0; ++i)
        QThread::msleep(10);
    if (r == 0) {
        ::kill(nPid, SIGKILL);
        ::waitpid(nPid, &nStatus, 0);
        ::kill(-pgid, SIGKILL);
        ADD_FAILURE() << "the run did not end while its output was blocked";
    } else {
        EXPECT_TRUE(WIFEXITED(nStatus));
        EXPECT_EQ(WEXITSTATUS(nStatus), 143);
    }
    ::close(fds[0]);
    EXPECT_TRUE(WaitForNoProcessInGroup(pgid));
}

// What a step sent through the log channel right before it ended comes
// before the next step's header, build after build.
TEST_F(HeadlessTest, AStepsChannelLinesStayInItsStep)
{
    const std::string strLog = BuiltProgram("forgekit-log");
    ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini",
                              "[Common]\nItems=2\nBaseDir=" + m_strBase + "\n[Item1]\nComponent=logger\nCommand=\""
                                  + strLog + "\" last words of the logger\nSelect=yes\n[Item2]\nComponent=next\n"
                                    "Command=true\nSelect=yes\n"));
    for (int i = 0; i < 20; ++i) {
        const RESULT r = Run({"--run"});
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        const size_t nWords = r.strOut.find("last words of the logger");
        ASSERT_NE(nWords, std::string::npos) << r.strOut;
        EXPECT_LT(nWords, r.strOut.find("<== logger:")) << r.strOut;
        EXPECT_LT(nWords, r.strOut.find("==> [2/2] next")) << r.strOut;
    }
}

// A failed command with a word that only a shell understands gets a hint
// after its result line; others get none.
TEST_F(HeadlessTest, AFailedShellLineSaysNoShellRunsIt)
{
    struct CASE
    {
        const char* pszCommand;
        bool bHint;
    } cases[] = {
        {"ls no-such-file && echo done", true},
        {"false || true", true},
        {"ls no-such-file 2>&1", true},
        {"CC=gcc false", true},
        {"ls no-such-file", false},
        {"ls 'no such file | x'", false},
        {"echo fine && echo done", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszCommand);
        WriteOneStep(m_strBase, c.pszCommand);
        const RESULT r = Run({"--run"});
        const size_t nHint = r.strOut.find("No shell runs a step's command");
        EXPECT_EQ(nHint != std::string::npos, c.bHint) << r.strOut;
        if (c.bHint) {
            EXPECT_LT(r.strOut.find("<== step: failed"), nHint) << r.strOut;
            EXPECT_NE(r.strOut.find(std::string("\n    sh -c '") + c.pszCommand + "'\n"), std::string::npos)
                << r.strOut;
        }
    }
}

// Terminal=yes and --terminal give the step a terminal: it sees one, TERM
// and COLUMNS say what it is, its colours arrive, and its exit code counts.
TEST_F(HeadlessTest, TerminalGivesStepsAPseudoTerminal)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/tty.sh",
                              "if test -t 1; then echo stdout-is-a-tty; else echo stdout-is-not-a-tty; fi\n"
                              "test -t 0 && echo stdin-is-a-tty\necho \"term=$TERM columns=$COLUMNS\"\n"
                              "printf '\\033[31mred\\033[0m\\n'\nexit 3\n"));
    for (const auto& [strCommon, args] :
         {std::pair<std::string, QStringList>{"", {"--run"}}, {"Terminal=yes\n", {"--run"}}, {"", {"--run", "--terminal"}}}) {
        const bool bTerminal = !strCommon.empty() || args.size() > 1;
        SCOPED_TRACE(bTerminal ? args.join(' ').toStdString() + " " + strCommon : "pipe");
        WriteOneStep(m_strBase, "sh %basedir%/tty.sh", strCommon);
        const RESULT r = Run(args);
        EXPECT_EQ(r.nExit, 1) << r.strOut;
        EXPECT_NE(r.strOut.find("<== step: failed (exit code 3)"), std::string::npos) << r.strOut;
        EXPECT_EQ(r.strOut.find("stdin-is-a-tty"), std::string::npos) << r.strOut;
        if (bTerminal) {
            EXPECT_NE(r.strOut.find("stdout-is-a-tty\n"), std::string::npos) << r.strOut;
            EXPECT_NE(r.strOut.find("term=xterm-256color columns=80\n"), std::string::npos) << r.strOut;
            EXPECT_NE(r.strOut.find("\x1b[31mred\x1b[0m\n"), std::string::npos) << r.strOut;
        } else {
            EXPECT_NE(r.strOut.find("stdout-is-not-a-tty\n"), std::string::npos) << r.strOut;
        }
    }
}

// The diagnostic lines reach standard error only with FORGEKIT_DEBUG=1,
// each ending its line.
TEST_F(HeadlessTest, DebugLinesOnlyWhenAsked)
{
    WriteOneStep(m_strBase, "false");
    for (const char* pszDebug : {static_cast<const char*>(nullptr), "0", "1"}) {
        SCOPED_TRACE(pszDebug ? pszDebug : "unset");
        QProcessEnvironment env = NoDisplay();
        env.remove(QStringLiteral("FORGEKIT_DEBUG"));
        if (pszDebug)
            env.insert(QStringLiteral("FORGEKIT_DEBUG"), QString::fromLatin1(pszDebug));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run"});
        ASSERT_TRUE(process.waitForFinished(20000));
        const std::string strErr = process.readAllStandardError().toStdString();
        if (pszDebug && std::string(pszDebug) == "1")
            EXPECT_EQ(strErr, "Compiling error: 0x00000001.\nRunScript Failed.\n");
        else
            EXPECT_EQ(strErr, "");
    }
}

// Output that cannot be written (a full disk) is said once on standard
// error; the build runs to its end as it would, and the run exits 2.
TEST_F(HeadlessTest, AFailedWriteToStandardOutputIsSaidOnceAndTheRunExits2)
{
    WriteScript({{"a", "yes", 0, false}, {"b", "yes", 0, false}});
    for (const bool bFailingStep : {false, true}) {
        SCOPED_TRACE(bFailingStep ? "with a failing step" : "with steps that succeed");
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        if (bFailingStep)
            WriteScript({{"a", "yes", 3, false}, {"b", "yes", 0, false}});
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(m_dir.path());
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QString::fromStdString(BuiltProgram("forgekit")), {QStringLiteral("--run"), QStringLiteral("--keep-going")});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_EQ(process.readAllStandardError().toStdString(),
                  "forgekit: cannot write to standard output: No space left on device\n");
        EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "a", "b", "post"}));
    }
}

// A script whose write over itself was cut short (here by the disk) is put
// back as it was at the next start, which says so, before it reads it.
TEST_F(HeadlessTest, ACutShortRewriteOfTheScriptIsPutBackAtTheNextStart)
{
    std::vector<ITEM> items;
    for (int i = 0; i < 200; ++i)
        items.push_back({"target" + std::to_string(i), "no", 0, false});
    WriteScript(items);
    const std::string strOld = ReadTextFile(m_strScript);
    // A second name: the write goes over the file itself.
    ASSERT_EQ(::link(m_strScript.c_str(), (m_strBase + "/second.ini").c_str()), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {strOld.size() + 150, strOld.size() + 150};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CProfileFile file;
        bool bOk = file.Load(m_strScript);
        for (int i = 1; i <= 200; ++i)
            bOk = file.SetString("Item" + std::to_string(i), "Select", "yes") && bOk;
        ::_exit(bOk && file.SaveExisting() ? 0 : 7);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_EQ(WEXITSTATUS(nStatus), 7);
    ASSERT_TRUE(ReadTextFile(m_strScript) != strOld);

    const RESULT r = Run({"--list"});
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.strErr, "forgekit: The last write of " + m_strScript
                            + " was cut short; the script as it was before it has been put back.\n");
    EXPECT_TRUE(ReadTextFile(m_strScript) == strOld);
    EXPECT_EQ(r.strOut.rfind("  1 [ ] target0", 0), 0u) << r.strOut.substr(0, 200);
    // Said once: the next start finds nothing to put back.
    EXPECT_EQ(Run({"--list"}).strErr, "");
}

// Each step's output reaches standard output byte for byte as the step wrote
// it: bytes that are no UTF-8, "\r\n", escape codes, NUL, backspaces and the
// pause prompt, a megabyte of every byte value, a character written in two
// halves; the tool's own lines stay as they are, the result line on a line of
// its own after output without a line end. The same when standard output is
// a pipe or a file (the bytes are moved there unseen), when a report also
// reads them (copied through the tool) and when the step writes to a
// terminal; --json carries the same bytes as text.
TEST_F(HeadlessTest, AStepsBytesReachStandardOutputAsItWroteThem)
{
    std::string strMegabyte;
    for (int i = 0; i < 1024 * 1024; ++i)
        strMegabyte += static_cast<char>((i * 7 + i / 256) & 0xFF);
    const std::vector<std::string> cases = {
        "caf\xE9 na\xEFve, \xFF\xFE, \xC3( and \xED\xA0\x80 are no UTF-8\n",
        "one\r\ntwo\r\n\r\n",
        "\x1b[1;31merror\x1b[0m \x1b[2K\rprogress 50%\rprogress 100%\n"
        "\x1b[01m\x1b[Ksrc/b.c:7:3:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kunused variable\n",
        std::string("a") + '\0' + "b\bc\nPress any key to continue . . .\nafter\n",
        "no line end",
        strMegabyte,
    };
    std::string strIni = "[Common]\nItems=" + std::to_string(cases.size() + 1) + "\nBaseDir=" + m_strBase + "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string strName = "case" + std::to_string(i + 1);
        ASSERT_TRUE(WriteTextFile(m_strBase + "/" + strName + ".bin", cases[i]));
        strIni += "[Item" + std::to_string(i + 1) + "]\nComponent=" + strName + "\nCommand=cat %basedir%/" + strName
            + ".bin\nSelect=yes\n";
    }
    // "é" in two writes, apart in time: two reads of the tool.
    ASSERT_TRUE(WriteTextFile(m_strBase + "/halves.sh", "printf '\\303'; sleep 0.3; printf '\\251\\n'\n"));
    strIni += "[Item" + std::to_string(cases.size() + 1)
        + "]\nComponent=halves\nCommand=sh %basedir%/halves.sh\nSelect=yes\n";
    std::vector<std::string> expected = cases;
    expected.push_back("\xC3\xA9\n");
    ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini", strIni));

    // What follows step k's header up to its result line.
    const auto stepOutput = [](const std::string& strOut, size_t nStep, size_t nSteps, size_t nBytes) {
        const std::string strHeader = "==> [" + std::to_string(nStep) + "/" + std::to_string(nSteps) + "] ";
        const size_t nAt = strOut.find(strHeader);
        if (nAt == std::string::npos)
            return std::string("(no header)");
        const size_t nFrom = strOut.find('\n', nAt) + 1;
        return strOut.substr(nFrom, nBytes + 1);
    };
    const std::string strFile = m_strBase + "/stdout.txt";
    struct CONFIG
    {
        const char* pszName;
        QStringList args;
        bool bToFile;
    };
    const CONFIG configs[] = {
        {"a pipe", {"--run"}, false},
        {"a file", {"--run"}, true},
        {"a pipe and a report", {"--run", "--junit", QString::fromStdString(m_strBase + "/report.xml")}, false},
        {"the step on a terminal", {"--run", "--terminal"}, false},
    };
    for (const CONFIG& config : configs) {
        SCOPED_TRACE(config.pszName);
        std::string strOut;
        if (config.bToFile) {
            QProcess process;
            process.setProcessEnvironment(NoDisplay());
            process.setWorkingDirectory(m_dir.path());
            process.setStandardOutputFile(QString::fromStdString(strFile));
            process.start(QString::fromStdString(BuiltProgram("forgekit")), config.args);
            const RESULT r = FinishProgram(process);
            ASSERT_EQ(r.nExit, 0) << r.strErr;
            strOut = ReadTextFile(strFile);
        } else {
            const RESULT r = Run(config.args);
            ASSERT_EQ(r.nExit, 0) << r.strErr;
            strOut = r.strOut;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const std::string& strBytes = expected[i];
            const bool bEnds = strBytes.back() == '\n';
            const std::string strGot = stepOutput(strOut, i + 1, expected.size(), strBytes.size());
            // A megabyte printed on failure helps nobody.
            const bool bSame = strGot.compare(0, strBytes.size(), strBytes) == 0;
            EXPECT_TRUE(bSame) << (strBytes.size() < 200 ? strGot : std::to_string(strGot.size()) + " bytes");
            // The result line: after the step's line end, or after the tool's.
            EXPECT_EQ(strGot.substr(strBytes.size()), bEnds ? "<" : "\n");
        }
        EXPECT_NE(strOut.find("==> Build succeeded: 7 succeeded"), std::string::npos);
    }

    // As text in the events: the bytes decoded, each that is no UTF-8 as
    // U+FFFD, the halves one character.
    const RESULT r = Run({"--run", "--json"});
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    std::map<int, QString> text;
    std::map<int, int> warnings;
    const auto decoded = [](const std::string& str) {
        return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
    };
    for (const QString& strLine : decoded(r.strOut).split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject event = QJsonDocument::fromJson(strLine.toUtf8()).object();
        if (event.value("event") == "output")
            text[event.value("number").toInt()] += event.value("text").toString();
        if (event.value("event") == "step_end")
            warnings[event.value("number").toInt()] = event.value("warnings").toInt(-1);
    }
    // The coloured warning counts; the word "error" alone in colour does not.
    EXPECT_EQ(warnings, (std::map<int, int>{{1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_TRUE(text[static_cast<int>(i + 1)] == decoded(expected[i]));
    }
}
