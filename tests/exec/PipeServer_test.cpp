#include "exec/PipeServer.h"

#include "PipeTestSupport.h"
#include "ui/MsgOutPut.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool Exists(const std::string& strPath)
{
    struct stat st;
    return ::lstat(strPath.c_str(), &st) == 0;
}

// Every test runs its own channel in a private temporary runtime directory,
// so a real user's build is never disturbed.
class PipeServerTest : public ::testing::Test
{
protected:
    PipeServerTest()
        : m_env("XDG_RUNTIME_DIR", m_tmp.path().toUtf8().constData())
        , m_strPath(LogChannelPath(m_tmp.path().toStdString()))
    {
        m_pane.SetLimitText(64 << 20);
    }

    void TearDown() override
    {
        m_pServer.reset();
        // Every worker thread ends on its own once the server is gone.
        EXPECT_TRUE(PumpUntil([] { return CPipeWorker::RunningThreads() == 0; }, 10000));
    }

    void StartServer()
    {
        m_pServer = std::make_unique<CPipeServer>(&m_pane);
        ASSERT_TRUE(m_pServer->StartListener());
    }

    // Destroys the server as the end of a build does and returns how long it took.
    std::chrono::milliseconds DestroyServer()
    {
        const auto tStart = Clock::now();
        m_pServer.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tStart);
    }

    // Sends strData as one client and closes.
    void SendAsClient(const std::string& strData)
    {
        CTestClient client(m_strPath);
        ASSERT_TRUE(client.IsConnected()) << LocalErrorText(client.Error());
        ASSERT_TRUE(client.Write(strData));
    }

    // One thread per stream, each a client that sends stream i with
    // send(client, stream, i), which returns how many bytes it sent.
    std::vector<std::thread> StartClients(const std::vector<std::string>& streams,
                                          std::function<size_t(CTestClient&, const std::string&, size_t)> send)
    {
        std::vector<std::thread> clients;
        for (size_t i = 0; i < streams.size(); ++i) {
            clients.emplace_back([this, &streams, send, i] {
                CTestClient client(m_strPath);
                if (send(client, streams[i], i) != streams[i].size())
                    ++m_nFailedClients;
            });
        }
        return clients;
    }

    // Waits until the pane holds nTotal characters, lets the client threads
    // end, and checks that each sent all it had and nothing more arrived.
    void JoinClientsWhenArrived(std::vector<std::thread>& clients, int nTotal, int nTimeoutMs)
    {
        const bool bArrived = WaitForLength(m_pane, nTotal, nTimeoutMs);
        for (std::thread& t : clients)
            t.join();
        EXPECT_EQ(m_nFailedClients.load(), 0);
        ASSERT_TRUE(bArrived) << m_pane.GetTextLength();
        EXPECT_EQ(m_pane.GetTextLength(), nTotal);
    }

    QTemporaryDir m_tmp;
    CScopedEnv m_env;
    const std::string m_strPath;
    CMsgOutPut m_pane;
    std::unique_ptr<CPipeServer> m_pServer;
    std::atomic<int> m_nFailedClients{0};
};

// Client i writes lines of 20 binary digits counting up, each digit one of its
// own two letters, so every byte but the line ends tells whose it is and the
// order of each client's text can be checked.
std::string ClientStream(int nClient, size_t nBytes)
{
    const char cZero = static_cast<char>('A' + nClient);
    const char cOne = static_cast<char>('a' + nClient);
    std::string strData;
    strData.reserve(nBytes + 21);
    for (unsigned nLine = 0; strData.size() < nBytes; ++nLine) {
        for (int nBit = 19; nBit >= 0; --nBit)
            strData += (nLine >> nBit) & 1 ? cOne : cZero;
        strData += '\n';
    }
    strData.resize(nBytes);
    return strData;
}

int OwnerOf(char c)
{
    if (c >= 'A' && c <= 'P')
        return c - 'A';
    if (c >= 'a' && c <= 'p')
        return c - 'a';
    return -1;
}

