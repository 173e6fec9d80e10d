#include "exec/PaneDelivery.h"
#include "exec/OutputReader.h"
#include "exec/ProcessRunner.h"
#include "platform/pipe_move.h"
#include "platform/last_error.h"
#include "ui/MsgOutPut.h"
#include "../platform/process_probe.h"
#include "PipeTestSupport.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using process_probe::IsAlive;
using process_probe::LiveGroupMembers;
using process_probe::ReadStat;
using process_probe::WaitUntil;

namespace {

const char kCancelText[] = "\nCancelled.\n\nProcess terminated successfully.\n";

// The first line of the pane, where the scripts below print their own pid.
int PidInPane(const CMsgOutPut& pane)
{
    const std::string strText = PaneText(pane);
    const size_t nEnd = strText.find('\n');
    return nEnd == std::string::npos ? 0 : std::atoi(strText.substr(0, nEnd).c_str());
}

// Takes a call queued by name from another thread. By name, so the call's
// data is made and handed over inside Qt alone, which ThreadSanitizer need
// not see into.
class CCallReceiver : public QObject
{
    Q_OBJECT
public:
    explicit CCallReceiver(CMsgOutPut& pane)
        : m_pane(pane)
    {
    }

public slots:
    void Called() { m_pane.AppendText("from worker\n"); }

private:
    CMsgOutPut& m_pane;
};

class ProcessRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pane.SetLimitText(1048576);
        m_pane.resize(400, 200);
        m_pane.show();
    }

    std::string Path(const std::string& strName) const { return m_dir.filePath(QString::fromStdString(strName)).toStdString(); }
    std::string Script(const std::string& strName, const std::string& strBody)
    {
        const std::string strPath = Path(strName);
        EXPECT_TRUE(WriteTextFile(strPath, "#!/bin/sh\n" + strBody + "\n", true));
        return strPath;
    }

    // Runs the command into the pane. onPoll, if given, runs each time the
    // runner handles events.
    DWORD Run(const std::string& strCommand, std::function<void(CProcessRunner&)> onPoll = {}, const char* pszDirectory = nullptr)
    {
        CProcessRunner runner(strCommand.c_str(), &m_pane, pszDirectory);
        QTimer timer;
        if (onPoll) {
            QObject::connect(&timer, &QTimer::timeout, [&] { onPoll(runner); });
            timer.start(0);
        }
        const DWORD dwResult = runner.Run();
        EXPECT_EQ(runner.m_dwExitCode, dwResult);
        return dwResult;
    }

    QTemporaryDir m_dir;
    CMsgOutPut m_pane;
};

} // namespace

TEST_F(ProcessRunnerTest, OutputAndResultOfAChild)
{
    ASSERT_TRUE(WriteTextFile(Path("big.txt"), [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += "line " + std::to_string(i) + " of the output written just before the end\n";
        return s;
    }()));
    struct CASE
    {
        const char* pszName;
        std::string strBody;
        std::string strPane;
        DWORD dwResult;
    } cases[] = {
        { "exit3", "echo compiling\necho 'warning: unused' >&2\nexit 3", "compiling\nwarning: unused\n", 3 },
        { "success", "echo ok", "ok\n", 0 },
        { "signal", "echo bye\nkill -TERM $$", "bye\n", 128 + SIGTERM },
        { "pause", "printf 'before\\nPress any key to continue . . . and the rest\\n'", "before\n", 0 },
        { "backspace", "printf 'a\\bb\\b\\bc\\n'", "a b  c\n", 0 },
        { "nul", "printf 'ab\\000cd\\n'", "ab", 0 },
        { "crlf", "printf 'dos\\r\\nunix\\n'", "dos\nunix\n", 0 },
        { "stdin", "if read x; then echo input; else echo no input; fi\ncat\necho end", "no input\nend\n", 0 },
        // Far more than the pipe holds, all of it written right before exit.
        { "before-exit", "cat '" + Path("big.txt") + "'\nexit 7", ReadTextFile(Path("big.txt")), 7 },
    };
    for (const CASE& c : cases) {
        m_pane.clear();
        EXPECT_EQ(Run(Script(c.pszName, c.strBody)), c.dwResult) << c.pszName;
        const std::string strPane = PaneText(m_pane);
        EXPECT_EQ(strPane.size(), c.strPane.size()) << c.pszName;
        EXPECT_TRUE(strPane == c.strPane) << c.pszName << ": " << strPane.substr(0, 200);
    }
}

