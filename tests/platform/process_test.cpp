/*
 * Starts shell scripts and real programs through CChildProcess and checks their output, their exit
 * and error codes, and which processes remain afterwards. Short runs go through RunCommand. Tests
 * that look at a process in mid-life create a pipe or terminal first, then start, read, wait for
 * the end, ask for the exit code and close. Whether a process lives is mostly judged from outside
 * through /proc, so the class is not its own witness. Signals take effect asynchronously, so the
 * tests poll for the outcome instead of expecting it at once.
 */
#include "platform/last_error.h"
#include "platform/process.h"
#include "child_run.h"
#include "process_probe.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

using process_probe::IsAlive;
using process_probe::LiveGroupMembers;
using process_probe::WaitUntil;

namespace {

// Each test gets a directory of its own for scripts and pid files, which goes away with the
// fixture object.
class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes an executable /bin/sh script into the temporary directory and
    // returns its path.
    std::string Script(const std::string& strName, const std::string& strBody)
    {
        const std::string strPath = Path(strName);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The last argument makes the file executable.
        EXPECT_TRUE(WriteTextFile(strPath, "#!/bin/sh\n" + strBody + "\n", true));
        return strPath;
    }
    std::string Path(const std::string& strName) const { return m_dir.filePath(QString::fromStdString(strName)).toStdString(); }

    QTemporaryDir m_dir;
};

typedef CHILDRUN RESULT;

RESULT RunCommand(const std::string& strCommand, const char* pszDirectory = nullptr)
{
    return RunCommandLine(strCommand, pszDirectory);
}

} // namespace

TEST_F(ProcessTest, ExitCodesAndOutputOfBothStreams)
{
    struct CASE
    {
        const char* pszBody;
        const char* pszOutput;
        // Death by a signal is reported the way shells do it, as 128 plus the signal number:
        // SIGTERM gives 143, SIGKILL 137 and SIGSEGV 139.
        DWORD dwExitCode;
    } cases[] = {
        { "echo out; echo err >&2; echo again", "out\nerr\nagain\n", 0 },
        { "printf partial; exit 3", "partial", 3 },
        { "exit 255", "", 255 },
        { "echo before; kill -TERM $$", "before\n", 128 + SIGTERM },
        { "kill -KILL $$", "", 128 + SIGKILL },
        { "kill -SEGV $$", "", 128 + SIGSEGV },
    };
    int i = 0;
    for (const CASE& c : cases) {
        const std::string strScript = Script("case" + std::to_string(i++), c.pszBody);
        const RESULT result = RunCommand(strScript);
        EXPECT_EQ(result.strOutput, c.pszOutput) << c.pszBody;
        EXPECT_EQ(result.dwExitCode, c.dwExitCode) << c.pszBody;
    }
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnexpanded)
{
    // Brackets around each argument make the boundaries visible, so an empty argument shows as <>.
    const std::string strScript = Script("args", "for a in \"$@\"; do printf '<%s>' \"$a\"; done");
    // Quotes and backslashes are handled as a shell would, but nothing is expanded: the escaped
    // $HOME, the star and the tilde arrive as text, and a;b stays one word instead of ending a
    // command.
    const RESULT result = RunCommand("'" + strScript + "' one 'two words' \"\\$HOME\" '*' a;b '' ~");
    EXPECT_EQ(result.strOutput, "<one><two words><$HOME><*><a;b><><~>");
    EXPECT_EQ(result.dwExitCode, 0u);
}