// Checks that the pane's text is the clients' streams interleaved, each in
// order and whole. Letters tell their client; a line end tells none, so each
// line end a stream has must be matched with one in the text that lies
// between that client's bytes around it. When pMessageEnds is given, every
// run of one client's letters must also begin and end on one of its message
// ends (the line end that closes a message may follow the run): no message
// was split by another client's text.
void ExpectTextFormsStreams(const std::string& strText, const std::vector<std::string>& streams,
                            const std::vector<std::set<size_t>>* pMessageEnds = nullptr)
{
    const long long nNone = -1;
    std::vector<size_t> positions(streams.size(), 0);
    std::vector<long long> lastSeen(streams.size(), nNone);
    // Each line end a stream needs, as the span of the text it must lie in.
    std::vector<std::pair<long long, long long>> needs;
    std::set<long long> lineEnds;
    size_t nRunOwner = streams.size();
    size_t nRunStart = 0;
    auto runIsWhole = [&]() {
        if (nRunOwner == streams.size() || !pMessageEnds)
            return true;
        const std::set<size_t>& ends = (*pMessageEnds)[nRunOwner];
        const size_t nEnd = positions[nRunOwner];
        const std::string& strStream = streams[nRunOwner];
        const bool bEnd = ends.count(nEnd) || (nEnd < strStream.size() && strStream[nEnd] == '\n' && ends.count(nEnd + 1));
        if ((nRunStart == 0 || ends.count(nRunStart)) && bEnd)
            return true;
        ADD_FAILURE() << "client " << nRunOwner << ": a read split between " << nRunStart << " and " << nEnd;
        return false;
    };
    // Skips the line ends the client's stream has before its next letter.
    auto skipLineEnds = [&](size_t nOwner, long long nUntil) {
        while (positions[nOwner] < streams[nOwner].size() && streams[nOwner][positions[nOwner]] == '\n') {
            needs.emplace_back(lastSeen[nOwner], nUntil);
            ++positions[nOwner];
        }
    };
    for (size_t i = 0; i < strText.size(); ++i) {
        const char c = strText[i];
        if (c == '\n') {
            lineEnds.insert(static_cast<long long>(i));
            continue;
        }
        const int nByteOwner = OwnerOf(c);
        if (nByteOwner < 0 || static_cast<size_t>(nByteOwner) >= streams.size()) {
            ADD_FAILURE() << "a byte of no client at " << i;
            return;
        }
        const size_t nOwner = static_cast<size_t>(nByteOwner);
        const bool bNewRun = nOwner != nRunOwner;
        if (bNewRun && !runIsWhole())
            return;
        skipLineEnds(nOwner, static_cast<long long>(i));
        if (bNewRun) {
            nRunOwner = nOwner;
            nRunStart = positions[nOwner];
        }
        const std::string& strStream = streams[nOwner];
        if (positions[nOwner] >= strStream.size() || strStream[positions[nOwner]] != c) {
            ADD_FAILURE() << "client " << nOwner << " out of order at byte " << positions[nOwner];
            return;
        }
        ++positions[nOwner];
        lastSeen[nOwner] = static_cast<long long>(i);
    }
    if (!runIsWhole())
        return;
    for (size_t i = 0; i < streams.size(); ++i) {
        skipLineEnds(i, static_cast<long long>(strText.size()));
        EXPECT_EQ(positions[i], streams[i].size()) << "client " << i << " incomplete";
    }
    // Matched by the end of their span, each to the earliest line end that
    // fits: if any matching exists, this one finds it.
    std::sort(needs.begin(), needs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& need : needs) {
        const auto it = lineEnds.upper_bound(need.first);
        ASSERT_TRUE(it != lineEnds.end() && *it < need.second) << "a line end missing after byte " << need.first;
        lineEnds.erase(it);
    }
    EXPECT_TRUE(lineEnds.empty()) << lineEnds.size() << " line ends of no client";
}