TEST_F(ProcessRunnerTest, FailedStartIsReportedWithTheSystemText)
{
    ASSERT_TRUE(WriteTextFile(Path("data.txt"), "no program\n", false));
    const std::string strMissing = Path("no-such-program") + " --flag";
    const std::string strUnclosed = "echo 'unclosed";
    struct CASE
    {
        std::string strCommand;
        std::string strPane;
    } cases[] = {
        { strMissing, "Failed to create process: 0x00000002\n" + strMissing + "\nNo such file or directory\n" },
        { "forgekit-no-such-program-anywhere", "Failed to create process: 0x00000002\nforgekit-no-such-program-anywhere\nNo such file or directory\n" },
        { "", "Failed to create process: 0x00000002\n\nNo such file or directory\n" },
        { strUnclosed, "Failed to create process: 0x00000016\n" + strUnclosed + "\nInvalid argument\n" },
        { Path("data.txt"), "Failed to create process: 0x0000000D\n" + Path("data.txt") + "\nPermission denied\n" },
    };
    for (const CASE& c : cases) {
        m_pane.clear();
        EXPECT_EQ(Run(c.strCommand), 0xFFFFFFFFu) << c.strCommand;
        EXPECT_EQ(PaneText(m_pane), c.strPane) << c.strCommand;
    }
}

TEST_F(ProcessRunnerTest, BadWorkingDirectoryFailsToStartAndAGoodOneIsUsed)
{
    const std::string strScript = Script("where", "pwd");
    EXPECT_EQ(Run(strScript, {}, "/nonexistent/forgekit"), 0xFFFFFFFFu);
    EXPECT_EQ(PaneText(m_pane), "Failed to create process: 0x00000002\n" + strScript + "\nNo such file or directory\n");
    m_pane.clear();
    const std::string strCanonical = QDir(m_dir.path()).canonicalPath().toStdString();
    EXPECT_EQ(Run(strScript, {}, strCanonical.c_str()), 0u);
    EXPECT_EQ(PaneText(m_pane), strCanonical + "\n");
}

TEST_F(ProcessRunnerTest, MultiByteCharactersCutByTheReadShowWhole)
{
    // 8190 ASCII bytes, then a two-byte character on the edge of the first
    // 8191-byte read; then a long mix of two-, three- and four-byte
    // characters that many later reads cut in every possible place.
    std::string strData(8190, 'a');
    strData += "\xc3\xa9\n";
    for (int i = 0; i < 30000; ++i)
        strData += (i % 7 == 0) ? "x\n" : (i % 3 == 0 ? "\xc3\xa9" : (i % 3 == 1 ? "\xe2\x82\xac" : "\xf0\x9f\x98\x80"));
    ASSERT_TRUE(WriteTextFile(Path("utf8.txt"), strData));
    EXPECT_EQ(Run(Script("utf8", "cat '" + Path("utf8.txt") + "'")), 0u);
    EXPECT_EQ(PaneText(m_pane), strData);
    EXPECT_EQ(m_pane.toPlainText().count(QChar(0xFFFD)), 0);
}

TEST_F(ProcessRunnerTest, UnfinishedCharacterAtTheEndShowsAsReplacement)
{
    EXPECT_EQ(Run(Script("cut", "printf 'ok\\342\\202'")), 0u);
    // The decoder may replace the two bytes by one or two characters.
    const QString strText = m_pane.toPlainText();
    EXPECT_TRUE(strText == QStringLiteral("ok\uFFFD") || strText == QStringLiteral("ok\uFFFD\uFFFD")) << strText.toStdString();
}

