// Measures the output pane against a bare pipe reader in the same run, each
// through CProcessRunner into a shown pane, with the worst gap between two
// events of a 1 ms timer meanwhile:
//  1. 200 MB of plain build lines (the flood), first, so the peak RSS after
//     it is its own.
//  2. 1 MiB without a line break, in 4 KiB writes (a minified file), and
//     1 MiB of a progress bar redrawn with "\r".
//  3. 64 MB of coloured compiler output (an SGR code every few words).
//  4. The pane alone: appends of 64 KiB batches of plain and coloured text,
//     per MiB, as the runner's and the log channel's batches arrive.
// Each figure is the median of three rounds, baseline and pane alternating;
// the ratio is pane / bare reader. The same program, started with --emit,
// is the child.
#include "bench_events.h"
#include "bench_support.h"
#include "exec/ProcessRunner.h"
#include "platform/write_all.h"
#include "ui/MsgOutPut.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kPaneLimit = 1048576;

// A block of the kind's text, about nSize bytes, that can be repeated.
std::string Block(const std::string& strKind, size_t nSize)
{
    std::string s;
    if (strKind == "noline") {
        // A minified file: words and punctuation, no line break at all.
        while (s.size() < nSize)
            s += "function(a,b){return a+b};var x=[1,2,3];";
    } else if (strKind == "progress") {
        // A progress bar redrawn in place, as a download tool draws it.
        for (int i = 0; s.size() < nSize; i = (i + 1) % 101) {
            char sz[96];
            std::snprintf(sz, sizeof sz, "\r\033[32m[%-50.*s]\033[m %3d%%", i / 2,
                          "##################################################", i);
            s += sz;
        }
    } else if (strKind == "colour") {
        // gcc with -fdiagnostics-color=always, with a quoted source line.
        while (s.size() < nSize) {
            s += "\033[01m\033[Ksrc/module.c:123:45:\033[m\033[K \033[01;35m\033[Kwarning: \033[m\033[Kunused variable "
                 "'\033[01m\033[Kcount\033[m\033[K' [\033[01;35m\033[K-Wunused-variable\033[m\033[K]\n"
                 "  123 |     int \033[01;35m\033[Kcount\033[m\033[K = 0;\n"
                 "      |         \033[01;35m\033[K^~~~~\033[m\033[K\n";
        }
    } else {
        while (s.size() < nSize)
            s += "cc -O2 -c module.c -o module.o  # a line of ordinary build output\n";
    }
    s.resize(nSize);
    return s;
}

// Child: nBytes of the kind's text in writes of nWrite bytes.
int Emit(const std::string& strKind, long long nBytes, size_t nWrite)
{
    const std::string strBlock = Block(strKind, std::max<size_t>(nWrite, 65536));
    size_t nAt = 0;
    while (nBytes > 0) {
        const size_t n = static_cast<size_t>(std::min<long long>(nBytes, static_cast<long long>(nWrite)));
        if (nAt + n > strBlock.size())
            nAt = 0;
        if (!WriteAll(STDOUT_FILENO, strBlock.data() + nAt, n))
            return 1;
        nAt += n;
        nBytes -= static_cast<long long>(n);
    }
    return 0;
}

struct CFLOOD
{
    const char* pszName;
    const char* pszKind;
    long long nBytes;
    size_t nWrite;
    double dGoalRatio;   // 0: none
    double dGoalMs;      // 0: none
    double dGoalGapMs;   // 0: none
};

// The baseline: the child on a pipe, its bytes counted in 64 KiB reads.
double BareRead(const std::string& strSelf, const CFLOOD& f)
{
    long long nCounted = 0;
    const double dMs = CountChildOutput(strSelf, { "--emit", f.pszKind, std::to_string(f.nBytes), std::to_string(f.nWrite) }, 65536, nCounted);
    if (nCounted != f.nBytes)
        std::fprintf(stderr, "%s: the bare reader counted %lld bytes\n", f.pszName, nCounted);
    return dMs;
}

