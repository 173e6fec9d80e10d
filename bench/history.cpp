// The build history's costs, each against a baseline measured in the same
// run, with CPU time beside wall time:
//  1. recording: what the build's own thread pays per build and per step
//     with the history on (recorder + queue to the writer) against off, and
//     what the writer's thread then pays to commit one build to SQLite;
//  2. `forgekit --history` over 10,000 recorded builds of one script, as a
//     child process, against `forgekit --version`;
//  3. compressing a 200 MB log: throughput of zstd levels 1 and 3 and the
//     longest gap of a 1 ms timer on the event loop while the log keeper
//     compresses, against the same loop idle.
// Run it pinned too: taskset -c 0 bench_history
#include "bench_support.h"

#include "history/BuildHistory.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "history/LogCompression.h"
#include "history/LogKeeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// CPU time of the calling thread alone, so what the history's writer or the log keeper spends on
// its own thread does not show in the figures taken with it.
long long ThreadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// CPU time of all threads of this process together. Part 3 needs this one, since the keeper
// compresses on another thread than the one that reads the clock.
long long ProcessCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Averages per build in microseconds, not totals: both functions that fill it divide by their
// number of builds before they return it.
struct COST
{
    double dWallUs = 0;
    double dCpuUs = 0;
};

// What the engine's events cost the build's thread for one build of nSteps
// steps: the recorder's calls, then the finished record handed to pWriter
// (null: the history is off, nothing is recorded).
COST RecordOnThread(CHistoryWriter* pWriter, int nSteps, int nBuilds)
{
    // Steps and summary are made before the clocks are read, so building their strings is not
    // charged to the recording.
    std::vector<BUILDSTEP> steps(static_cast<size_t>(nSteps));
    BUILDSUMMARY summary;
    for (int i = 0; i < nSteps; ++i) {
        steps[i].kind = EStepKind::Target;
        steps[i].nItem = i;
        steps[i].strName = "target-" + std::to_string(i);
        steps[i].strCommand = "sh %basedir%/steps/compile.sh " + steps[i].strName + " -O2";
        summary.targets.push_back({steps[i].strName, true, EStepResult::Succeeded, 0, 1000});
    }
    summary.nSucceeded = nSteps;
    // One recorder serves all the builds, one after another. Each build goes through it in the
    // engine's order: BuildStarting, then StepStarting and StepEnded for every step, then
    // BuildEnded, which yields the record.
    CHistoryRecorder recorder;
    const long long nWall0 = MonotonicNs();
    const long long nCpu0 = ThreadCpuNs();
    for (int b = 0; b < nBuilds; ++b) {
        if (pWriter)
            recorder.BuildStarting("/tmp/bench/Forgekit.ini");
        // The steps are walked even without a writer, so the run with the history off carries the
        // same loop, and subtracting it leaves the cost of the recording calls.
        for (const BUILDSTEP& step : steps) {
            if (pWriter) {
                recorder.StepStarting(step);
                recorder.StepEnded(step, EStepResult::Succeeded, 0, 1000);
            }
        }
        if (pWriter)
            pWriter->Record(recorder.BuildEnded(summary));
    }
    COST cost;
    // Nanoseconds to microseconds, then per build: 5,000,000 ns over 2000 builds is 5000 us in
    // all, or 2.5 us each.
    cost.dWallUs = static_cast<double>(MonotonicNs() - nWall0) / 1e3 / nBuilds;
    cost.dCpuUs = static_cast<double>(ThreadCpuNs() - nCpu0) / 1e3 / nBuilds;
    return cost;
}