TEST_F(ProcessRunnerTest, FarBeyondThePaneLimitEveryLineIsKept)
{
    // About 5 MB of numbered lines against the limit a build sets: the log
    // keeps every one of them, the first as the last.
    m_pane.SetLimitText(1048576);
    EXPECT_EQ(Run(Script("lots", "seq 700000")), 0u);
    ASSERT_TRUE(m_pane.WaitForIndex(20000));
    EXPECT_GT(m_pane.GetTextLength(), 4000000);
    // 700000 lines and the empty one after the last line break.
    ASSERT_EQ(m_pane.LineCount(), 700001);
    EXPECT_EQ(m_pane.LineText(0).toStdString(), "1");
    EXPECT_EQ(m_pane.LineText(349999).toStdString(), "350000");
    EXPECT_EQ(m_pane.LineText(699999).toStdString(), "700000");
    EXPECT_EQ(m_pane.LineText(700000).toStdString(), "");
}

TEST_F(ProcessRunnerTest, AGrandchildHoldingThePipeDoesNotKeepTheRunner)
{
    const std::string strScript = Script("leave", "sleep 100 &\necho $!\necho parent done");
    EXPECT_EQ(Run(strScript), 0u);
    const int nGrandchild = PidInPane(m_pane);
    ASSERT_GT(nGrandchild, 0);
    EXPECT_EQ(PaneText(m_pane), std::to_string(nGrandchild) + "\nparent done\n");
    // Still running: the runner returned without waiting for it.
    EXPECT_TRUE(IsAlive(nGrandchild));
    ::kill(nGrandchild, SIGKILL);
}

TEST_F(ProcessRunnerTest, CancelWhileIdleEndsTheWholeGroup)
{
    struct CASE
    {
        const char* pszName;
        std::string strCommand;
    } cases[] = {
        { "script", Script("idle", "echo $$\nsleep 100\necho never") },
        { "sh -c", "sh -c 'echo $$; sleep 100 & wait'" },
    };
    for (const CASE& c : cases) {
        m_pane.clear();
        int nPid = 0;
        const DWORD dwResult = Run(c.strCommand, [&](CProcessRunner& runner) {
            if (!nPid && (nPid = PidInPane(m_pane)) > 0)
                runner.Cancel();
        });
        EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED) << c.pszName;
        ASSERT_GT(nPid, 0) << c.pszName;
        EXPECT_EQ(PaneText(m_pane), std::to_string(nPid) + "\n" + kCancelText) << c.pszName;
        EXPECT_TRUE(WaitUntil([&] { return LiveGroupMembers(nPid).empty(); })) << c.pszName;
    }
}