// The same child through the runner into the shown pane; the worst gap of
// a 1 ms timer meanwhile.
double PaneRead(CMsgOutPut& pane, const std::string& strSelf, const CFLOOD& f, double& dWorstGap)
{
    pane.clear();
    pane.SetLimitText(kPaneLimit);
    QApplication::processEvents();
    const std::string strCommand = Quote(strSelf) + " --emit " + f.pszKind + " " + std::to_string(f.nBytes) + " " + std::to_string(f.nWrite);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    long long nLast = 0;
    dWorstGap = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const long long nNow = MonotonicNs();
        if (nLast)
            dWorstGap = std::max(dWorstGap, static_cast<double>(nNow - nLast) / 1e6);
        nLast = nNow;
    });
    tick.start(1);
    CProcessRunner runner(strCommand.c_str(), &pane);
    QElapsedTimer timer;
    timer.start();
    const DWORD dwResult = runner.Run();
    // The index and the last frame are part of the cost: the user sees the
    // end only then.
    HandleEventsUntil([&] { return pane.IsShownToEnd(); });
    QApplication::processEvents();
    const double dMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    tick.stop();
    if (dwResult != 0)
        std::fprintf(stderr, "%s: the runner's result %u\n", f.pszName, dwResult);
    return dMs;
}

double PeakRssMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

// One flood in a process of its own, for timing whole processes against
// each other (CPU time beside wall time): "bare" reads the child's pipe,
// "pane" runs it into a shown pane and waits until the end is shown.
int RunOne(int argc, char** argv, const std::string& strKind, long long nBytes, bool bPane)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string strSelf = QCoreApplication::applicationFilePath().toStdString();
    const CFLOOD f { "one", strKind.c_str(), nBytes, 65536, 0, 0, 0 };
    if (!bPane) {
        BareRead(strSelf, f);
        return 0;
    }
    CMsgOutPut pane;
    pane.resize(640, 360);
    pane.show();
    QApplication::processEvents();
    double dGap = 0;
    const double dMs = PaneRead(pane, strSelf, f, dGap);
    std::fprintf(stderr, "pane %.1f ms, worst gap %.2f ms, peak RSS %.1f MiB\n", dMs, dGap, PeakRssMiB());
    return 0;
}