// What the writer's thread pays: one build of nSteps steps committed.
COST CommitCost(CHistoryDatabase& db, int nSteps, int nBuilds)
{
    // One record is filled before the clocks start and used for every commit; only its start time
    // changes from build to build.
    CBuildRecord record;
    record.strScript = "/tmp/bench/Forgekit.ini";
    for (int i = 0; i < nSteps; ++i) {
        CStepRecord step;
        step.strName = "target-" + std::to_string(i);
        step.strCommand = "sh %basedir%/steps/compile.sh " + step.strName + " -O2";
        step.result = EStepResult::Succeeded;
        step.nMilliseconds = 1000 + i;
        record.steps.push_back(step);
    }
    std::string strError;
    const long long nWall0 = MonotonicNs();
    const long long nCpu0 = ThreadCpuNs();
    // The database is called directly on this thread, with no queue between, which is why the
    // thread's own CPU clock can measure the commit.
    for (int b = 0; b < nBuilds; ++b) {
        record.nStartMs = 1798189200000 + b;
        if (!db.Record(&record, &strError)) {
            std::fprintf(stderr, "record: %s\n", strError.c_str());
            break;
        }
    }
    COST cost;
    cost.dWallUs = static_cast<double>(MonotonicNs() - nWall0) / 1e3 / nBuilds;
    cost.dCpuUs = static_cast<double>(ThreadCpuNs() - nCpu0) / 1e3 / nBuilds;
    return cost;
}