TEST_F(ProcessRunnerTest, CancelStopsAChildThatFloodsItsOutput)
{
    int nPid = 0;
    bool bWatchdog = false;
    // Should the cancel be ignored, the child is ended from outside so the
    // test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        bWatchdog = true;
        if (nPid > 0)
            ::kill(-nPid, SIGKILL);
    });
    watchdog.start(60000);
    // The cancel takes effect right after the events in which it arrived;
    // what the child wrote until then still shows, ahead of the cancel text.
    // The reader writes into the log on its own thread until the child has
    // ended, so what follows the cancel is what a flooding child writes in
    // the moments the end takes to reach it: a few megabytes on a slow
    // (sanitized) build, where a cancel that went unheard would run on to
    // the watchdog. The log holds all of it, so its start is what it held at
    // the cancel.
    m_pane.SetLimitText(16 << 20);
    std::int64_t nAtCancel = 0;
    const DWORD dwResult = Run("sh -c 'echo $$; exec yes flooding'", [&](CProcessRunner& runner) {
        if (!nPid)
            nPid = PidInPane(m_pane);
        if (nPid > 0 && !runner.m_bCancel && m_pane.GetTextLength() > 50000) {
            nAtCancel = m_pane.Log().Size();
            runner.Cancel();
        }
    });
    EXPECT_FALSE(bWatchdog);
    EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED);
    ASSERT_GT(nPid, 0);
    std::string strText;
    m_pane.Log().Read(0, static_cast<size_t>(m_pane.Log().Size()), strText);
    const std::string strCancel = "\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n";
    ASSERT_GE(strText.size(), static_cast<size_t>(nAtCancel) + strCancel.size());
    EXPECT_TRUE(strText.compare(strText.size() - strCancel.size(), std::string::npos, strCancel) == 0);
    const std::string strChild = strText.substr(0, strText.size() - strCancel.size());
    EXPECT_LE(strChild.size() - static_cast<size_t>(nAtCancel), size_t { 64 } << 20);
    // The child's text is whole: every line "flooding", the last one perhaps
    // cut where the child was ended.
    const size_t nFirst = strChild.find('\n') + 1;
    bool bWhole = true;
    for (size_t i = nFirst; i < strChild.size(); ++i)
        bWhole = bWhole && strChild[i] == "flooding\n"[(i - nFirst) % 9];
    EXPECT_TRUE(bWhole);
    EXPECT_TRUE(WaitUntil([&] { return LiveGroupMembers(nPid).empty(); }));
}

// The child's pipe is read on while the window is busy, so the child goes on
// writing; the window then takes what came meanwhile in one append.
TEST_F(ProcessRunnerTest, AChildWritesOnWhileTheWindowIsBusy)
{
    std::string strData;
    for (int i = 0; strData.size() < 120000; ++i)
        strData += "line " + std::to_string(i) + " written while nobody handles events\n";
    ASSERT_TRUE(WriteTextFile(Path("data.txt"), strData));
    const std::string strMarker = Path("written");
    const std::string strScript = Script("busy", "echo $$\nread line < '" + Path("go") + "'\ncat '" + Path("data.txt")
                                                     + "'\n: > '" + strMarker + "'\nexec sleep 100");
    ASSERT_EQ(::mkfifo(Path("go").c_str(), 0600), 0);
    std::unique_ptr<CAppendRecorder> pRecorder;
    bool bWrittenWhileBusy = false;
    const DWORD dwResult = Run(strScript, [&](CProcessRunner& runner) {
        if (runner.m_bCancel || PidInPane(m_pane) <= 0)
            return;
        if (!pRecorder) {
            // From here on this thread handles no event until the child has
            // written everything.
            pRecorder = std::make_unique<CAppendRecorder>(&m_pane);
            const int fdGo = ::open(Path("go").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fdGo, 0);
            ASSERT_EQ(::write(fdGo, "go\n", 3), 3);
            ::close(fdGo);
            bWrittenWhileBusy = WaitUntil([&] { return ::access(strMarker.c_str(), F_OK) == 0; }, 20);
            if (!bWrittenWhileBusy)
                runner.Cancel();
            return;
        }
        if (m_pane.GetTextLength() >= static_cast<int>(strData.size()))
            runner.Cancel();
    });
    EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED);
    EXPECT_TRUE(bWrittenWhileBusy) << "the child was held up while the window was busy";
    ASSERT_TRUE(pRecorder);
    const std::vector<std::string> slices = pRecorder->Slices();
    ASSERT_FALSE(slices.empty());
    // Everything but the cancel message came in the first pass or two.
    EXPECT_LE(slices.size(), 3u);
    EXPECT_TRUE(PaneText(m_pane) == std::to_string(PidInPane(m_pane)) + "\n" + strData + kCancelText);
}