// Waits, without handling events, until the server has read everything the
// client wrote.
bool WaitAllRead(const CTestClient& client, int nTimeoutMs = 10000)
{
    const auto tEnd = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!client.IsAllRead()) {
        if (Clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST_F(PipeServerTest, ALineFromAScriptFollowsTheChildOutputAndTheNextClientGetsInAtOnce)
{
    m_pane.AppendText("child output\r\n");
    StartServer();
    SendAsClient("from a script\r\n");
    ASSERT_TRUE(PumpUntil([&] { return PaneText(m_pane) == "child output\nfrom a script\n"; }, 10000))
        << PaneText(m_pane);
    SendAsClient("right after\n");
    ASSERT_TRUE(PumpUntil(
        [&] { return PaneText(m_pane) == "child output\nfrom a script\nright after\n"; }, 10000))
        << PaneText(m_pane);
}

TEST_F(PipeServerTest, TwoClientsAtOnceAreBothServedAndNoChunkIsSplit)
{
    StartServer();
    CTestClient first(m_strPath);
    CTestClient second(m_strPath);
    ASSERT_TRUE(first.IsConnected());
    ASSERT_TRUE(second.IsConnected());
    const std::vector<std::string> streams = {ClientStream(0, 4000), ClientStream(1, 4000)};
    std::thread writer([&] { first.Write(streams[0]); });
    second.Write(streams[1]);
    writer.join();
    ASSERT_TRUE(WaitForLength(m_pane, 8000));
    ExpectTextFormsStreams(PaneText(m_pane), streams);
}

// The worker reads on while the window is busy, and the window then takes
// everything in one append instead of one append per read.
TEST_F(PipeServerTest, TextSentWhileTheWindowIsBusyIsTakenInOneAppend)
{
    StartServer();
    CAppendRecorder recorder(&m_pane);
    std::string strData;
    for (int i = 0; i < 100000; ++i)
        strData += static_cast<char>(i % 80 == 79 ? '\n' : '0' + i % 10);
    CTestClient client(m_strPath);
    ASSERT_TRUE(client.Write(strData));
    ASSERT_TRUE(WaitAllRead(client)) << "the server stopped reading while no events were handled";
    ASSERT_TRUE(WaitForLength(m_pane, static_cast<int>(strData.size())));
    EXPECT_EQ(PaneText(m_pane), strData);
    // The last read may just miss the first append.
    EXPECT_LE(recorder.Slices().size(), 2u);
}

TEST_F(PipeServerTest, AClientThatWritesNothingAddsNothing)
{
    StartServer();
    CAppendRecorder recorder(&m_pane);
    {
        CTestClient silent(m_strPath);
        ASSERT_TRUE(silent.IsConnected());
    }
    SendAsClient("marker");
    ASSERT_TRUE(WaitForLength(m_pane, 6));
    ASSERT_TRUE(m_pane.WaitForIndex());
    EXPECT_EQ(PaneText(m_pane), "marker");
    EXPECT_EQ(recorder.Slices(), std::vector<std::string>{"marker"});
}

TEST_F(PipeServerTest, CharactersCutBetweenReadsShowWholeAndANulEndsItsChunk)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> parts; // each read by the server before the next is written
        QString strExpected;
    } cases[] = {
        {"euro sign cut after two bytes", {"price \xE2\x82", "\xAC" "5\n"}, QString::fromUtf8("price \xE2\x82\xAC" "5\n")},
        {"four-byte character cut twice", {"\xF0\x9F", "\x98", "\x80 ok\n"}, QString::fromUtf8("\xF0\x9F\x98\x80 ok\n")},
        {"text after a NUL in the same read is dropped",
         {std::string("abc\0def", 7), "ghi\n"}, QStringLiteral("abcghi\n")},
        {"a client ending inside a character", {"end \xE2\x82"}, QStringLiteral("end \uFFFD")},
        {"bytes that are not UTF-8", {"caf\xE9 ", "ok\n"}, QStringLiteral("caf\uFFFD ok\n")},
    };
    StartServer();
    for (const Case& c : cases) {
        m_pane.clear();
        {
            CTestClient client(m_strPath);
            ASSERT_TRUE(client.IsConnected());
            for (const std::string& strPart : c.parts) {
                ASSERT_TRUE(client.Write(strPart));
                // The reader blocks in delivery until this thread pumps events.
                ASSERT_TRUE(PumpUntil([&] { return client.IsAllRead(); })) << c.pszName;
            }
        }
        ASSERT_TRUE(PumpUntil([&] { return m_pane.toPlainText() == c.strExpected; }, 10000))
            << c.pszName << ": " << PaneText(m_pane);
    }
}

