// Measures the process runner against plain baselines in the same run:
//  1. 200 MB of output in 64 KiB writes, through CProcessRunner into a shown
//     pane (limit 1,048,576 as a build sets it) and through a plain reader
//     that only counts bytes; both times and their ratio.
//  2. 100 steps of a child that exits at once: the median cost of a step,
//     beside a plain start-and-wait of the same child.
//  3. A bursty child (a short line, then a short pause): median and worst
//     delay from its write to the text being in the pane.
//  4. The worst gap between two events of a 1 ms user-interface timer while a
//     child floods its output.
//  5. The process's peak resident memory after the floods.
// The same program, started with --emit or --burst, is the child. Given
// section names (flood, steps, burst, timer), it measures only those.
#include "bench_support.h"
#include "exec/BuildOutput.h"
#include "exec/ProcessRunner.h"
#include "platform/write_all.h"
#include "ui/MsgOutPut.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr long long kFloodBytes = 200LL * 1024 * 1024;
constexpr int kPaneLimit = 1048576;

// Child: nBytes of text lines in writes of 64 KiB.
int Emit(long long nBytes)
{
    std::string strBlock;
    const char szLine[] = "cc -O2 -c module.c -o module.o  # a line of ordinary build output\n";
    while (strBlock.size() < 65536)
        strBlock += szLine;
    strBlock.resize(65536);
    strBlock.back() = '\n';
    while (nBytes > 0) {
        const size_t n = nBytes < 65536 ? static_cast<size_t>(nBytes) : 65536;
        if (!WriteAll(STDOUT_FILENO, strBlock.data(), n))
            return 1;
        nBytes -= static_cast<long long>(n);
    }
    return 0;
}

// Child: nLines short lines, each stamped with the time of its write.
int Burst(int nLines, int nPauseUs)
{
    for (int i = 0; i < nLines; ++i) {
        char szLine[64];
        const int n = std::snprintf(szLine, sizeof(szLine), "T %lld\n", MonotonicNs());
        if (!WriteAll(STDOUT_FILENO, szLine, static_cast<size_t>(n)))
            return 1;
        ::usleep(static_cast<useconds_t>(nPauseUs));
    }
    return 0;
}

// The baseline: start the child on a pipe and count what it writes.
double PlainRead(const std::string& strSelf, long long nBytes, size_t nReadSize, long long& nCounted)
{
    return CountChildOutput(strSelf, { "--emit", std::to_string(nBytes) }, nReadSize, nCounted);
}

// An output that only counts the characters it is given.
class CCountingOutput : public IBuildOutput
{
public:
    void AppendText(const QString& strText) override { m_nCharacters += strText.size(); }

    long long m_nCharacters = 0;
};