TEST_F(ProcessRunnerTest, CancelAfterTheChildEndedTerminatesNothing)
{
    const std::string strScript = Script("ends", "echo $$\nexec sleep 100");
    int nPid = 0;
    const DWORD dwResult = Run(strScript, [&](CProcessRunner& runner) {
        if (nPid || (nPid = PidInPane(m_pane)) <= 0)
            return;
        // The child ends, and the cancel comes before the runner has looked.
        ::kill(nPid, SIGTERM);
        process_probe::STAT stat;
        WaitUntil([&] { return ReadStat(nPid, stat) && stat.cState == 'Z'; });
        runner.Cancel();
    });
    EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED);
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(PaneText(m_pane), std::to_string(nPid) + "\n");
}

TEST_F(ProcessRunnerTest, CallsQueuedByAnotherThreadArriveWhileAChildRuns)
{
    std::atomic<bool> bStarted { false };
    std::atomic<bool> bDelivered { false };
    CCallReceiver receiver(m_pane);
    std::thread worker([&] {
        while (!bStarted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QMetaObject::invokeMethod(&receiver, "Called", Qt::BlockingQueuedConnection);
        bDelivered = true;
    });
    const DWORD dwResult = Run(Script("quiet", "echo $$\nexec sleep 100"), [&](CProcessRunner& runner) {
        if (PidInPane(m_pane) > 0)
            bStarted = true;
        if (bDelivered)
            runner.Cancel();
    });
    worker.join();
    EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED);
    EXPECT_EQ(PaneText(m_pane), std::to_string(PidInPane(m_pane)) + "\nfrom worker\n" + kCancelText);
}

TEST_F(ProcessRunnerTest, ReportErrorAppendsTheMessageAndTheSystemText)
{
    CProcessRunner runner("true", &m_pane);
    SetLastErrorCode(ENOENT);
    runner.ReportError("Error creating pipe");
    SetLastErrorCode(EMFILE);
    runner.ReportError("Error closing pipe read handle.");
    EXPECT_EQ(PaneText(m_pane), "Error creating pipe\nNo such file or directory\nError closing pipe read handle.\nToo many open files\n");
}

TEST_F(ProcessRunnerTest, ConstructionStartsNothing)
{
    CProcessRunner runner("true", &m_pane);
    EXPECT_FALSE(runner.m_bCancel);
    EXPECT_EQ(runner.m_dwPollInterval, 100u);
    EXPECT_EQ(runner.m_pOutput, &m_pane);
    EXPECT_EQ(runner.m_pszDirectory, nullptr);
    runner.AppendText("plain \xe2\x82\xac text\r\n");
    EXPECT_EQ(PaneText(m_pane), "plain \xe2\x82\xac text\n");
    runner.Cancel();
    EXPECT_TRUE(runner.m_bCancel);
}

#include "ProcessRunner_test.moc"

