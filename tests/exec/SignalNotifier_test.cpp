// The notifier collects a process that the program adopted from a step as
// soon as it ends, while the event loop runs and no build does; and children
// that another part of the program starts and waits for are still its own.
#include "exec/SignalNotifier.h"

#include "../platform/process_probe.h"
#include "platform/process.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

using process_probe::IsAlive;
using process_probe::WaitUntil;

namespace {

bool IsGone(int nPid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(nPid));
}

int ReadPid(const std::string& strPath)
{
    const std::string strText = ReadTextFile(strPath);
    return strText.find('\n') == std::string::npos ? 0 : std::stoi(strText);
}

} // namespace

TEST(SignalNotifier, AnAdoptedProcessThatEndsBetweenBuildsIsCollected)
{
    CSignalNotifier notifier;
    ASSERT_TRUE(notifier.IsWatching());
    QTemporaryDir tmp;
    const std::string strPidFile = tmp.path().toStdString() + "/daemon.pid";
    const std::string strCommand = "setsid -f sh -c 'echo $$ > \"$0\"; exec sleep 1000' " + strPidFile;

    CChildProcess step;
    ASSERT_TRUE(step.CreateOutputPipe());
    ASSERT_TRUE(step.Start(strCommand.c_str(), nullptr));
    int nDaemon = 0;
    ASSERT_TRUE(WaitUntil([&] { return (nDaemon = ReadPid(strPidFile)) > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return step.HasEnded() == TRUE; }));
    ASSERT_TRUE(step.CloseProcess());
    ASSERT_TRUE(IsAlive(nDaemon));

    // Nothing but the event loop runs from here on.
    ASSERT_EQ(::kill(nDaemon, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return IsGone(nDaemon);
    }, 5)) << (IsAlive(nDaemon) ? "still runs" : "left a zombie");
    if (IsAlive(nDaemon))
        ::kill(nDaemon, SIGKILL);
}

TEST(SignalNotifier, ChildrenOthersStartAndWaitForKeepTheirExitCodes)
{
    CSignalNotifier notifier;
    ASSERT_TRUE(notifier.IsWatching());
    struct CASE
    {
        const char* pszScript;
        int nExitCode;
    } cases[] = { { "exit 0", 0 }, { "exit 7", 7 }, { "sleep 0.2; exit 3", 3 } };
    for (const CASE& c : cases) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QString::fromLatin1(c.pszScript) });
        ASSERT_TRUE(process.waitForStarted()) << c.pszScript;
        EXPECT_TRUE(process.waitForFinished(10000)) << c.pszScript;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.pszScript;
        EXPECT_EQ(process.exitCode(), c.nExitCode) << c.pszScript;
    }
}