double RunnerRead(CMsgOutPut& pane, const std::string& strCommand, DWORD& dwResult)
{
    pane.clear();
    QApplication::processEvents();
    CProcessRunner runner(strCommand.c_str(), &pane);
    QElapsedTimer timer;
    timer.start();
    dwResult = runner.Run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double PlainStep(const char* pszProgram)
{
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    char* argv[] = { const_cast<char*>(pszProgram), nullptr };
    if (::posix_spawnp(&pid, pszProgram, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Throughput, five rounds each; medians.
void MeasureFlood(CMsgOutPut& pane, const std::string& strSelf, const std::string& strFlood)
{
    std::vector<double> vecPlain, vecPlain64, vecRunner, vecFull;
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    long nPeakAfterFloodKiB = 0;
    for (int round = 0; round < 5; ++round) {
        long long nCounted = 0;
        vecPlain.push_back(PlainRead(strSelf, kFloodBytes, 8191, nCounted));
        if (nCounted != kFloodBytes)
            std::fprintf(stderr, "plain reader counted %lld bytes\n", nCounted);
        vecPlain64.push_back(PlainRead(strSelf, kFloodBytes, 65536, nCounted));
        DWORD dwResult = 0;
        vecRunner.push_back(RunnerRead(pane, strFlood, dwResult));
        if (dwResult != 0)
            std::fprintf(stderr, "runner: result %u\n", dwResult);
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        nPeakAfterFloodKiB = usage.ru_maxrss;
    }
    // Where the runner's time goes: the same flood into an output that only
    // counts what it is given, so no pane is involved.
    CCountingOutput counter;
    for (int round = 0; round < 5; ++round) {
        CProcessRunner runner(strFlood.c_str(), &counter);
        QElapsedTimer timer;
        timer.start();
        runner.Run();
        vecFull.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    if (counter.m_nCharacters != 5 * kFloodBytes)
        std::fprintf(stderr, "counting output: %lld characters\n", counter.m_nCharacters);
    const double dFull = Median(vecFull);
    const double dPlain = Median(vecPlain), dPlain64 = Median(vecPlain64), dRunner = Median(vecRunner);
    std::printf("flood 200 MiB, 64 KiB writes (median of 5)\n");
    std::printf("  plain reader, 8191-byte reads : %8.1f ms  (%.0f MB/s)\n", dPlain, kFloodBytes / 1e3 / dPlain);
    std::printf("  plain reader, 64 KiB reads    : %8.1f ms  (%.0f MB/s)\n", dPlain64, kFloodBytes / 1e3 / dPlain64);
    std::printf("  CProcessRunner into the pane  : %8.1f ms  (%.0f MB/s)\n", dRunner, kFloodBytes / 1e3 / dRunner);
    std::printf("  CProcessRunner, no pane       : %8.1f ms  (into an output that only counts)\n", dFull);
    std::printf("  ratio runner / plain 8191     : %8.2f\n", dRunner / dPlain);
    std::printf("  ratio runner / plain 64 KiB   : %8.2f   (target <= 1.1)\n", dRunner / dPlain64);
    std::printf("  ratio runner, no pane / plain 64 KiB: %.2f\n", dFull / dPlain64);
    std::printf("  peak RSS at the end of the flood: %6.1f MiB  (target <= 64; %.1f MiB before it)\n",
                nPeakAfterFloodKiB / 1024.0, before.ru_maxrss / 1024.0);
}

// Steps of a child that exits at once.
void MeasureSteps(CMsgOutPut& pane)
{
    std::vector<double> vecSteps, vecPlainSteps;
    for (int i = 0; i < 100; ++i) {
        DWORD dwResult = 1;
        vecSteps.push_back(RunnerRead(pane, "true", dwResult));
        if (dwResult != 0)
            std::fprintf(stderr, "step %d: result %u\n", i, dwResult);
        vecPlainSteps.push_back(PlainStep("true"));
    }
    std::printf("100 steps of 'true'\n");
    std::printf("  runner step median %.2f ms, worst %.2f ms  (target <= 10 ms)\n", Median(vecSteps), *std::max_element(vecSteps.begin(), vecSteps.end()));
    std::printf("  plain spawn+wait median %.2f ms\n", Median(vecPlainSteps));
}

// Bursty child: delay from write to text in the pane.
void MeasureBurst(CMsgOutPut& pane, const std::string& strSelf)
{
    pane.clear();
    std::vector<double> vecDelays;
    // Every line that became complete since the last change.
    std::int64_t nNextLine = 0;
    QObject::connect(&pane, &CMsgOutPut::TextChanged, &pane, [&] {
        const long long nNow = MonotonicNs();
        for (; nNextLine < pane.LineCount() - 1; ++nNextLine) {
            const QString line = pane.LineText(nNextLine);
            if (line.startsWith(QLatin1String("T ")))
                vecDelays.push_back(static_cast<double>(nNow - line.mid(2).toLongLong()) / 1e6);
        }
    });
    const std::string strBurst = Quote(strSelf) + " --burst 200 5000";
    CProcessRunner runner(strBurst.c_str(), &pane);
    runner.Run();
    QObject::disconnect(&pane, &CMsgOutPut::TextChanged, &pane, nullptr);
    std::printf("bursty child, 200 lines 5 ms apart (%zu seen)\n", vecDelays.size());
    if (!vecDelays.empty())
        std::printf("  delay median %.2f ms, worst %.2f ms  (target < 20 ms)\n", Median(vecDelays), *std::max_element(vecDelays.begin(), vecDelays.end()));
}

// Timer events while a child floods.
void MeasureTimerGaps(CMsgOutPut& pane, const std::string& strFlood)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    long long nLast = 0;
    double dWorst = 0;
    int nTicks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const long long nNow = MonotonicNs();
        if (nLast)
            dWorst = std::max(dWorst, static_cast<double>(nNow - nLast) / 1e6);
        nLast = nNow;
        ++nTicks;
    });
    timer.start(1);
    DWORD dwResult = 0;
    const double dMs = RunnerRead(pane, strFlood, dwResult);
    timer.stop();
    std::printf("1 ms timer during a 200 MiB flood (%.0f ms)\n", dMs);
    std::printf("  %d ticks, worst gap %.2f ms  (target < 16 ms)\n", nTicks, dWorst);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--emit") == 0)
        return Emit(std::atoll(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--burst") == 0)
        return Burst(std::atoi(argv[2]), std::atoi(argv[3]));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CMsgOutPut pane;
    pane.SetLimitText(kPaneLimit);
    pane.resize(640, 360);
    pane.show();
    QApplication::processEvents();

    const std::string strSelf = QCoreApplication::applicationFilePath().toStdString();
    const std::string strFlood = Quote(strSelf) + " --emit " + std::to_string(kFloodBytes);

    const struct {
        const char* pszName;
        std::function<void()> measure;
    } sections[] = {
        { "flood", [&] { MeasureFlood(pane, strSelf, strFlood); } },
        { "steps", [&] { MeasureSteps(pane); } },
        { "burst", [&] { MeasureBurst(pane, strSelf); } },
        { "timer", [&] { MeasureTimerGaps(pane, strFlood); } },
    };
    for (const auto& section : sections) {
        if (argc == 1 || std::find_if(argv + 1, argv + argc, [&](const char* psz) { return std::strcmp(psz, section.pszName) == 0; }) != argv + argc)
            section.measure();
    }
    return 0;
}