// Stop asks first: the step's group, and what left it, get SIGTERM (or the
// interrupt passed on) and the grace period to clean up, with their output
// still shown; what is left after it, or at a second Stop, is killed.
// Whatever the case, nothing of the step runs afterwards.
TEST_F(ProcessRunnerTest, StopAsksFirstAndKillsWhatIsLeftAfterTheGrace)
{
    const std::string strDir = m_dir.path().toStdString();
    struct CASE
    {
        const char* pszName;
        std::string strBody;     // prints its pid first, once it is ready
        const char* pszGrace;    // FORGEKIT_STOP_GRACE
        int nSignal;             // what Stop asks with
        int nCancels;            // Stops in a row, the later ones once "asked" shows
        const char* pszFile;     // what the step writes when it cleans up, or null
        const char* pszShown;    // what its clean-up prints, or null
        qint64 nAtLeastMs;       // the run lasts at least this long
    } cases[] = {
        { "ends on TERM", "echo $$\nexec sleep 100", "5", SIGTERM, 1, nullptr, nullptr, 0 },
        { "traps TERM", "trap 'echo cleaning up; echo term > trap.log; exit 3' TERM\necho $$\nsleep 100 & wait",
          "5", SIGTERM, 1, "trap.log", "cleaning up", 0 },
        // In the foreground: a shell's background jobs ignore the interrupt.
        { "interrupt passed on", "trap 'echo int > trap.log; exit 3' INT\necho $$\nsleep 100", "5", SIGINT,
          1, "trap.log", nullptr, 0 },
        { "ignores TERM", "trap '' TERM\necho $$\necho asked\nwhile :; do sleep 0.05; done", "0.3", SIGTERM, 1,
          nullptr, nullptr, 300 },
        { "second Stop during the grace", "trap 'echo asked' TERM\necho $$\nwhile :; do sleep 0.05; done", "30",
          SIGTERM, 2, nullptr, nullptr, 0 },
        { "a setsid child cleans up too",
          "setsid sh -c 'trap \"echo term > trap.log; exit\" TERM; echo $$ > escaped.pid; sleep 100 & wait' &\n"
          "while [ ! -s escaped.pid ]; do sleep 0.01; done\necho $$\nexec sleep 100",
          "5", SIGTERM, 1, "trap.log", nullptr, 0 },
    };
    const std::string strOldGrace = std::getenv("FORGEKIT_STOP_GRACE") ? std::getenv("FORGEKIT_STOP_GRACE") : "";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pane.clear();
        QFile::remove(m_dir.filePath("trap.log"));
        QFile::remove(m_dir.filePath("escaped.pid"));
        setenv("FORGEKIT_STOP_GRACE", c.pszGrace, 1);
        const std::string strScript = Script("stop.sh", c.strBody);
        int nPid = 0;
        int nCancels = 0;
        QElapsedTimer clock;
        clock.start();
        const DWORD dwResult = Run("sh " + strScript, [&](CProcessRunner& runner) {
            if (!nPid && (nPid = PidInPane(m_pane)) > 0) {
                runner.CancelWith(c.nSignal);
                nCancels = 1;
            } else if (nPid && nCancels < c.nCancels && PaneText(m_pane).find("asked") != std::string::npos) {
                runner.Cancel();
                ++nCancels;
            }
        }, strDir.c_str());
        const qint64 nElapsed = clock.elapsed();
        EXPECT_EQ(dwResult, EXIT_CODE_CANCELLED);
        ASSERT_GT(nPid, 0);
        const std::string strText = PaneText(m_pane);
        EXPECT_NE(strText.find(kCancelText), std::string::npos) << strText;
        if (c.pszShown) {
            EXPECT_LT(strText.find(c.pszShown), strText.find(kCancelText)) << strText;
        }
        if (c.pszFile) {
            EXPECT_FALSE(ReadTextFile(Path(c.pszFile)).empty()) << "the step did not clean up";
        }
        EXPECT_GE(nElapsed, c.nAtLeastMs);
        if (c.nCancels > 1) {
            EXPECT_LT(nElapsed, 20000) << "the second Stop did not kill at once";
        }
        EXPECT_TRUE(WaitUntil([&] { return LiveGroupMembers(nPid).empty(); }));
        const int nEscaped = std::atoi(ReadTextFile(Path("escaped.pid")).c_str());
        if (nEscaped > 0) {
            EXPECT_TRUE(WaitUntil([&] { return !IsAlive(nEscaped); }));
        }
    }
    if (strOldGrace.empty())
        unsetenv("FORGEKIT_STOP_GRACE");
    else
        setenv("FORGEKIT_STOP_GRACE", strOldGrace.c_str(), 1);
}

namespace {

// An output that takes the children's bytes, from any thread: all it is
// handed, bytes and text, in one string in the order it came; with a file,
// bytes moved there from the pipe go into the file and are read back
// behind what came before them.
class CByteSink : public IBuildOutput
{
public:
    explicit CByteSink(int fdFile = -1)
        : m_fdFile(fdFile)
    {
    }

