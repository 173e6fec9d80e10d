// How long "&Stop" takes to give the idle buttons back, through the real
// main dialog (offscreen), in three states that once made it slow:
//  - a step writing 1 MiB without a line break (Stop once the pane holds
//    256 KiB of the line);
//  - 64 "yes | forgekit-log" flooders started by the step;
//  - one "yes | forgekit-log" that left the step's process group (setsid):
//    Stop finds it among the step's descendants and ends it as well, but the
//    channel cannot wait for it to stop sending.
// For each: from the Stop click being posted (as a user's click would queue)
// to "&Build" being enabled again and to the build handler returning; and the
// worst gap of a 1 ms timer from the step's start to the end, which says
// whether the window could paint throughout. Since Stop asks a step to end
// and gives it a grace period before the kill, five more states: a step that
// ends on SIGTERM, one that traps it and writes a file, one that ignores it,
// a second Stop during the grace, and a setsid child that traps it. Beside them, in the same run,
// the same dialog's trivial build (pre-build and post-build "true", nothing
// ticked) as the floor of what any build costs.
//
// Run: bench_stop [rounds]   (forgekit-log is looked for beside this program)
#include "bench_support.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/MainDlg.h"
#include "ui/MsgOutPut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

bool WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strText;
    return static_cast<bool>(file);
}

// Child: nBytes of one line without its end, in writes of 64 KiB, then it
// waits to be ended.
int WriteLongLine(long long nBytes)
{
    const std::string strBlock(65536, 'x');
    while (nBytes > 0) {
        const size_t n = nBytes < 65536 ? static_cast<size_t>(nBytes) : 65536;
        const ssize_t w = ::write(STDOUT_FILENO, strBlock.data(), n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return 1;
        nBytes -= w;
    }
    for (;;)
        ::pause();
}

struct STATE
{
    const char* pszName;
    std::string strScript;                   // the step, a shell script
    std::function<bool(CMsgOutPut&)> ready;  // when to press Stop
    int nSecondStopMs = -1;                  // a second Stop this long after the first; -1 none
    const char* pszTarget = "<= 200 ms";     // what Stop to idle should be
    std::string strCleanUpFile = std::string(); // written by the step when it cleans up
};

struct ROUND
{
    double dToIdle = -1;     // Stop posted to "&Build" enabled
    double dToReturn = -1;   // Stop posted to the build handler's return
    double dWorstGap = 0;    // worst 1 ms timer gap, the whole build
    double dWorstGapAfterStop = 0; // of the gaps that end after Stop was posted
};

// Watches "&Build" become enabled.
class CEnableWatch : public QObject
{
public:
    explicit CEnableWatch(QWidget* pButton)
        : m_pButton(pButton)
    {
        pButton->installEventFilter(this);
    }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pObject == m_pButton && pEvent->type() == QEvent::EnabledChange && m_pButton->isEnabled())
            m_tEnabled = Clock::now();
        return false;
    }
    Clock::time_point m_tEnabled {};

private:
    QWidget* m_pButton;
};

// One build of the dialog in the current directory; Stop is posted once
// ready() holds. Returns false when the build ended without a Stop.
bool RunRound(const std::function<bool(CMsgOutPut&)>& ready, ROUND& round, bool bStop = true,
              int nSecondStopMs = -1)
{
    CMainDlg dlg;
    dlg.show();
    QCoreApplication::processEvents();
    auto* pBuild = qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, IDC_BUILD));
    auto* pStop = qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, IDC_STOP));
    auto* pOutput = dlg.findChild<CMsgOutPut*>();
    if (!pBuild || !pStop || !pOutput)
        return false;
    CEnableWatch watch(pBuild);

    Clock::time_point tStop {};
    Clock::time_point tSecondStop {};
    Clock::time_point tLastTick {};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point tNow = Clock::now();
        if (tLastTick != Clock::time_point {}) {
            const double dGap = MsBetween(tLastTick, tNow);
            round.dWorstGap = std::max(round.dWorstGap, dGap);
            if (tStop != Clock::time_point {} && tNow > tStop)
                round.dWorstGapAfterStop = std::max(round.dWorstGapAfterStop, dGap);
        }
        tLastTick = tNow;
        if (bStop && tStop == Clock::time_point {} && ready(*pOutput)) {
            tStop = Clock::now();
            // Queued as a user's click is: handled once the event loop is
            // free again.
            QMetaObject::invokeMethod(pStop, "click", Qt::QueuedConnection);
        } else if (nSecondStopMs >= 0 && tStop != Clock::time_point {} && tSecondStop == Clock::time_point {}
                   && MsBetween(tStop, tNow) >= nSecondStopMs) {
            tSecondStop = Clock::now();
            QMetaObject::invokeMethod(pStop, "click", Qt::QueuedConnection);
        }
    });
    ticker.start(1);
    const Clock::time_point tStart = Clock::now();
    pBuild->click();
    const Clock::time_point tReturned = Clock::now();
    ticker.stop();
    // The time since the last tick is a gap as well.
    const double dLastGap = MsBetween(tLastTick, tReturned);
    round.dWorstGap = std::max(round.dWorstGap, dLastGap);
    if (tStop != Clock::time_point {})
        round.dWorstGapAfterStop = std::max(round.dWorstGapAfterStop, dLastGap);
    if (!bStop) {
        round.dToReturn = MsBetween(tStart, tReturned);
        return true;
    }
    if (tStop == Clock::time_point {})
        return false;
    // From the last Stop: after a second one, how long it takes to act.
    const Clock::time_point tLastStop = tSecondStop != Clock::time_point {} ? tSecondStop : tStop;
    round.dToIdle = MsBetween(tLastStop, watch.m_tEnabled);
    round.dToReturn = MsBetween(tLastStop, tReturned);
    return true;
}

