// A build of 200 ticked items whose commands end at once, through the real
// main dialog (offscreen): total time, and the cost of one step beyond the
// child's own run, measured against spawning and reaping the same command
// 200 times directly in the same run. The same plan through the build engine
// alone (no dialog, output dropped) shows how much of that cost is the
// runner's and how much the window's. The dialog's builds run folded, then
// again with Details unfolded, where the pane paints as well.
#include "bench_support.h"
#include "exec/BuildEngine.h"
#include "exec/BuildOutput.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/MainDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kItems = 200;
constexpr int kRounds = 9;

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time of the calling thread: what the user-interface thread itself
// spends, whatever else the machine does meanwhile.
double ThreadSeconds()
{
    timespec ts = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double DirectSpawns(int nCount)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < nCount; ++i) {
        char szTrue[] = "true";
        char* argv[] = {szTrue, nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0)
            return -1;
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
    }
    return Seconds(t0);
}

// Counts the paint events of the widgets it watches.
class CPaintCounter : public QObject
{
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_nPaints;
        return QObject::eventFilter(pObject, pEvent);
    }
    int m_nPaints = 0;
};

// The engine's events and output with nothing behind them.
class CNoFrontEnd : public IBuildEvents, public IBuildOutput
{
public:
    void OnStepStarting(const BUILDSTEP&, CProcessRunner*) override {}
    void OnStepEnded(const BUILDSTEP&, EStepResult, DWORD, qint64) override {}
    BOOL AskContinue(const BUILDSTEP&, DWORD) override { return TRUE; }
    void OnBuildEnded(const BUILDSUMMARY&) override {}
    void AppendText(const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    {
        std::ofstream ini(strDir + "/Forgekit.ini");
        ini << "[Common]\nItems=" << kItems << "\nBaseDir=" << strDir << "\nPreCompile=true\nPostCompile=true\n";
        for (int i = 1; i <= kItems; ++i)
            ini << "[Item" << i << "]\nComponent=item" << i << "\nCommand=true\nSelect=yes\n";
    }
    if (chdir(strDir.c_str()) != 0)
        return 1;

    CMainDlg dlg;
    dlg.show();
    QCoreApplication::processEvents();
    auto* pBuild = qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDC_BUILD));
    if (!pBuild)
        return 1;

    CPaintCounter listPaints, panePaints;
    dlg.List().viewport()->installEventFilter(&listPaints);
    dlg.Output().viewport()->installEventFilter(&panePaints);

    const int nSteps = kItems + 2;
    CNoFrontEnd noFrontEnd;
    CBuildEngine engine(&noFrontEnd, &noFrontEnd);
    BUILDPLAN plan;
    plan.strPreBuild = plan.strPostBuild = "true";
    for (int i = 1; i <= kItems; ++i)
        plan.targets.push_back({"item" + std::to_string(i), "true", true});

    std::vector<double> builds, directs, perStep, engines, enginePerStep;
    std::vector<double> buildCpu, directCpu, engineCpu;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        double dCpu = ThreadSeconds();
        pBuild->click();
        QCoreApplication::processEvents();
        const double dBuild = Seconds(t0);
        buildCpu.push_back(ThreadSeconds() - dCpu);
        dCpu = ThreadSeconds();
        const double dDirect = DirectSpawns(nSteps);
        directCpu.push_back(ThreadSeconds() - dCpu);
        builds.push_back(dBuild);
        directs.push_back(dDirect);
        perStep.push_back((dBuild - dDirect) / nSteps * 1000.0);
        const auto t1 = std::chrono::steady_clock::now();
        dCpu = ThreadSeconds();
        engine.Run(plan);
        const double dEngine = Seconds(t1);
        engineCpu.push_back(ThreadSeconds() - dCpu);
        engines.push_back(dEngine);
        enginePerStep.push_back((dEngine - dDirect) / nSteps * 1000.0);
    }
    std::printf("build of %d ticked items (%d steps), %d rounds\n", kItems, nSteps, kRounds);
    std::printf("  through the dialog: median %.3f s total, %.2f ms per step\n", Median(builds),
                Median(builds) / nSteps * 1000.0);
    std::printf("  direct spawn+wait:  median %.3f s total, %.2f ms per step\n", Median(directs),
                Median(directs) / nSteps * 1000.0);
    std::printf("  engine alone:       median %.3f s total, %.2f ms per step\n", Median(engines),
                Median(engines) / nSteps * 1000.0);
    std::printf("  ratio dialog/direct: %.2f, engine/direct: %.2f\n", Median(builds) / Median(directs),
                Median(engines) / Median(directs));
    std::printf("  CPU of the user-interface thread per step: dialog %.3f ms, engine alone %.3f ms,"
                " direct %.3f ms\n", Median(buildCpu) / nSteps * 1000.0, Median(engineCpu) / nSteps * 1000.0,
                Median(directCpu) / nSteps * 1000.0);
    std::printf("  paints per build: list %.1f, pane %.1f\n", double(listPaints.m_nPaints) / kRounds,
                double(panePaints.m_nPaints) / kRounds);
    std::printf("  cost of one step beyond the child's own run: median %.2f ms (goal <= 0.3 ms),"
                " of it the engine and runner alone %.2f ms\n",
                Median(perStep), Median(enginePerStep));

    // The same builds with Details unfolded, as a user who follows the
    // output sees them: the pane now paints its headers and lines as well.
    auto* pDetails = qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, IDC_DETAILS));
    if (!pDetails)
        return 1;
    pDetails->click();
    QCoreApplication::processEvents();
    listPaints.m_nPaints = panePaints.m_nPaints = 0;
    std::vector<double> unfoldedPerStep;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pBuild->click();
        QCoreApplication::processEvents();
        const double dBuild = Seconds(t0);
        const double dDirect = DirectSpawns(nSteps);
        unfoldedPerStep.push_back((dBuild - dDirect) / nSteps * 1000.0);
    }
    std::printf("with Details unfolded, %d rounds\n", kRounds);
    std::printf("  paints per build: list %.1f, pane %.1f\n", double(listPaints.m_nPaints) / kRounds,
                double(panePaints.m_nPaints) / kRounds);
    std::printf("  cost of one step beyond the child's own run: median %.2f ms\n", Median(unfoldedPerStep));
    return 0;
}