    void AppendText(const QString& strText) override { Append(strText.toStdString()); }
    bool AcceptsAnyThread() const override { return true; }
    bool TakesBytes() const override { return true; }
    void AppendBytes(const char* pBytes, size_t nBytes) override { Append(std::string(pBytes, nBytes)); }
    CPipeMove MoveFrom(int fdPipe, size_t nMax) override
    {
        if (m_fdFile < 0)
            return CPipeMove();
        std::lock_guard<std::mutex> lock(m_mtx);
        const CPipeMove move = MovePipeBytes(fdPipe, m_fdFile, nMax);
        if (move.result == EPipeMove::Moved) {
            m_nMoved += move.nMoved;
            TakeMoved();
        }
        return move;
    }

    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_strText;
    }
    size_t Moved()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_nMoved;
    }

private:
    void Append(const std::string& str)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_strText += str;
    }
    // With m_mtx held: what the move put into the file joins the text.
    void TakeMoved()
    {
        char szBuffer[65536];
        for (;;) {
            const ssize_t n = ::pread(m_fdFile, szBuffer, sizeof szBuffer, m_nFileRead);
            if (n <= 0)
                return;
            m_strText.append(szBuffer, static_cast<size_t>(n));
            m_nFileRead += n;
        }
    }

    const int m_fdFile;
    std::mutex m_mtx;
    std::string m_strText;
    size_t m_nMoved = 0;
    off_t m_nFileRead = 0;
};

} // namespace

// An output that takes bytes gets the child's bytes as it wrote them, none
// of the pane's rules applied, whether they are read or moved into its file;
// the runner's own text comes after them.
TEST_F(ProcessRunnerTest, AnOutputThatTakesBytesGetsThemAsTheChildWroteThem)
{
    std::string strLarge;
    for (int i = 0; i < 300000; ++i)
        strLarge += static_cast<char>((i * 13 + i / 251) & 0xFF);
    ASSERT_TRUE(WriteTextFile(Path("large.bin"), strLarge));
    const std::string strSmall = std::string("a\bb") + '\0' + "c\r\nPress any key to continue . . .\n\xFF\xC3";
    const std::string strScript = Script("bytes.sh", "printf 'a\\bb\\000c\\r\\nPress any key to continue . . .\\n\\377\\303'\n"
                                                     "sleep 0.2\nprintf '\\251'\ncat '" + Path("large.bin") + "'\nexit 5");
    const std::string strExpected = strSmall + "\xA9" + strLarge;
    for (const bool bFile : {false, true}) {
        SCOPED_TRACE(bFile ? "moved into a file" : "read");
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        CByteSink sink(bFile ? file.handle() : -1);
        CProcessRunner runner(strScript.c_str(), &sink, nullptr);
        EXPECT_EQ(runner.Run(), 5u);
        const std::string strText = sink.Text();
        EXPECT_EQ(strText.size(), strExpected.size());
        EXPECT_TRUE(strText == strExpected) << strText.substr(0, 80);
        if (bFile) {
            EXPECT_GT(sink.Moved(), 0u) << "no byte was moved";
        }
    }
}

// A stop while the child floods an output that moves its bytes: the run
// ends, what the child wrote is whole and the cancel text comes last.
TEST_F(ProcessRunnerTest, CancelStopsAChildThatFloodsAnOutputOfBytes)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    CByteSink sink(file.handle());
    CProcessRunner runner("sh -c 'exec yes flooding'", &sink, nullptr);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!runner.m_bCancel && sink.Moved() > (4u << 20))
            runner.Cancel();
    });
    timer.start(0);
    EXPECT_EQ(runner.Run(), EXIT_CODE_CANCELLED);
    const std::string strText = sink.Text();
    const std::string strCancel = "\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n";
    ASSERT_GT(strText.size(), strCancel.size() + (4u << 20));
    EXPECT_TRUE(strText.compare(strText.size() - strCancel.size(), std::string::npos, strCancel) == 0);
    const std::string strChild = strText.substr(0, strText.size() - strCancel.size());
    bool bWhole = true;
    for (size_t i = 0; i < strChild.size(); ++i)
        bWhole = bWhole && strChild[i] == "flooding\n"[i % 9];
    EXPECT_TRUE(bWhole);
}