TEST_F(ProcessTest, FailedStartIsKnownAtOnceWithItsErrorCode)
{
    ASSERT_TRUE(WriteTextFile(Path("plain.txt"), "not a program\n", false));
    const std::string strGood = Script("good", "exit 0");
    // Covers the ways a start can fail: no such program, a file without execute permission, a
    // directory, a line with no program name in it, an unclosed quote, and a good program with a
    // missing working directory. Each must be reported by Start itself, not by a child that exits
    // early.
    struct CASE
    {
        std::string strCommand;
        const char* pszDirectory;
        DWORD dwError;
    } cases[] = {
        { Path("missing-program"), nullptr, ENOENT },
        { "forgekit-surely-no-such-program-on-path --version", nullptr, ENOENT },
        { Path("plain.txt"), nullptr, EACCES },
        { "'" + m_dir.path().toStdString() + "'", nullptr, EACCES },
        { "", nullptr, ENOENT },
        { " \t ", nullptr, ENOENT },
        { "''", nullptr, ENOENT },
        { strGood + " 'unclosed", nullptr, EINVAL },
        { strGood, "/nonexistent/forgekit/dir", ENOENT },
    };
    for (const CASE& c : cases) {
        CChildProcess child;
        ASSERT_TRUE(child.CreateOutputPipe());
        // Cleared so that an error left by the previous case cannot pass for this one.
        SetLastErrorCode(0);
        EXPECT_FALSE(child.Start(c.strCommand.c_str(), c.pszDirectory)) << c.strCommand;
        EXPECT_EQ(GetLastErrorCode(), c.dwError) << c.strCommand;
        EXPECT_EQ(child.GetProcessId(), 0) << c.strCommand;
    }
}

TEST_F(ProcessTest, StartWithoutPipeFails)
{
    CChildProcess child;
    EXPECT_FALSE(child.Start(Script("never", "exit 0").c_str(), nullptr));
    // The output pipe has to exist before Start; without it the start is refused with EBADF even
    // though the script is fine.
    EXPECT_EQ(GetLastErrorCode(), static_cast<DWORD>(EBADF));
}

TEST_F(ProcessTest, ChildStartsClean)
{
    // What the tool itself has set up must not reach the child: a blocked
    // signal, ignored signals, an inheritable descriptor.
    sigset_t setBlock, setOld;
    sigemptyset(&setBlock);
    sigaddset(&setBlock, SIGUSR1);
    // The old mask and handlers are kept, since they belong to the whole test program and later
    // tests depend on them.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &setBlock, &setOld), 0);
    struct sigaction actIgnore = {}, actOldPipe = {}, actOldInt = {};
    actIgnore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &actIgnore, &actOldPipe);
    sigaction(SIGINT, &actIgnore, &actOldInt);
    const int fdLeak = ::open("/dev/null", O_RDONLY); // no close-on-exec on purpose
    // Numbers 0 to 2 would be open in the child as its standard streams, so only a higher one can
    // prove a leak.
    ASSERT_GT(fdLeak, 2);

    // The child itself reports its signal state: a shell in between would
    // change its own mask while it starts commands.
    const RESULT signalState = RunCommand("grep -E '^(SigBlk|SigIgn):' /proc/self/status");
    // The last script line tests SIGPIPE: head leaves after one line, and yes must then die
    // silently. Were the signal still ignored, yes would print a write error into the same output.
    const std::string strScript = Script("probe",
        "if [ -e /proc/$$/fd/" + std::to_string(fdLeak) + " ]; then echo leaked; else echo closed; fi\n"
        "readlink /proc/$$/fd/0\n"
        "if read line; then echo got-input; else echo no-input; fi\n"
        "yes | head -n 1\n");
    const RESULT result = RunCommand(strScript);

    ::close(fdLeak);
    // Restored before the first assertion on the results, because a fatal one would return and
    // leave the signals changed.
    sigaction(SIGINT, &actOldInt, nullptr);
    sigaction(SIGPIPE, &actOldPipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &setOld, nullptr);

    // Signals 32 and 33 belong to the C library, which keeps them ignored
    // across the start; every signal a program can use is at its default.
    const unsigned long long nLibraryOwned = (1ull << 31) | (1ull << 32);
    const size_t nIgn = signalState.strOutput.find("SigIgn:\t");
    ASSERT_NE(nIgn, std::string::npos) << signalState.strOutput;
    // The label with its tab is 8 characters long and 16 hexadecimal digits follow. Signal n is
    // bit n-1, which is why signals 32 and 33 are masked out as bits 31 and 32.
    const unsigned long long nIgnored = std::stoull(signalState.strOutput.substr(nIgn + 8, 16), nullptr, 16);
    EXPECT_EQ(nIgnored & ~nLibraryOwned, 0ull) << signalState.strOutput;
    // SigBlk precedes SigIgn in the status file, so all text before the second label is the first
    // line. A mask of zeros shows that the blocked SIGUSR1 was not passed on.
    EXPECT_EQ(signalState.strOutput.substr(0, nIgn), "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(signalState.dwExitCode, 0u);
    EXPECT_EQ(result.strOutput,
        "closed\n"
        "/dev/null\n"
        "no-input\n"
        "y\n");
    EXPECT_EQ(result.dwExitCode, 0u);
}