TEST_F(PipeServerTest, SixteenClientsSendingAMegabyteEachArriveWholeAndInOrder)
{
    constexpr int kClients = 16;
    constexpr size_t kBytes = 1 << 20;
    StartServer();
    std::vector<std::string> streams;
    for (int i = 0; i < kClients; ++i)
        streams.push_back(ClientStream(i, kBytes));

    std::vector<std::thread> clients = StartClients(streams, [](CTestClient& client, const std::string& strData, size_t i) {
        // Uneven write sizes, as real writers make.
        size_t nDone = 0;
        size_t nStep = 1000 + i * 777;
        while (client.IsConnected() && nDone < strData.size()) {
            const size_t nNow = std::min(nStep, strData.size() - nDone);
            if (!client.Write(strData.substr(nDone, nNow)))
                break;
            nDone += nNow;
            nStep = nStep * 3 % 65521 + 1;
        }
        return nDone;
    });
    ASSERT_NO_FATAL_FAILURE(JoinClientsWhenArrived(clients, static_cast<int>(kClients * kBytes), 240000));
    ExpectTextFormsStreams(PaneText(m_pane), streams);
}

// Each client writes messages of up to 8,000 bytes, each once the server has
// read the one before, so that every message is one read: each must show in
// one piece, however the eight clients' reads meet in the batch.
TEST_F(PipeServerTest, EightClientsAtOnceEachReadArrivesWholeAndInOrder)
{
    constexpr int kClients = 8;
    constexpr size_t kBytes = 256 * 1024;
    constexpr size_t kLine = 21;
    StartServer();
    std::vector<std::string> streams;
    std::vector<std::set<size_t>> messageEnds(kClients);
    for (int i = 0; i < kClients; ++i) {
        streams.push_back(ClientStream(i, kBytes / kLine * kLine));
        std::set<size_t>& ends = messageEnds[static_cast<size_t>(i)];
        for (size_t nEnd = 0, m = 0; nEnd < streams.back().size(); ++m) {
            nEnd = std::min(streams.back().size(), nEnd + kLine * ((static_cast<size_t>(i) * 7 + m * 13) % 380 + 1));
            ends.insert(nEnd);
        }
    }
    std::vector<std::thread> clients
        = StartClients(streams, [&](CTestClient& client, const std::string& strData, size_t i) {
              size_t nDone = 0;
              for (size_t nEnd : messageEnds[i]) {
                  if (!client.IsConnected() || !client.Write(strData.substr(nDone, nEnd - nDone)) || !WaitAllRead(client))
                      break;
                  nDone = nEnd;
              }
              return nDone;
          });
    ASSERT_NO_FATAL_FAILURE(JoinClientsWhenArrived(clients, static_cast<int>(streams[0].size() * kClients), 120000));
    ExpectTextFormsStreams(PaneText(m_pane), streams, &messageEnds);
}