// A script of one item between a pre-build and a post-build "true".
void WriteScript(const std::string& strDir, const std::string& strCommand, bool bTicked)
{
    WriteFile(strDir + "/Forgekit.ini", "[Common]\nItems=1\nBaseDir=" + strDir
                                            + "\nPreCompile=true\nPostCompile=true\n[Item1]\nComponent=step\nCommand="
                                            + strCommand + "\nSelect=" + (bTicked ? "yes" : "no") + "\n");
}

// Ends what a round left running on purpose (the detached flooder), should
// the end of the channel not have ended it.
void EndLeftover(const std::string& strPidFile)
{
    std::ifstream file(strPidFile);
    long nPid = 0;
    if (!(file >> nPid) || nPid <= 1)
        return;
    for (int i = 0; i < 200 && ::kill(static_cast<pid_t>(nPid), 0) == 0; ++i)
        ::usleep(10000);
    if (::kill(static_cast<pid_t>(nPid), 0) == 0) {
        std::fprintf(stderr, "  the detached flooder %ld outlived the build; ended\n", nPid);
        ::kill(-static_cast<pid_t>(nPid), SIGKILL);
    }
    ::unlink(strPidFile.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--long-line") == 0)
        return WriteLongLine(std::atoll(argv[2]));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    // A private channel, and forgekit-log found along PATH as a build finds it.
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    const QString strTools = QCoreApplication::applicationDirPath();
    if (!QFileInfo::exists(strTools + "/forgekit-log")) {
        std::fprintf(stderr, "forgekit-log is not beside %s\n", qPrintable(strTools));
        return 1;
    }
    qputenv("PATH", (strTools + ":" + qEnvironmentVariable("PATH")).toUtf8());
    const std::string strSelf = QCoreApplication::applicationFilePath().toStdString();
    const std::string strReady = strDir + "/ready";
    const std::string strPidFile = strDir + "/detached.pid";
    const std::string strCleanUp = strDir + "/cleaned.txt";
    // The default, said here so the figures say what they measured.
    qputenv("FORGEKIT_STOP_GRACE", "2");

    // Once the step has started what it starts, and the flood has had a
    // moment to build up.
    auto readyAfter = [&](int nMs) {
        auto pSeen = std::make_shared<Clock::time_point>();
        return [&strReady, nMs, pSeen](CMsgOutPut&) {
            if (!Exists(strReady)) {
                *pSeen = Clock::time_point {};
                return false;
            }
            if (*pSeen == Clock::time_point {})
                *pSeen = Clock::now();
            return MsBetween(*pSeen, Clock::now()) >= nMs;
        };
    };
    const std::vector<STATE> states = {
        { "1 MiB without a line break",
          "exec " + Quote(strSelf) + " --long-line 1048576\n",
          [](CMsgOutPut& pane) { return pane.GetTextLength() >= 256 * 1024; } },
        { "64 'yes | forgekit-log' flooders",
          "i=0\nwhile [ $i -lt 64 ]; do\n  yes | forgekit-log &\n  i=$((i+1))\ndone\n: > " + Quote(strReady)
              + "\nwait\n",
          readyAfter(200) },
        { "one detached 'yes | forgekit-log'",
          "setsid sh -c 'echo $$ > " + strPidFile + "; yes | forgekit-log' </dev/null >/dev/null 2>&1 &\n"
              + "while [ ! -s " + Quote(strPidFile) + " ]; do sleep 0.01; done\n: > " + Quote(strReady)
              + "\nexec sleep 1000\n",
          readyAfter(200) },
        // What Stop gives a step since it asks first (FORGEKIT_STOP_GRACE,
        // 2 s here): one that ends on SIGTERM, one that traps it and writes
        // a file first, one that ignores it (killed after the grace), a
        // second Stop during the grace, and a child in a session of its own
        // that traps it too.
        { "a step that ends on SIGTERM", ": > " + Quote(strReady) + "\nexec sleep 1000\n", readyAfter(50) },
        { "a step that traps SIGTERM and writes a file",
          "trap 'echo cleaned > " + Quote(strCleanUp) + "; exit 1' TERM\n: > " + Quote(strReady)
              + "\nsleep 1000 & wait\n",
          readyAfter(50), -1, "<= 200 ms", strCleanUp },
        { "a step that ignores SIGTERM",
          "trap '' TERM\n: > " + Quote(strReady) + "\nwhile :; do sleep 0.05; done\n", readyAfter(50), -1,
          "grace 2000 ms + <= 200 ms" },
        { "a second Stop 100 ms into the grace",
          "trap '' TERM\n: > " + Quote(strReady) + "\nwhile :; do sleep 0.05; done\n", readyAfter(50), 100,
          "<= 200 ms from the second Stop" },
        { "a setsid child that traps SIGTERM and writes a file",
          "setsid sh -c 'trap \"echo cleaned > " + strCleanUp + "; exit 0\" TERM; echo $$ > " + strPidFile
              + "; sleep 1000 & wait' </dev/null >/dev/null 2>&1 &\n"
              + "while [ ! -s " + Quote(strPidFile) + " ]; do sleep 0.01; done\n: > " + Quote(strReady)
              + "\nexec sleep 1000\n",
          readyAfter(50), -1, "<= 200 ms", strCleanUp },
    };

    if (::chdir(strDir.c_str()) != 0)
        return 1;

    // The floor: a build of two trivial steps, no Stop.
    {
        WriteScript(strDir, "true", false);
        std::vector<double> builds;
        for (int r = 0; r < nRounds; ++r) {
            ROUND round;
            if (RunRound([](CMsgOutPut&) { return false; }, round, false))
                builds.push_back(round.dToReturn);
        }
        std::printf("trivial build (pre-build and post-build 'true'), %d rounds: median %.1f ms\n", nRounds,
                    Median(builds));
    }

    bool bAllStopped = true;
    for (const STATE& state : states) {
        const std::string strStep = strDir + "/step.sh";
        WriteFile(strStep, "#!/bin/sh\n" + state.strScript);
        WriteScript(strDir, "sh " + strStep, true);
        std::vector<double> toIdle, toReturn, gaps, gapsAfter;
        int nCleanedUp = 0;
        for (int r = 0; r < nRounds; ++r) {
            ::unlink(strReady.c_str());
            ::unlink(strCleanUp.c_str());
            ROUND round;
            const bool bStopped = RunRound(state.ready, round, true, state.nSecondStopMs);
            EndLeftover(strPidFile);
            if (!state.strCleanUpFile.empty() && Exists(state.strCleanUpFile))
                ++nCleanedUp;
            if (!bStopped) {
                std::fprintf(stderr, "  %s: the build ended before Stop\n", state.pszName);
                bAllStopped = false;
                continue;
            }
            toIdle.push_back(round.dToIdle);
            toReturn.push_back(round.dToReturn);
            gaps.push_back(round.dWorstGap);
            gapsAfter.push_back(round.dWorstGapAfterStop);
        }
        if (toIdle.empty())
            continue;
        std::printf("%s, %zu rounds\n", state.pszName, toIdle.size());
        std::printf("  Stop to idle buttons   : median %7.1f ms, worst %7.1f ms  (target %s)\n", Median(toIdle),
                    *std::max_element(toIdle.begin(), toIdle.end()), state.pszTarget);
        if (!state.strCleanUpFile.empty())
            std::printf("  the step cleaned up    : %d of %zu rounds\n", nCleanedUp, toIdle.size());
        std::printf("  Stop to handler return : median %7.1f ms, worst %7.1f ms\n", Median(toReturn),
                    *std::max_element(toReturn.begin(), toReturn.end()));
        std::printf("  worst 1 ms timer gap   : %7.1f ms during the build, %7.1f ms after Stop\n",
                    *std::max_element(gaps.begin(), gaps.end()), *std::max_element(gapsAfter.begin(), gapsAfter.end()));
    }
    return bAllStopped ? 0 : 1;
}