TEST_F(ProcessTest, ProgramIsFoundAlongPathAndRunsInTheDirectory)
{
    Script("fk-probe-tool", "echo found; pwd");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("work"))));
    const QByteArray oldPath = qgetenv("PATH");
    // The directory goes in front, so it is searched first, and the old value stays behind it
    // because the script still needs the system's tools.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + oldPath);
    const std::string strWork = Path("work");
    const RESULT result = RunCommand("fk-probe-tool", strWork.c_str());
    qputenv("PATH", oldPath);
    // The temporary directory may itself lie behind a link, so the path is resolved before it is
    // compared with what pwd prints.
    EXPECT_EQ(result.strOutput, "found\n" + QDir(QString::fromStdString(strWork)).canonicalPath().toStdString() + "\n");
}

TEST_F(ProcessTest, ChildLeadsItsOwnGroupAndTerminateEndsAllOfIt)
{
    // The shell prints the pid of its background sleep and then waits, so two processes of one
    // group are alive when Terminate is called.
    const std::string strScript = Script("tree", "sleep 100 & echo $!\nwait");
    CChildProcess child;
    ASSERT_TRUE(child.CreateOutputPipe());
    ASSERT_TRUE(child.Start(strScript.c_str(), nullptr));
    const int nPid = child.GetProcessId();
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(::getpgid(nPid), nPid);
    // If the child shared our group, a signal to its group would hit the test program too.
    EXPECT_NE(::getpgid(nPid), ::getpgid(0));

    // The grandchild's pid arrives as the first line.
    std::string strOut;
    char buffer[256];
    ASSERT_TRUE(WaitUntil([&] {
        long n;
        // Reads until nothing is available at the moment. The pid may arrive in pieces, so the
        // outer wait goes on until a whole line is there.
        while ((n = child.ReadOutput(buffer, sizeof(buffer))) > 0)
            strOut.append(buffer, static_cast<size_t>(n));
        return strOut.find('\n') != std::string::npos;
    }));
    const int nGrandchild = std::stoi(strOut);
    EXPECT_TRUE(IsAlive(nGrandchild));
    EXPECT_FALSE(child.HasEnded());

    EXPECT_TRUE(child.Terminate());
    // Terminate only sends the signal; the end is seen a little later.
    EXPECT_TRUE(WaitUntil([&] { return child.HasEnded() == TRUE; }));
    DWORD dwExitCode = 0;
    EXPECT_TRUE(child.GetExitCode(&dwExitCode));
    EXPECT_EQ(dwExitCode, 128u + SIGKILL);
    // Zombies do not count as members here, so this holds as soon as the grandchild is dead,
    // collected or not.
    EXPECT_TRUE(WaitUntil([&] { return LiveGroupMembers(nPid).empty(); }));
    EXPECT_FALSE(IsAlive(nGrandchild));
    EXPECT_TRUE(child.CloseProcess());
}

TEST_F(ProcessTest, EndIsSeenWhileAGrandchildStillHoldsThePipe)
{
    // The shell exits without waiting while sleep keeps the write end open. End of file would
    // therefore not come for 100 seconds, and ReadToEnd has to stop at the child's end instead.
    const std::string strScript = Script("leave", "sleep 100 &\necho $!\necho last words");
    CChildProcess child;
    ASSERT_TRUE(child.CreateOutputPipe());
    ASSERT_TRUE(child.Start(strScript.c_str(), nullptr));
    // Kept because the group is still addressed by this number after CloseProcess.
    const int nPid = child.GetProcessId();
    const std::string strOut = ReadToEnd(child);
    const int nGrandchild = std::stoi(strOut);
    EXPECT_NE(strOut.find("last words\n"), std::string::npos);
    // The grandchild is untouched and holds the pipe, yet reading does not
    // block and sees nothing more.
    EXPECT_TRUE(IsAlive(nGrandchild));
    EXPECT_EQ(child.PeekOutput(), 0);
    char c;
    EXPECT_EQ(child.ReadOutput(&c, 1), 0);
    DWORD dwExitCode = 1;
    EXPECT_TRUE(child.GetExitCode(&dwExitCode));
    EXPECT_EQ(dwExitCode, 0u);
    EXPECT_TRUE(child.CloseProcess());
    ::kill(-nPid, SIGKILL);
    // The grandchild kept the group id of its ended leader, so the signal sent to the negative pid
    // reaches it.
    EXPECT_TRUE(WaitUntil([&] { return !IsAlive(nGrandchild); }));
}