// A flood of nBytes of build lines with one word near its end, into a shown
// pane: the peak RSS after it, the time to scroll from the end to line 1 and
// paint it, and a find of that word through the whole log with the worst gap
// of a 1 ms timer meanwhile.
int RunBig(int argc, char** argv, long long nBytes)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string strSelf = QCoreApplication::applicationFilePath().toStdString();
    CMsgOutPut pane;
    pane.resize(640, 360);
    pane.show();
    QApplication::processEvents();
    const CFLOOD f { "big", "plain", nBytes, 65536, 0, 0, 0 };
    double dGap = 0;
    const double dFloodMs = PaneRead(pane, strSelf, f, dGap);
    pane.AppendText(QStringLiteral("the only zanzibar in the log\n"));
    pane.AppendText(QString::fromStdString(Block("plain", 4096)));
    pane.WaitForIndex(60000);
    std::printf("flood of %.0f MB into the shown pane: %.0f ms (%.0f MB/s), worst gap %.2f ms, %lld lines, peak RSS %.1f MiB (goal <= 64 MiB)\n",
                nBytes / 1e6, dFloodMs, nBytes / 1e3 / dFloodMs, dGap, static_cast<long long>(pane.LineCount()), PeakRssMiB());

    // From the end to line 1, painted.
    std::vector<double> vecScroll;
    for (int i = 0; i < 5; ++i) {
        pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
        pane.viewport()->repaint();
        const long long nStart = MonotonicNs();
        pane.verticalScrollBar()->setValue(0);
        pane.viewport()->repaint();
        vecScroll.push_back(static_cast<double>(MonotonicNs() - nStart) / 1e6);
    }
    std::printf("scroll from the end to line 1 and paint it: %.2f ms median of 5 (goal < 50 ms); line 1 is \"%s\"\n",
                Median(vecScroll), pane.LineText(0).left(40).toUtf8().constData());

    // Find the word near the end.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    long long nLast = 0;
    double dWorst = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const long long nNow = MonotonicNs();
        if (nLast)
            dWorst = std::max(dWorst, static_cast<double>(nNow - nLast) / 1e6);
        nLast = nNow;
    });
    tick.start(1);
    const long long nStart = MonotonicNs();
    pane.Search().Start(QStringLiteral("zanzibar"), false, false);
    HandleEventsUntil([&] { return !pane.Search().IsRunning(); });
    const double dFindMs = static_cast<double>(MonotonicNs() - nStart) / 1e6;
    tick.stop();
    std::printf("find a word near the end: %.0f ms, %.2f GB/s (goal >= 1 GB/s), %lld match(es), worst gap %.2f ms (goal < 16 ms)\n",
                dFindMs, nBytes / 1e6 / dFindMs, static_cast<long long>(pane.Search().Count()), dWorst);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--big") == 0)
        return RunBig(argc, argv, std::atoll(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "--emit") == 0)
        return Emit(argv[2], std::atoll(argv[3]), static_cast<size_t>(std::atoll(argv[4])));
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0)
        return RunOne(argc, argv, argv[2], std::atoll(argv[3]), std::strcmp(argv[4], "pane") == 0);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CMsgOutPut pane;
    pane.resize(640, 360);
    pane.show();
    QApplication::processEvents();
    const std::string strSelf = QCoreApplication::applicationFilePath().toStdString();

    const CFLOOD floods[] = {
        { "200 MB of build lines (the flood)", "plain", 200LL * 1000 * 1000, 65536, 1.1, 0, 16 },
        { "1 MiB, no line break, 4 KiB writes", "noline", 1 << 20, 4096, 0, 50, 16 },
        { "1 MiB progress bar redrawn with \\r, 4 KiB writes", "progress", 1 << 20, 4096, 0, 50, 16 },
        { "64 MB of coloured compiler output", "colour", 64LL * 1000 * 1000, 65536, 1.3, 0, 16 },
    };
    for (const CFLOOD& f : floods) {
        std::vector<double> vecBare, vecPane, vecGap;
        for (int round = 0; round < 3; ++round) {
            vecBare.push_back(BareRead(strSelf, f));
            double dGap = 0;
            vecPane.push_back(PaneRead(pane, strSelf, f, dGap));
            vecGap.push_back(dGap);
        }
        const double dBare = Median(vecBare), dPane = Median(vecPane);
        std::printf("%s (median of 3)\n", f.pszName);
        std::printf("  bare reader, 64 KiB reads      : %9.1f ms  (%.0f MB/s)\n", dBare, f.nBytes / 1e3 / dBare);
        std::printf("  runner into the shown pane     : %9.1f ms  (%.0f MB/s)", dPane, f.nBytes / 1e3 / dPane);
        if (f.dGoalMs > 0)
            std::printf("  (goal < %.0f ms)", f.dGoalMs);
        std::printf("\n  ratio pane / bare              : %9.2f", dPane / dBare);
        if (f.dGoalRatio > 0)
            std::printf("  (goal <= %.2f)", f.dGoalRatio);
        std::printf("\n  worst gap of a 1 ms timer      : %9.2f ms  (median of the rounds %.2f ms; goal < %.0f ms)\n",
                    *std::max_element(vecGap.begin(), vecGap.end()), Median(vecGap), f.dGoalGapMs);
        std::printf("  the log holds %d bytes, %lld lines; peak RSS so far %.1f MiB%s\n", pane.GetTextLength(),
                    static_cast<long long>(pane.LineCount()), PeakRssMiB(), f.nBytes >= 200000000 ? "  (goal <= 64 MiB)" : "");
    }

    // 4. The pane alone, batches as they come from a reader thread.
    struct CBATCHES
    {
        const char* pszName;
        const char* pszKind;
    } batches[] = { { "plain lines", "plain" }, { "coloured compiler output", "colour" }, { "no line break", "noline" } };
    for (const CBATCHES& b : batches) {
        const QString strBatch = QString::fromUtf8(Block(b.pszKind, 65536).c_str());
        std::vector<double> vecPerMiB;
        for (int round = 0; round < 3; ++round) {
            pane.clear();
            pane.SetLimitText(kPaneLimit);
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            constexpr int kBatches = 1024; // 64 MiB
            for (int i = 0; i < kBatches; ++i)
                pane.AppendText(strBatch);
            vecPerMiB.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6 / (kBatches / 16.0));
        }
        std::printf("AppendText of 64 KiB batches, %s: %.2f ms per MiB\n", b.pszName, Median(vecPerMiB));
    }
    return 0;
}
