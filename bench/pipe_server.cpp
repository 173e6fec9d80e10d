// How fast the log server moves text from scripts into a shown output pane,
// against the same bytes over the same kind of socket to a reader that only
// counts them, and how long one line takes from a client's write to the pane.
//
// Run: QT_QPA_PLATFORM=offscreen bench_pipe_server [megabytes per client]; each
// figure is the median of five runs.
// With BENCH_HIDDEN=1 the pane stays hidden, which separates the cost of
// painting it from the rest. Uses a private temporary runtime directory, so a
// running tool is not disturbed.
#include "bench_support.h"
#include "exec/BuildOutput.h"
#include "exec/PipeServer.h"
#include "platform/local_socket.h"
#include "ui/MsgOutPut.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 8;
// Each figure is the median of this many runs; any failed run fails it.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// The median of nRounds results of measure(round); -1 when any failed.
template <typename Measure>
double MedianOf(int nRounds, Measure measure)
{
    std::vector<double> results;
    for (int i = 0; i < nRounds; ++i) {
        const double d = measure(i);
        if (d < 0)
            return -1;
        results.push_back(d);
    }
    return Median(results);
}

double SecondsSince(Clock::time_point tStart)
{
    return std::chrono::duration<double>(Clock::now() - tStart).count();
}