TEST_F(ProcessTest, WaitHandlesAnnounceOutputAndEnd)
{
    // Standard input is empty, so read returns at once. The short sleep leaves time to see the
    // pipe empty before anything is written.
    const std::string strScript = Script("slow", "read nothing\nsleep 0.2\necho done");
    CChildProcess child;
    ASSERT_TRUE(child.CreateOutputPipe());
    ASSERT_TRUE(child.Start(strScript.c_str(), nullptr));
    ASSERT_GE(child.GetOutputWaitHandle(), 0);
    ASSERT_GE(child.GetExitWaitHandle(), 0) << "pidfd_open is missing on this system";
    EXPECT_EQ(child.PeekOutput(), 0);

    pollfd fdOut { child.GetOutputWaitHandle(), POLLIN, 0 };
    ASSERT_EQ(::poll(&fdOut, 1, 30000), 1);
    EXPECT_EQ(child.PeekOutput(), 1);
    // A pidfd becomes readable when its process ends, so the same poll call serves for output and
    // for the end.
    pollfd fdEnd { child.GetExitWaitHandle(), POLLIN, 0 };
    ASSERT_EQ(::poll(&fdEnd, 1, 30000), 1);
    EXPECT_TRUE(child.HasEnded());
    char buffer[64];
    // Output written before the end is still there after the end was noticed: the four letters and
    // the newline make 5 bytes.
    EXPECT_EQ(child.ReadOutput(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "done\n");
    EXPECT_EQ(child.PeekOutput(), 0);
}

TEST_F(ProcessTest, ExitCodeOfARunningChildIsStillRunning)
{
    // exec replaces the shell, so the child itself is the sleep and no second process is involved.
    const std::string strScript = Script("sleeper", "exec sleep 100");
    CChildProcess child;
    ASSERT_TRUE(child.CreateOutputPipe());
    ASSERT_TRUE(child.Start(strScript.c_str(), nullptr));
    DWORD dwExitCode = 0;
    // Asking too early is not an error: the call succeeds and the value says that the child still
    // runs.
    EXPECT_TRUE(child.GetExitCode(&dwExitCode));
    EXPECT_EQ(dwExitCode, CChildProcess::STILL_RUNNING);
    EXPECT_TRUE(child.Terminate());
    const int nPid = child.GetProcessId();
    // Closing after a terminate collects the child: no zombie is left.
    EXPECT_TRUE(child.CloseProcess());
    EXPECT_TRUE(WaitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(nPid)); }));
}

namespace {

// The pid a script wrote into a file, once it is there; 0 on time-out.
int WaitForPidFile(const std::string& strPath)
{
    int nPid = 0;
    WaitUntil([&] {
        // The file can be seen before its content is complete. Waiting for the newline avoids a
        // shortened pid, and avoids std::stoi throwing on an empty text.
        const std::string strText = ReadTextFile(strPath);
        if (strText.find('\n') == std::string::npos)
            return false;
        nPid = std::stoi(strText);
        return true;
    });
    return nPid;
}

// Stricter than !IsAlive: a zombie keeps its /proc entry until it is collected, so it does not
// count as gone.
bool IsGone(int nPid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(nPid));
}

} // namespace

