// Start-up of the real dialog on a large script, measured the way a user meets
// it: each run is a fresh process, timed from the moment it is spawned until the
// dialog's first paint is done (loading, the QApplication, reading the script,
// filling the list and painting). The child then reports its resident memory
// at that moment and its peak, unticks every second row and times the
// write-back at exit. The same runs on an empty script are the baseline; the
// ratios and the per-item figures show what the items cost.
//
// Then the same opening on a small script whose history holds 10,000 builds,
// against one whose history is empty: what the history adds to a start.
//
// Usage: bench_startup [ITEMS [RUNS]]   (default 100000 items, 5 runs each;
//                                        offscreen unless QT_QPA_PLATFORM is set)
#include "bench_support.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "ui/MainDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char kChildFlag[] = "--one";

std::string MakeScript(int nItems)
{
    std::string str = "[Common]\nProject=Bench\nAuthor=Bench\nComments=Many items\nBaseDir=.\nItems=" +
                      std::to_string(nItems) + "\n";
    for (int i = 1; i <= nItems; ++i) {
        str += "\n[Item" + std::to_string(i) + "]\nComponent=target" + std::to_string(i) +
               "\nComments=Builds target number " + std::to_string(i) + "\nCommand=true\nSelect=" +
               (i % 3 == 0 ? "no" : "yes") + "\n";
    }
    return str;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when unknown.
long StatusKiB(const char* pszField)
{
    std::FILE* pFile = std::fopen("/proc/self/status", "r");
    if (!pFile)
        return 0;
    char szLine[256];
    long nKiB = 0;
    const size_t nField = std::strlen(pszField);
    while (std::fgets(szLine, sizeof szLine, pFile)) {
        if (std::strncmp(szLine, pszField, nField) == 0 && szLine[nField] == ':') {
            nKiB = std::atol(szLine + nField + 1);
            break;
        }
    }
    std::fclose(pFile);
    return nKiB;
}

// The child: one dialog on the Forgekit.ini of the current directory. Writes
// "shown MS RSS HWM" as soon as the first paint is done, then "writeback MS".
int RunChild(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CMainDlg dlg;
    dlg.show();
    while (dlg.windowHandle() == nullptr || !dlg.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    std::printf("shown %.3f %ld %ld\n", static_cast<double>(sinceMain.nsecsElapsed()) / 1e6, StatusKiB("VmRSS"),
                StatusKiB("VmHWM"));
    std::fflush(stdout);

    // As a user's toggle: the session learns each one, so the write-back
    // has them to write.
    for (int i = 0; i < dlg.List().GetItemCount(); i += 2)
        dlg.List().ToggleCellCheck(i, 0);
    QElapsedTimer timer;
    timer.start();
    dlg.done(QDialog::Rejected);
    std::printf("writeback %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return 0;
}

struct Run
{
    double msSpawnToPaint = 0;
    double msMainToPaint = 0;
    double mibResident = 0;
    double mibPeak = 0;
    double msWriteBack = 0;
};

// Spawns this program as a child in strDir and reads its report.
bool RunOnce(const std::string& strSelf, const std::string& strDir, Run& run)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args = {const_cast<char*>(strSelf.c_str()), const_cast<char*>(kChildFlag),
                               const_cast<char*>(strDir.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int nError = ::posix_spawn(&pid, strSelf.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (nError != 0) {
        ::close(fds[0]);
        return false;
    }
    std::FILE* pOut = ::fdopen(fds[0], "r");
    char szLine[256];
    bool bShown = false;
    bool bWritten = false;
    while (pOut && std::fgets(szLine, sizeof szLine, pOut)) {
        long nRss = 0;
        long nHwm = 0;
        double ms = 0;
        if (std::sscanf(szLine, "shown %lf %ld %ld", &ms, &nRss, &nHwm) == 3) {
            run.msSpawnToPaint = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            run.msMainToPaint = ms;
            run.mibResident = static_cast<double>(nRss) / 1024.0;
            run.mibPeak = static_cast<double>(nHwm) / 1024.0;
            bShown = true;
        } else if (std::sscanf(szLine, "writeback %lf", &ms) == 1) {
            run.msWriteBack = ms;
            bWritten = true;
        }
    }
    if (pOut)
        std::fclose(pOut);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    return bShown && bWritten && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

struct Medians
{
    double msSpawnToPaint, msMainToPaint, mibResident, mibPeak, msWriteBack;
};

bool Measure(const std::string& strSelf, const std::string& strDir, const std::string& strScript, int nRuns,
             Medians& m)
{
    std::vector<double> spawn, inMain, rss, peak, writeBack;
    for (int i = 0; i < nRuns; ++i) {
        // The same script each time: the write-back of the run before changed it.
        std::FILE* pFile = std::fopen((strDir + "/Forgekit.ini").c_str(), "wb");
        if (!pFile)
            return false;
        std::fwrite(strScript.data(), 1, strScript.size(), pFile);
        std::fclose(pFile);
        Run run;
        if (!RunOnce(strSelf, strDir, run))
            return false;
        spawn.push_back(run.msSpawnToPaint);
        inMain.push_back(run.msMainToPaint);
        rss.push_back(run.mibResident);
        peak.push_back(run.mibPeak);
        writeBack.push_back(run.msWriteBack);
    }
    m = {Median(spawn), Median(inMain), Median(rss), Median(peak), Median(writeBack)};
    return true;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

// nBuilds builds of ten targets of the script, recorded in the history of
// the state directory strState.
bool FillHistory(const std::string& strState, const std::string& strScript, int nBuilds)
{
    ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
    CHistoryDatabase db;
    std::string strError;
    if (!db.Open(HistoryDirectory(), CHistoryDatabase::EMode::ReadWrite, &strError, nullptr)) {
        std::fprintf(stderr, "history: %s\n", strError.c_str());
        return false;
    }
    CBuildRecord record;
    record.strScript = RealScriptPath(strScript);
    for (int i = 1; i <= 10; ++i) {
        CStepRecord step;
        step.strName = "target" + std::to_string(i);
        step.strCommand = "true";
        step.result = EStepResult::Succeeded;
        step.nMilliseconds = 1000 + i;
        record.steps.push_back(step);
    }
    for (int b = 0; b < nBuilds; ++b) {
        record.nStartMs = 1798189200000 + b * 60000LL;
        record.nEndMs = record.nStartMs + 20000;
        if (!db.Record(&record, &strError)) {
            std::fprintf(stderr, "record: %s\n", strError.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], kChildFlag) == 0) {
        if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
            return 2;
        return RunChild(argc, argv);
    }
    const int nItems = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int nRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char szSelf[4096];
    const ssize_t nSelf = ::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (nSelf <= 0)
        return 1;
    const std::string strSelf(szSelf, static_cast<size_t>(nSelf));
    QTemporaryDir dirBig;
    QTemporaryDir dirEmpty;
    const std::string strBig = MakeScript(nItems);
    Medians big{};
    Medians empty{};
    if (!Measure(strSelf, dirEmpty.path().toStdString(), MakeScript(0), nRuns, empty)
        || !Measure(strSelf, dirBig.path().toStdString(), strBig, nRuns, big)) {
        std::fprintf(stderr, "a child run failed\n");
        return 1;
    }

    std::printf("platform: %s, script: %d items, %zu bytes; medians of %d fresh processes each\n",
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData(),
                nItems, strBig.size(), nRuns);
    std::printf("start-up to first paint, %6d items:  %8.1f ms  (target < 500 ms at 100,000)\n", nItems,
                big.msSpawnToPaint);
    std::printf("start-up to first paint,      0 items:  %8.1f ms  (baseline)  ratio %.1f\n", empty.msSpawnToPaint,
                Ratio(big.msSpawnToPaint, empty.msSpawnToPaint));
    std::printf("  of it in main(), %6d items:         %8.1f ms; 0 items %.1f ms; the items' own cost %.1f ms\n", nItems,
                big.msMainToPaint, empty.msMainToPaint, big.msMainToPaint - empty.msMainToPaint);
    std::printf("resident at first paint, %6d items:  %8.1f MiB (%.1f MB)  (target <= 150 MB at 100,000)\n", nItems,
                big.mibResident, big.mibResident * 1.048576);
    std::printf("resident at first paint,      0 items:  %8.1f MiB (baseline)  ratio %.1f\n", empty.mibResident,
                Ratio(big.mibResident, empty.mibResident));
    std::printf("peak resident while opening, %6d items: %6.1f MiB; 0 items %.1f MiB\n", nItems, big.mibPeak,
                empty.mibPeak);
    std::printf("per item, less the baseline: %.0f bytes resident, %.0f bytes peak; one record is %zu bytes\n",
                nItems > 0 ? (big.mibResident - empty.mibResident) * 1048576.0 / nItems : 0.0,
                nItems > 0 ? (big.mibPeak - empty.mibPeak) * 1048576.0 / nItems : 0.0, sizeof(BUILDITEM));
    std::printf("write-back at exit, %6d items:       %8.1f ms; 0 items %.3f ms\n", nItems, big.msWriteBack,
                empty.msWriteBack);

    // The history's share of a start: ten targets, 10,000 recorded builds
    // of them against none, alternating so both see the same machine.
    QTemporaryDir dirSmall;
    QTemporaryDir stateFull;
    QTemporaryDir stateEmpty;
    const std::string strSmall = MakeScript(10);
    const std::string strSmallPath = dirSmall.path().toStdString() + "/Forgekit.ini";
    if (std::FILE* pFile = std::fopen(strSmallPath.c_str(), "wb")) {
        std::fwrite(strSmall.data(), 1, strSmall.size(), pFile);
        std::fclose(pFile);
    }
    if (!FillHistory(stateFull.path().toStdString(), strSmallPath, 10000))
        return 1;
    std::vector<double> full, none;
    for (int i = 0; i < nRuns; ++i) {
        Medians m{};
        for (const bool bFull : {true, false}) {
            ::setenv("XDG_STATE_HOME", (bFull ? stateFull : stateEmpty).path().toLocal8Bit().constData(), 1);
            if (!Measure(strSelf, dirSmall.path().toStdString(), strSmall, 1, m)) {
                std::fprintf(stderr, "a child run failed\n");
                return 1;
            }
            (bFull ? full : none).push_back(m.msSpawnToPaint);
        }
    }
    std::printf("start-up to first paint, 10 items, 10,000 recorded builds: %6.1f ms; no history %.1f ms; "
                "ratio %.3f (target <= 1.1)\n",
                Median(full), Median(none), Ratio(Median(full), Median(none)));
    return 0;
}