// Handles events the way the tool's event loop does during a build: waiting
// for the next one, so a queued delivery runs as soon as it is posted.
template <typename Pred>
bool PumpUntil(Pred pred, int nTimeoutMs)
{
    QTimer tick;
    tick.start(10);
    const QDeadlineTimer deadline(nTimeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::string ClientText(int nClient, size_t nBytes)
{
    std::string strText;
    strText.reserve(nBytes);
    char szLine[128];
    for (int nLine = 0; strText.size() < nBytes; ++nLine) {
        std::snprintf(szLine, sizeof(szLine), "client %d line %07d: compiling module_%05d.cpp with the usual flags\n",
                      nClient, nLine, nLine % 9973);
        strText += szLine;
    }
    strText.resize(nBytes);
    return strText;
}

// Starts one thread per client, each connecting and writing its text in
// 64 KB pieces.
std::vector<std::thread> StartClients(const std::string& strPath, const std::vector<std::string>& texts,
                                      std::atomic<int>& nFailed)
{
    std::vector<std::thread> clients;
    for (const std::string& strText : texts) {
        clients.emplace_back([&strPath, &strText, &nFailed] {
            const LOCALSOCKET hSocket = LocalConnect(strPath);
            bool bOk = hSocket != INVALID_LOCALSOCKET;
            for (size_t nDone = 0; bOk && nDone < strText.size(); nDone += 65536)
                bOk = LocalWriteAll(hSocket, strText.data() + nDone, std::min<size_t>(65536, strText.size() - nDone));
            if (!bOk)
                ++nFailed;
            LocalClose(hSocket);
        });
    }
    return clients;
}

// Hands everything on to the pane and counts it, so the end of the run is
// seen when the pane keeps only the newest text.
// Without a pane, it only counts: what the server costs alone.
class CCountedPane : public IBuildOutput
{
public:
    explicit CCountedPane(CMsgOutPut* pPane)
        : m_pPane(pPane)
    {
    }
    void AppendText(const QString& strText) override
    {
        m_nCharacters += static_cast<size_t>(strText.size());
        if (m_pPane)
            m_pPane->AppendText(strText);
    }
    // As the pane: the log takes text on the workers' threads.
    bool AcceptsAnyThread() const override { return m_pPane != nullptr; }

    std::atomic<size_t> m_nCharacters{0};

private:
    CMsgOutPut* m_pPane;
};

// Seconds for all texts to reach the pane (or, without one, an output that
// only counts) through the server; -1 on failure.
double TimeServer(CMsgOutPut* pPane, int nLimit, const std::vector<std::string>& texts, size_t nTotal)
{
    if (pPane) {
        pPane->clear();
        pPane->SetLimitText(nLimit);
    }
    CCountedPane output(pPane);
    CPipeServer server(&output);
    if (!server.StartListener())
        return -1;
    std::atomic<int> nFailed{0};
    const std::string strPath = server.GetPath();
    const auto tStart = Clock::now();
    std::vector<std::thread> clients = StartClients(strPath, texts, nFailed);
    // The texts are ASCII: a character a byte.
    // Into the pane: until its view shows the end, indexed and painted.
    const bool bOk = PumpUntil([&] { return output.m_nCharacters >= nTotal && (!pPane || pPane->IsShownToEnd()); }, 600000);
    const double dSeconds = SecondsSince(tStart);
    for (std::thread& t : clients)
        t.join();
    return bOk && nFailed == 0 ? dSeconds : -1;
}

// Seconds for the same texts to reach readers that only count, one per
// client, in reads of at most nReadSize bytes.
double TimeCountingReaders(const std::string& strPath, const std::vector<std::string>& texts, size_t nTotal,
                           size_t nReadSize)
{
    CLocalListener listener;
    if (!listener.Open(strPath))
        return -1;
    std::atomic<size_t> nCounted{0};
    std::vector<std::thread> readers;
    for (size_t i = 0; i < texts.size(); ++i) {
        readers.emplace_back([&] {
            const LOCALSOCKET hPeer = listener.Accept();
            std::vector<char> buffer(nReadSize);
            int nRead;
            while ((nRead = LocalRead(hPeer, buffer.data(), static_cast<int>(nReadSize))) > 0)
                nCounted += static_cast<size_t>(nRead);
            LocalClose(hPeer);
        });
    }
    std::atomic<int> nFailed{0};
    const auto tStart = Clock::now();
    std::vector<std::thread> clients = StartClients(strPath, texts, nFailed);
    for (std::thread& t : readers)
        t.join();
    const double dSeconds = SecondsSince(tStart);
    for (std::thread& t : clients)
        t.join();
    return nCounted == nTotal && nFailed == 0 ? dSeconds : -1;
}

// Milliseconds from one client's write of one line to its being in the pane,
// for each of nLines lines.
std::vector<double> LineDelays(CMsgOutPut& pane, int nLines)
{
    pane.clear();
    pane.SetLimitText(1 << 20);
    std::vector<double> delays;
    CPipeServer server(&pane);
    if (!server.StartListener())
        return delays;
    const LOCALSOCKET hSocket = LocalConnect(server.GetPath());
    if (hSocket == INVALID_LOCALSOCKET)
        return delays;
    for (int i = 0; i < nLines; ++i) {
        const std::string strLine = "step " + std::to_string(i) + " done\n";
        const int nBefore = pane.GetTextLength();
        const auto tStart = Clock::now();
        if (!LocalWriteAll(hSocket, strLine.data(), strLine.size()))
            break;
        if (!PumpUntil([&] { return pane.GetTextLength() >= nBefore + static_cast<int>(strLine.size()); }, 10000))
            break;
        delays.push_back(SecondsSince(tStart) * 1000.0);
    }
    LocalClose(hSocket);
    return delays;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("XDG_RUNTIME_DIR", tmp.path().toUtf8());

    const size_t nMegabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    const size_t nPerClient = nMegabytes << 20;
    const size_t nTotal = nPerClient * kClients;
    std::vector<std::string> texts;
    for (int i = 0; i < kClients; ++i)
        texts.push_back(ClientText(i, nPerClient));

    CMsgOutPut pane;
    pane.resize(900, 500);
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        pane.show();

    const double dMB = static_cast<double>(nTotal) / (1 << 20);
    std::printf("%d clients x %zu MB = %.0f MB, pane %s, platform %s\n", kClients, nMegabytes, dMB,
                pane.isVisible() ? "shown" : "hidden", qPrintable(QApplication::platformName()));

    // The raw socket: the server's own read size, and the 511 bytes that
    // reads once had.
    const double dBaseline = MedianOf(kRounds, [&](int nRound) {
        return TimeCountingReaders(tmp.path().toStdString() + "/baseline" + std::to_string(nRound), texts, nTotal,
                                   CPipeWorker::kReadBytes);
    });
    std::printf("plain socket, counting readers: %8.3f s  %9.1f MB/s  (64 KiB reads)\n", dBaseline, dMB / dBaseline);
    const double dSmall = MedianOf(kRounds, [&](int nRound) {
        return TimeCountingReaders(tmp.path().toStdString() + "/small" + std::to_string(nRound), texts, nTotal, 511);
    });
    std::printf("plain socket, 511-byte reads:   %8.3f s  %9.1f MB/s\n", dSmall, dMB / dSmall);

    const int nBigLimit = 64 << 20;
    const double dServer = MedianOf(kRounds, [&](int) { return TimeServer(&pane, nBigLimit, texts, nTotal); });
    std::printf("log server into the pane:       %8.3f s  %9.1f MB/s  (limit 64 MiB, all text shown)\n", dServer,
                dMB / dServer);
    std::printf("  speed against the raw socket: 1/%.1f  (target: 1/4 or better)\n", dServer / dBaseline);

    const double dLimited = MedianOf(kRounds, [&](int) { return TimeServer(&pane, 1 << 20, texts, nTotal); });
    std::printf("with the build's 1 MiB limit:   %8.3f s  %9.1f MB/s  (the newest 1 MiB kept)\n",
                dLimited, dMB / dLimited);
    std::printf("  speed against the raw socket: 1/%.1f\n", dLimited / dBaseline);

    const double dAlone = MedianOf(kRounds, [&](int) { return TimeServer(nullptr, 0, texts, nTotal); });
    std::printf("log server, no pane:            %8.3f s  %9.1f MB/s  (into an output that only counts)\n", dAlone,
                dMB / dAlone);
    std::printf("  speed against the raw socket: 1/%.1f\n", dAlone / dBaseline);

    std::vector<double> delays = LineDelays(pane, 100);
    if (delays.size() == 100) {
        std::sort(delays.begin(), delays.end());
        std::printf("one line, write to pane:        median %.3f ms  (min %.3f, 90th %.3f, max %.3f) over 100\n",
                    (delays[49] + delays[50]) / 2, delays.front(), delays[89], delays.back());
    } else {
        std::printf("one line, write to pane:        failed after %zu lines\n", delays.size());
    }
    const bool bOk = dBaseline > 0 && dSmall > 0 && dServer > 0 && dAlone > 0 && dLimited > 0 && delays.size() == 100;
    return bOk ? 0 : 1;
}