// A step may put what it starts out of its group's reach; terminating the
// step ends it all the same, and collects it, so no zombie is left.
TEST_F(ProcessTest, TerminateEndsWhatLeftTheGroup)
{
    // Each body hands the script's own path plus .pid to an inner shell, which records a pid
    // there. The first two record the shell's own pid, which exec then passes on to sleep; the
    // third records a child of the new session's leader.
    struct CASE
    {
        const char* pszName;
        const char* pszBody;
    } cases[] = {
        { "setsid -f", "setsid -f sh -c 'echo $$ > \"$1\"; exec sleep 1005' sh \"$0.pid\"\nexec sleep 100" },
        { "double fork with setsid",
          "( setsid sh -c 'echo $$ > \"$1\"; exec sleep 1005' sh \"$0.pid\" & )\nexec sleep 100" },
        { "new session whose child outlives it",
          "setsid sh -c 'sleep 1005 & echo $! > \"$1\"; wait' sh \"$0.pid\" &\nexec sleep 100" },
    };
    int i = 0;
    for (const CASE& c : cases) {
        const std::string strScript = Script("escape" + std::to_string(i++), c.pszBody);
        CChildProcess child;
        ASSERT_TRUE(child.CreateOutputPipe());
        ASSERT_TRUE(child.Start(strScript.c_str(), nullptr)) << c.pszName;
        const int nEscaped = WaitForPidFile(strScript + ".pid");
        ASSERT_GT(nEscaped, 0) << c.pszName;
        ASSERT_TRUE(IsAlive(nEscaped)) << c.pszName;
        // Checks the premise: had the process stayed in the group, an ordinary group signal would
        // be enough and the case would prove nothing.
        ASSERT_NE(::getpgid(nEscaped), child.GetProcessId()) << c.pszName << ": it did not leave the group";

        EXPECT_TRUE(child.Terminate()) << c.pszName;
        EXPECT_TRUE(WaitUntil([&] { return child.HasEnded() == TRUE; })) << c.pszName;
        EXPECT_TRUE(child.CloseProcess());
        EXPECT_TRUE(WaitUntil([&] { return IsGone(nEscaped); }, 5)) << c.pszName << ": " << nEscaped
                                                                     << (IsAlive(nEscaped) ? " still runs" : " is a zombie");
        // After a failure the sleeper would run on for many minutes, so it is killed here.
        if (IsAlive(nEscaped))
            ::kill(nEscaped, SIGKILL);
    }
}

// A daemon an earlier step left running on purpose is no concern of a later
// step's Terminate; when it ends on its own, it is collected.
TEST_F(ProcessTest, AnEarlierStepsDaemonOutlivesALaterTerminateAndIsCollected)
{
    // setsid -f forks and returns at once, so the script ends with 0 while the daemon runs on in
    // its own session.
    const std::string strDaemon = Script("daemon", "setsid -f sh -c 'echo $$ > \"$1\"; exec sleep 1005' sh \"$0.pid\"");
    const RESULT first = RunCommand(strDaemon);
    ASSERT_EQ(first.dwExitCode, 0u);
    const int nDaemon = WaitForPidFile(strDaemon + ".pid");
    ASSERT_GT(nDaemon, 0);

    CChildProcess later;
    ASSERT_TRUE(later.CreateOutputPipe());
    ASSERT_TRUE(later.Start(Script("later", "exec sleep 100").c_str(), nullptr));
    EXPECT_TRUE(later.Terminate());
    EXPECT_TRUE(WaitUntil([&] { return later.HasEnded() == TRUE; }));
    EXPECT_TRUE(later.CloseProcess());
    // Gives a signal wrongly sent to the daemon time to take effect before its life is checked.
    QThread::msleep(50);
    EXPECT_TRUE(IsAlive(nDaemon));

    ASSERT_EQ(::kill(nDaemon, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] {
        // Called again in every round, because a call made before the daemon has died finds
        // nothing to collect.
        ReapAdoptedProcesses();
        return IsGone(nDaemon);
    }, 5)) << (IsAlive(nDaemon) ? "still runs" : "is left a zombie");
}