// A build log as compilers write it: paths, warnings with colours, progress.
std::string MakeLog(size_t nBytes)
{
    // The fixed seed gives the same words, and so the same log, on every run; otherwise sizes and
    // speeds of two runs could not be compared.
    std::mt19937 rng(42);
    const char* const words[] = {"src/exec/BuildEngine.cpp", "warning:", "unused", "variable", "'nCount'",
                                 "[-Wunused-variable]", "note:", "in", "function", "error:", "expected", "';'",
                                 "before", "'}'", "token", "CXX", "Building", "object", "Linking", "target"};
    std::string strLog;
    // The loop stops only after a whole line, so the log ends at nBytes or somewhat past it. The
    // extra bytes are there for that last line, to spare a late reallocation of the whole text.
    strLog.reserve(nBytes + 256);
    int nLine = 0;
    while (strLog.size() < nBytes) {
        ++nLine;
        if (nLine % 7 == 0)
            strLog += "\x1b[1;35mwarning:\x1b[0m ";
        strLog += "[" + std::to_string(nLine % 997) + "/997] ";
        // From 4 to 15 words a line, as the remainder is 0 to 11.
        const int nWords = 4 + static_cast<int>(rng() % 12);
        for (int w = 0; w < nWords; ++w) {
            strLog += words[rng() % (sizeof words / sizeof *words)];
            strLog += ' ';
        }
        strLog += std::to_string(rng() % 100000) + "\n";
    }
    return strLog;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Everything the benchmark writes lies below this folder, which is removed with its contents
    // when main returns, also on the early returns after an error.
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    const std::string strBase = temp.path().toStdString();
    const std::string strDir = strBase + "/state/forgekit";
    const std::string strForgekit = ProgramBeside(argv[0], "forgekit");

    // 1. Recording.
    {
        CHistoryWriter writer(strDir, {});
        CHistoryWriter off(strBase + "/state/forgekit/history.sqlite3/none", {}); // no directory there: off
        // The measurements need a working history to compare with, so the program gives up here
        // unless the first writer is on and the second one is off.
        if (!writer.IsOn() || off.IsOn()) {
            std::fprintf(stderr, "history: %s\n", writer.OffReason().c_str());
            return 1;
        }
        constexpr int kBuilds = 2000;
        std::vector<double> onWall1, onWall51, offWall1, offWall51, onCpu1, onCpu51;
        for (int round = 0; round < 5; ++round) {
            // With and without the history take turns within a round, so a machine that slows down
            // or speeds up over time affects both sides of each difference alike.
            const COST on1 = RecordOnThread(&writer, 1, kBuilds);
            const COST off1 = RecordOnThread(nullptr, 1, kBuilds);
            const COST on51 = RecordOnThread(&writer, 51, kBuilds);
            const COST off51 = RecordOnThread(nullptr, 51, kBuilds);
            // Called after the four measurements of the round, so its time falls into none of
            // them.
            writer.Flush();
            onWall1.push_back(on1.dWallUs - off1.dWallUs);
            onCpu1.push_back(on1.dCpuUs - off1.dCpuUs);
            onWall51.push_back(on51.dWallUs - off51.dWallUs);
            onCpu51.push_back(on51.dCpuUs - off51.dCpuUs);
        }
        const double dBuild = Median(onWall1);
        // A build of 51 steps less a build of 1 step leaves 50 steps, and the cost that comes once
        // per build cancels out. With 3 us for 1 step and 28 us for 51, a step costs (28 - 3) / 50
        // = 0.5 us.
        const double dStep = (Median(onWall51) - Median(onWall1)) / 50;
        std::printf("recording on the build's thread, against the history off (median of 5 rounds of %d builds):\n", kBuilds);
        std::printf("  per build (1 step):  %.2f us wall, %.2f us CPU   (target <= 1000 us)\n", dBuild, Median(onCpu1));
        std::printf("  per step:            %.3f us wall, %.3f us CPU   (target <= 50 us)\n", dStep,
                    (Median(onCpu51) - Median(onCpu1)) / 50);

        CHistoryDatabase db;
        std::string strReason;
        if (!db.Open(strDir, CHistoryDatabase::EMode::ReadWrite, &strReason, nullptr)) {
            std::fprintf(stderr, "history: %s\n", strReason.c_str());
            return 1;
        }
        std::vector<double> w1, c1, w51, c51;
        for (int round = 0; round < 5; ++round) {
            // The same two sizes as above, so the cost per step comes from the same subtraction.
            const COST a = CommitCost(db, 1, 300);
            const COST b = CommitCost(db, 51, 300);
            w1.push_back(a.dWallUs);
            c1.push_back(a.dCpuUs);
            w51.push_back(b.dWallUs);
            c51.push_back(b.dCpuUs);
        }
        std::printf("the writer's thread, one build committed to SQLite (WAL, synchronous NORMAL):\n");
        std::printf("  per build (1 step):  %.1f us wall, %.1f us CPU\n", Median(w1), Median(c1));
        std::printf("  per step:            %.2f us wall, %.2f us CPU\n", (Median(w51) - Median(w1)) / 50,
                    (Median(c51) - Median(c1)) / 50);
    }

    // 2. --history over 10,000 builds of one script.
    {
        const std::string strProject = strBase + "/project";
        const std::string strScript = strProject + "/Forgekit.ini";
        // Quoted because the command goes through the shell, which would split a temporary path
        // that has a space in it.
        std::system(("mkdir -p " + Quote(strProject)).c_str());
        if (FILE* pFile = std::fopen(strScript.c_str(), "w")) {
            std::fputs("[Common]\nItems=0\n", pFile);
            std::fclose(pFile);
        }
        // The variable must be set before HistoryDirectory() is asked below, and the forgekit
        // processes started later inherit it. OpenAndAsk opens the "forgekit" folder under this
        // path itself, so it counts on HistoryDirectory() naming that same folder.
        const std::string strState = strBase + "/state10k";
        ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
        CHistoryDatabase db;
        std::string strReason;
        if (!db.Open(HistoryDirectory(), CHistoryDatabase::EMode::ReadWrite, &strReason, nullptr)) {
            std::fprintf(stderr, "history: %s\n", strReason.c_str());
            return 1;
        }
        CBuildRecord record;
        // Builds are recorded under the path RealScriptPath gives, and OpenAndAsk asks with the
        // same function's result. A different spelling of the path here could leave its questions
        // without a match.
        record.strScript = RealScriptPath(strScript);
        // The names target-0 to target-9 are the ones OpenAndAsk asks about; change them in both
        // places.
        for (int i = 0; i < 10; ++i) {
            CStepRecord step;
            step.strName = "target-" + std::to_string(i);
            step.strCommand = "sh %basedir%/steps/compile.sh " + step.strName;
            step.result = EStepResult::Succeeded;
            step.nMilliseconds = 1000 + i;
            record.steps.push_back(step);
        }
        for (int b = 0; b < 10000; ++b) {
            // A build starts every 60 s and lasts 20 s, so no two overlap and each start time is
            // unique.
            record.nStartMs = 1798189200000 + b * 60000LL;
            record.nEndMs = record.nStartMs + 20000;
            db.Record(&record, &strReason);
        }
        // Closed before the timed part, so this connection is not open while the child processes
        // and OpenAndAsk use the database.
        db.Close();
        std::vector<double> histWall, histCpu, jsonWall, jsonCpu, baseWall, baseCpu, ratio;
        for (int round = 0; round < 11; ++round) {
            double dW = 0, dC = 0, dJW = 0, dJC = 0, dBW = 0, dBC = 0;
            // The three commands run in turn in every round, and the first failure ends the
            // benchmark, so every vector gets a value in each round.
            if (!RunQuietly({strForgekit, "--history", strScript}, "", &dW, &dC)
                || !RunQuietly({strForgekit, "--history", "--json", "--limit", "100", strScript}, "", &dJW, &dJC)
                || !RunQuietly({strForgekit, "--version"}, "", &dBW, &dBC)) {
                std::fprintf(stderr, "could not run %s\n", strForgekit.c_str());
                return 1;
            }
            histWall.push_back(dW);
            histCpu.push_back(dC);
            jsonWall.push_back(dJW);
            jsonCpu.push_back(dJC);
            baseWall.push_back(dBW);
            baseCpu.push_back(dBC);
            // Taken within the round, so both times come from the same moment. The median of these
            // ratios can differ from the ratio of the two medians printed beside it.
            ratio.push_back(dW / dBW);
        }
        // What a window adds when it opens on a script with that history:
        // the history opened (its writer thread started) and the questions
        // asked when a target ends, against an empty history.
        auto OpenAndAsk = [&](const std::string& strStateDir, double* pdOpenUs, double* pdAskUs, double* pdCpuUs) {
            const long long nCpu0 = ThreadCpuNs();
            const long long nWall0 = MonotonicNs();
            // Lives until the lambda returns, after the last clock is read, so closing the history
            // is not part of any figure.
            CBuildHistory history(strStateDir + "/forgekit", {});
            const long long nWall1 = MonotonicNs();
            const std::string strReal = RealScriptPath(strScript);
            for (int i = 0; i < 10; ++i) {
                history.TargetTrend(strReal, "target-" + std::to_string(i), 1000);
                history.TargetTooltip(strReal, "target-" + std::to_string(i));
            }
            history.FailedLastTime(strReal);
            // The span also covers RealScriptPath and FailedLastTime, and is then divided by the
            // ten targets: 500 us in all is reported as 50 us per target.
            const long long nWall2 = MonotonicNs();
            *pdOpenUs = static_cast<double>(nWall1 - nWall0) / 1e3;
            *pdAskUs = static_cast<double>(nWall2 - nWall1) / 1e3 / 10;
            *pdCpuUs = static_cast<double>(ThreadCpuNs() - nCpu0) / 1e3;
        };
        std::vector<double> open10k, ask10k, cpu10k, open0, ask0, cpu0;
        for (int round = 0; round < 11; ++round) {
            double dOpen, dAsk, dCpu;
            OpenAndAsk(strState, &dOpen, &dAsk, &dCpu);
            open10k.push_back(dOpen);
            ask10k.push_back(dAsk);
            cpu10k.push_back(dCpu);
            // No build is recorded under this folder, so the same questions are asked of a history
            // without builds.
            OpenAndAsk(strBase + "/state-empty", &dOpen, &dAsk, &dCpu);
            open0.push_back(dOpen);
            ask0.push_back(dAsk);
            cpu0.push_back(dCpu);
        }
        std::printf("the history as a window opens it (median of 11): 10,000 builds against none\n");
        std::printf("  open:                          %.0f us against %.0f us wall\n", Median(open10k), Median(open0));
        std::printf("  per finished target (trend + tooltip): %.0f us against %.0f us wall\n", Median(ask10k), Median(ask0));
        std::printf("  CPU of open + 10 targets + failed-last-time: %.0f us against %.0f us\n", Median(cpu10k), Median(cpu0));

        std::printf("forgekit --history over 10,000 recorded builds (median of 11, whole process):\n");
        std::printf("  --history:                    %.1f ms wall, %.1f ms CPU   (target < 100 ms)\n", Median(histWall), Median(histCpu));
        std::printf("  --history --json --limit 100: %.1f ms wall, %.1f ms CPU\n", Median(jsonWall), Median(jsonCpu));
        std::printf("  --version (baseline):         %.1f ms wall, %.1f ms CPU; ratio %.2fx\n", Median(baseWall),
                    Median(baseCpu), Median(ratio));
    }

    // 3. Compressing a 200 MB log.
    {
        const std::string strLog = strBase + "/build.log";
        {
            // 200u << 20 is 209,715,200 bytes. The inner block frees this string before the
            // compressing starts.
            const std::string strBytes = MakeLog(200u << 20);
            FILE* pFile = std::fopen(strLog.c_str(), "wb");
            if (!pFile || std::fwrite(strBytes.data(), 1, strBytes.size(), pFile) != strBytes.size())
                return 1;
            std::fclose(pFile);
        }
        for (int nLevel : {1, 3}) {
            // Opened anew for each level, so that each one reads the log from its beginning.
            const int fd = ::open(strLog.c_str(), O_RDONLY);
            const std::string strOut = strBase + "/out.zst";
            std::string strError;
            const long long nWall0 = MonotonicNs();
            const long long nCpu0 = ThreadCpuNs();
            if (!CompressToFile(fd, strOut, nLevel, &strError))
                std::fprintf(stderr, "compress: %s\n", strError.c_str());
            const double dWall = static_cast<double>(MonotonicNs() - nWall0) / 1e9;
            const double dCpu = static_cast<double>(ThreadCpuNs() - nCpu0) / 1e9;
            ::close(fd);
            struct stat st = {};
            ::stat(strOut.c_str(), &st);
            // Speed and share are both reckoned against 200 MiB: 0.5 s gives 400 MiB/s, and an
            // output of 20,971,520 bytes gives 10.0%.
            std::printf("zstd level %d over a 200 MiB log: %.2f s wall, %.2f s CPU, %.0f MiB/s, %.1f%% of the size%s\n",
                        nLevel, dWall, dCpu, 200 / dWall, 100.0 * st.st_size / (200u << 20),
                        nLevel == kKeptLogLevel ? "  (the level kept logs use)" : "");
        }

        // The event loop's longest gap with a 1 ms timer: idle, then while
        // the keeper compresses the log on its thread.
        auto LongestGap = [&](bool bKeep) {
            CLogKeeper keeper(strBase + "/state-keep", {});
            std::string strError;
            double dLongest = 0;
            // The timer callbacks hold references to these locals. The timers are declared after
            // what they refer to, so they are destroyed first.
            QElapsedTimer since;
            QTimer tick;
            tick.setInterval(1);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                // The time since the previous tick: near 1 ms on a free loop, while something that
                // holds the loop for 12 ms shows as a gap of at least 12.
                dLongest = std::max(dLongest, since.nsecsElapsed() / 1e6);
                since.restart();
            });
            const long long nStart = MonotonicNs();
            double dKeptMs = 0;
            if (bKeep)
                keeper.Keep(strLog, "/tmp/bench/Forgekit.ini", 1798189200000, &strError);
            // Started after Keep has returned, so the gap covers the compressing in the background
            // and not the call itself.
            since.start();
            tick.start();
            // As long as compressing takes, or 1.5 s idle.
            QTimer done;
            QObject::connect(&done, &QTimer::timeout, [&] {
                // True at once in the idle run. In the keeping run it turns true when the folder
                // lists exactly one kept log, which counts on the folder having held none before:
                // the idle run keeps nothing, and only one keeping run follows.
                const bool bIdle = !bKeep || KeptLogFiles(strBase + "/state-keep", "/tmp/bench/Forgekit.ini").size() == 1;
                // Only the first look that finds the log sets the time. The looks come every 20
                // ms, so the figure can be about that much late.
                if (bKeep && bIdle && dKeptMs == 0)
                    dKeptMs = static_cast<double>(MonotonicNs() - nStart) / 1e6;
                // Both runs last at least 1.5 s: a log kept after 400 ms still leaves the loop
                // running until then, so the idle and the keeping run have a comparable number of
                // ticks.
                if (bIdle && MonotonicNs() - nStart > 1500000000LL)
                    app.quit();
            });
            done.start(20);
            app.exec();
            if (bKeep)
                std::printf("  the keeper had the log compressed after %.0f ms\n", dKeptMs);
            return dLongest;
        };
        // Spans both runs, the idle one included, and counts the keeper's thread as well as the
        // event loop.
        const long long nCpu0 = ProcessCpuNs();
        const double dIdle = LongestGap(false);
        const double dKeeping = LongestGap(true);
        std::printf("event loop, 1 ms timer, longest gap: %.2f ms idle, %.2f ms while the keeper compresses the log"
                    " (target < 16 ms); process CPU %.2f s\n",
                    dIdle, dKeeping, static_cast<double>(ProcessCpuNs() - nCpu0) / 1e9);
    }
    return 0;
}
