// Measures the output pane on output written to hurt it, against plain build
// lines of the same length in the same run, fed as the runner feeds it (64 KiB
// pieces, the pane's limit raised as before a build step):
//  1. distinct 24-bit colours, one SGR code each (a gradient without end),
//     100k and 400k of them;
//  2. erase-in-line codes after one long line (1,000,000 'x', then 60,000
//     "ESC [ 2 K");
//  3. one line of 50,000,000 characters, then its line break.
// Each figure is the median of three rounds: wall time and the thread's CPU
// time, with the longest single append (what a user sees as a frozen window)
// and the ratio hostile / plain. Run it pinned too: taskset -c 0.
#include "bench_events.h"
#include "bench_support.h"
#include "ui/MsgOutPut.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kPaneLimit = 1048576;
constexpr size_t kPiece = 65536;

double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::string Gradient(int nColours)
{
    std::string s;
    char sz[48];
    for (int i = 0; i < nColours; ++i) {
        std::snprintf(sz, sizeof sz, "\033[38;2;%d;%d;%dmx", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        s += sz;
    }
    return s + "\n";
}

std::string Erases(int nErases)
{
    std::string s(1000000, 'x');
    for (int i = 0; i < nErases; ++i)
        s += "\033[2K";
    return s + "\n";
}

std::string LongLine(size_t nLength)
{
    return std::string(nLength, 'q') + "\n";
}

// Plain build lines, as long as strLike.
std::string PlainLike(const std::string& strLike)
{
    std::string s;
    const std::string strLine = "g++ -O2 -c src/module/unit.cpp -o build/module/unit.o\n";
    while (s.size() + strLine.size() <= strLike.size())
        s += strLine;
    s.append(strLike.size() - s.size(), 'p');
    return s;
}

struct CRESULT
{
    double dWallMs;
    double dCpuMs;
    double dWorstMs;
};

CRESULT Feed(CMsgOutPut& pane, const std::string& strText)
{
    pane.clear();
    pane.SetLimitText(kPaneLimit);
    QApplication::processEvents();
    std::vector<QString> vecPieces;
    for (size_t i = 0; i < strText.size(); i += kPiece)
        vecPieces.push_back(QString::fromUtf8(strText.data() + i, static_cast<qsizetype>(std::min(kPiece, strText.size() - i))));
    CRESULT r { 0, 0, 0 };
    const long long nStart = MonotonicNs();
    const double dCpu = ThreadCpuMs();
    for (const QString& strPiece : vecPieces) {
        const long long nAt = MonotonicNs();
        pane.AppendText(strPiece);
        r.dWorstMs = std::max(r.dWorstMs, (MonotonicNs() - nAt) / 1e6);
    }
    // Until the view shows the end (the log is indexed on a thread of its
    // own), then what a frame paints.
    HandleEventsUntil([&] { return pane.IsShownToEnd(); });
    pane.repaint();
    r.dWallMs = (MonotonicNs() - nStart) / 1e6;
    r.dCpuMs = ThreadCpuMs() - dCpu;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CMsgOutPut pane;
    pane.resize(640, 360);
    pane.show();
    QApplication::processEvents();

    struct CCASE
    {
        const char* pszName;
        std::string strText;
    };
    const CCASE cases[] = {
        { "100k distinct 24-bit colours", Gradient(100000) },
        { "400k distinct 24-bit colours", Gradient(400000) },
        { "1,000,000 x then 60,000 ESC[2K", Erases(60000) },
        { "one line of 50,000,000 characters", LongLine(50000000) },
    };
    // Rounds per case: 3, or as given (the code before a fix can take a minute a round).
    const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    for (const CCASE& c : cases) {
        const std::string strPlain = PlainLike(c.strText);
        std::vector<double> vecWall, vecCpu, vecWorst, vecPlainWall, vecPlainCpu;
        for (int round = 0; round < nRounds; ++round) {
            const CRESULT plain = Feed(pane, strPlain);
            vecPlainWall.push_back(plain.dWallMs);
            vecPlainCpu.push_back(plain.dCpuMs);
            const CRESULT hostile = Feed(pane, c.strText);
            vecWall.push_back(hostile.dWallMs);
            vecCpu.push_back(hostile.dCpuMs);
            vecWorst.push_back(hostile.dWorstMs);
        }
        const double dWall = Median(vecWall), dPlain = Median(vecPlainWall);
        std::printf("%s (%.1f MB, median of %d)\n", c.pszName, c.strText.size() / 1e6, nRounds);
        std::printf("  plain lines of that length : %9.1f ms wall %9.1f ms CPU\n", dPlain, Median(vecPlainCpu));
        std::printf("  the hostile output         : %9.1f ms wall %9.1f ms CPU, longest append %.1f ms\n", dWall,
                    Median(vecCpu), Median(vecWorst));
        std::printf("  ratio hostile / plain      : %9.2f\n", dWall / dPlain);
        std::printf("  the pane then shows %lld lines; the line before the last holds %d characters\n",
                    static_cast<long long>(pane.LineCount()), static_cast<int>(pane.LineText(std::max<std::int64_t>(0, pane.LineCount() - 2)).size()));
    }
    return 0;
}