// On a terminal instead of the pipe: the child's standard output and error
// are a terminal of the width asked for, standard input still is not, TERM
// and COLUMNS say so, and what it wrote and its exit code arrive as from the
// pipe, byte for byte, also what it wrote just before it ended.
TEST_F(ProcessTest, OutputOnATerminal)
{
    // stty asks about the terminal on its standard input, which is none here, so the script
    // redirects standard output into it.
    const std::string strScript = Script("tty.sh", "test -t 1 && echo out-tty\ntest -t 2 && echo err-tty\n"
                                                   "test -t 0 || echo in-not-tty\necho \"$TERM $COLUMNS\"\n"
                                                   "stty size <&1 2>/dev/null\nexit 7");
    // A width of 0 stands for no wish and results in 80 columns, so the size line is 24 132 in the
    // first round and 24 80 in the second.
    for (const int nColumns : {132, 0}) {
        SCOPED_TRACE(nColumns);
        CChildProcess child;
        ASSERT_TRUE(child.CreateOutputTerminal(nColumns));
        ASSERT_TRUE(child.Start(("sh " + strScript).c_str(), nullptr));
        const std::string strOut = ReadToEnd(child);
        const std::string strWidth = std::to_string(nColumns ? nColumns : 80);
        // The lines end as the child ended them: the terminal adds no
        // carriage return.
        EXPECT_EQ(strOut, "out-tty\nerr-tty\nin-not-tty\nxterm-256color " + strWidth + "\n24 " + strWidth + "\n");
        DWORD dwExitCode = 0;
        EXPECT_TRUE(child.GetExitCode(&dwExitCode));
        EXPECT_EQ(dwExitCode, 7u);
        EXPECT_TRUE(child.CloseProcess());
        EXPECT_TRUE(child.CloseReadEnd());
        EXPECT_TRUE(child.CloseWriteEnd());
    }
}

// Asked to end, a child and its group get the signal and nothing else; what
// ignores it stays until Terminate.
TEST_F(ProcessTest, RequestEndSignalsTheGroupAndKillsNothing)
{
    // The sleep runs in the background because a shell delays its trap until a foreground command
    // has finished, whereas wait is interrupted at once.
    const std::string strScript = Script("ask.sh", "trap 'echo asked; exit 9' TERM\necho $$\nsleep 100 & wait");
    CChildProcess child;
    ASSERT_TRUE(child.CreateOutputPipe());
    ASSERT_TRUE(child.Start(("sh " + strScript).c_str(), nullptr));
    std::string strOut;
    char buffer[256];
    // The script prints its pid after setting the trap, so the first line proves that the signal
    // will be caught.
    ASSERT_TRUE(WaitUntil([&] {
        long n;
        while ((n = child.ReadOutput(buffer, sizeof buffer)) > 0)
            strOut.append(buffer, static_cast<size_t>(n));
        return strOut.find('\n') != std::string::npos;
    }));
    EXPECT_TRUE(child.IsAnythingLeft());
    EXPECT_TRUE(child.RequestEnd(SIGTERM));
    // The background sleep has no trap and dies from the same signal; the request has to reach the
    // whole group for nothing to be left.
    ASSERT_TRUE(WaitUntil([&] { return !child.IsAnythingLeft(); }));
    strOut += ReadToEnd(child);
    EXPECT_NE(strOut.find("asked\n"), std::string::npos) << strOut;
    DWORD dwExitCode = 0;
    EXPECT_TRUE(child.GetExitCode(&dwExitCode));
    // 9 comes from the trap. A child killed by the signal would have given 143.
    EXPECT_EQ(dwExitCode, 9u);
    EXPECT_TRUE(child.CloseProcess());

    // One that ignores the request is still there, until it is killed.
    const std::string strDeaf = Script("deaf.sh", "trap '' TERM\necho $$\nwhile :; do sleep 0.05; done");
    CChildProcess deaf;
    ASSERT_TRUE(deaf.CreateOutputPipe());
    ASSERT_TRUE(deaf.Start(("sh " + strDeaf).c_str(), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return deaf.ReadOutput(buffer, sizeof buffer) > 0; }));
    EXPECT_TRUE(deaf.RequestEnd(SIGTERM));
    // Long enough for a signal that did work to end the loop, which makes the next check
    // meaningful.
    QThread::msleep(150);
    EXPECT_TRUE(deaf.IsAnythingLeft());
    EXPECT_TRUE(deaf.Terminate());
    EXPECT_TRUE(WaitUntil([&] { return !deaf.IsAnythingLeft(); }));
    EXPECT_TRUE(deaf.CloseProcess());
}