TEST_F(PipeServerTest, AClientStillConnectedAtTheEndIsCutOffWithoutWaiting)
{
    StartServer();
    CTestClient lingering(m_strPath);
    ASSERT_TRUE(lingering.IsConnected());
    ASSERT_TRUE(lingering.Write("partial\n"));
    ASSERT_TRUE(PumpUntil([&] { return PaneText(m_pane) == "partial\n"; }, 10000));

    EXPECT_LT(DestroyServer().count(), 1000);
    EXPECT_FALSE(Exists(m_strPath));
    pollfd pfd{lingering.Handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    char c;
    EXPECT_EQ(::recv(lingering.Handle(), &c, 1, 0), 0) << "the client was not cut off";

    lingering.Write("too late\n");
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(PaneText(m_pane), "partial\n");
}

TEST_F(PipeServerTest, BetweenBuildsNoClientCanConnect)
{
    {
        CTestClient before(m_strPath);
        EXPECT_FALSE(before.IsConnected());
    }
    for (int nBuild = 0; nBuild < 2; ++nBuild) {
        StartServer();
        const std::string strLine = "build " + std::to_string(nBuild) + "\n";
        SendAsClient(strLine);
        ASSERT_TRUE(PumpUntil([&] { return PaneText(m_pane) == strLine; }, 10000));
        DestroyServer();
        EXPECT_FALSE(Exists(m_strPath));
        CTestClient between(m_strPath);
        EXPECT_FALSE(between.IsConnected());
        m_pane.clear();
    }
}

TEST_F(PipeServerTest, DestroyedWhileAWorkerDeliversItReturnsAtOnceAndNothingMoreArrives)
{
    StartServer();
    const std::string strData = ClientStream(0, 1 << 20);
    std::atomic<bool> bCutOff{false};
    std::thread writer([&] {
        CTestClient client(m_strPath);
        // Writes on until the server cuts the client off.
        while (client.Write(strData)) {
        }
        bCutOff = true;
    });
    // Let deliveries start, then stop handling events: the worker goes on
    // delivering (into the pane's log, which takes text on any thread).
    ASSERT_TRUE(WaitForLength(m_pane, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(bCutOff.load());

    EXPECT_LT(DestroyServer().count(), 1000);
    const int nLength = m_pane.GetTextLength();
    writer.join();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(m_pane.GetTextLength(), nLength);
    EXPECT_FALSE(Exists(m_strPath));
}

TEST_F(PipeServerTest, ALiveServerOfAnotherBuildIsLeftAlone)
{
    CLocalListener other;
    ASSERT_TRUE(other.Open(m_strPath));
    struct stat before;
    ASSERT_EQ(::lstat(m_strPath.c_str(), &before), 0);

    m_pServer = std::make_unique<CPipeServer>(&m_pane);
    EXPECT_FALSE(m_pServer->StartListener());
    DestroyServer();

    struct stat after;
    ASSERT_EQ(::lstat(m_strPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(m_pane.toPlainText().isEmpty());
}

TEST_F(PipeServerTest, AClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const passwd* pNobody = ::getpwnam("nobody");
    ASSERT_NE(pNobody, nullptr);
    StartServer();
    // Open the way for the other user, so only the server's own check of the
    // peer stands between it and the pane.
    ASSERT_EQ(::chmod(m_tmp.path().toUtf8().constData(), 0755), 0);
    ASSERT_EQ(::chmod(m_strPath.c_str(), 0777), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(pNobody->pw_gid) != 0 || ::setuid(pNobody->pw_uid) != 0)
            ::_exit(10);
        const LOCALSOCKET hSocket = LocalConnect(m_strPath);
        if (hSocket == INVALID_LOCALSOCKET)
            ::_exit(11);
        // Fails if the server has hung up already.
        const char szText[] = "intruder\n";
        (void)::send(hSocket, szText, sizeof(szText) - 1, MSG_NOSIGNAL);
        char c;
        // The server must hang up.
        ::_exit(::recv(hSocket, &c, 1, 0) <= 0 ? 0 : 12);
    }
    int nStatus = 0;
    ASSERT_TRUE(PumpUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) == pid; }, 10000));
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "10 no user switch, 11 no connection, 12 not hung up";

    SendAsClient("mine\n");
    ASSERT_TRUE(PumpUntil([&] { return PaneText(m_pane) == "mine\n"; }, 10000)) << PaneText(m_pane);
}

// The end of a build takes in what clients have already sent, from clients
// that have closed as well as from one still connected, several chunks long,
// without running the event loop and without waiting for anyone to close.
TEST_F(PipeServerTest, FlushTakesInEverythingAlreadySentWithoutHandlingOtherEvents)
{
    StartServer();
    const std::string strLong = ClientStream(0, 3000);
    const std::string strLine = "from a closed client\n";
    SendAsClient(strLong);
    SendAsClient(strLine);
    CTestClient open(m_strPath);
    ASSERT_TRUE(open.IsConnected());
    ASSERT_TRUE(open.Write("still connected\n"));
    bool bOtherEvent = false;
    QTimer::singleShot(0, [&] { bOtherEvent = true; });

    m_pServer->Flush();

    EXPECT_FALSE(bOtherEvent);
    const std::string strText = PaneText(m_pane);
    // Chunks of different clients may follow one another in any order.
    std::string strRest = strText;
    for (const std::string& strShort : {strLine, std::string("still connected\n")}) {
        const size_t nAt = strRest.find(strShort);
        ASSERT_NE(nAt, std::string::npos) << strShort;
        strRest.erase(nAt, strShort.size());
    }
    EXPECT_TRUE(strRest == strLong) << strRest.size();
    // The connected client was not cut off by it.
    EXPECT_TRUE(open.Write("more\n"));
    ASSERT_TRUE(PumpUntil([&] { return PaneText(m_pane).size() == strText.size() + 5; }, 10000));
}
