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

#include <chrono>
#include <memory>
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

    QTemporaryDir m_tmp;
    CScopedEnv m_env;
    const std::string m_strPath;
    CMsgOutPut m_pane;
    std::unique_ptr<CPipeServer> m_pServer;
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

// Checks that every appended slice is the continuation of exactly one
// client's stream, and that every stream arrived whole. A slice made only of
// a line end tells no owner; it is held until a client's stream is found to
// need it.
void ExpectSlicesFormStreams(const std::vector<std::string>& slices, const std::vector<std::string>& streams)
{
    std::vector<size_t> positions(streams.size(), 0);
    int nLooseLineEnds = 0;
    for (const std::string& strSlice : slices) {
        ASSERT_LE(strSlice.size(), 511u);
        int nOwner = -1;
        for (char c : strSlice) {
            const int nByteOwner = OwnerOf(c);
            if (nByteOwner < 0)
                continue;
            if (nOwner < 0)
                nOwner = nByteOwner;
            ASSERT_EQ(nByteOwner, nOwner) << "one chunk holds text of two clients: " << strSlice;
        }
        if (nOwner < 0) {
            ASSERT_EQ(strSlice, "\n");
            ++nLooseLineEnds;
            continue;
        }
        ASSERT_LT(static_cast<size_t>(nOwner), streams.size());
        size_t& nPos = positions[static_cast<size_t>(nOwner)];
        const std::string& strStream = streams[static_cast<size_t>(nOwner)];
        if (strStream.compare(nPos, strSlice.size(), strSlice) != 0 && nLooseLineEnds > 0
            && strStream[nPos] == '\n') {
            ++nPos;
            --nLooseLineEnds;
        }
        ASSERT_EQ(strStream.compare(nPos, strSlice.size(), strSlice), 0)
            << "client " << nOwner << " out of order at byte " << nPos;
        nPos += strSlice.size();
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        size_t nPos = positions[i];
        while (nLooseLineEnds > 0 && nPos < streams[i].size() && streams[i][nPos] == '\n') {
            ++nPos;
            --nLooseLineEnds;
        }
        EXPECT_EQ(nPos, streams[i].size()) << "client " << i << " incomplete";
    }
    EXPECT_EQ(nLooseLineEnds, 0);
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
    CAppendRecorder recorder(&m_pane);
    CTestClient first(m_strPath);
    CTestClient second(m_strPath);
    ASSERT_TRUE(first.IsConnected());
    ASSERT_TRUE(second.IsConnected());
    const std::vector<std::string> streams = {ClientStream(0, 4000), ClientStream(1, 4000)};
    std::thread writer([&] { first.Write(streams[0]); });
    second.Write(streams[1]);
    writer.join();
    ASSERT_TRUE(WaitForLength(m_pane, 8000));
    ExpectSlicesFormStreams(recorder.Slices(), streams);
}

TEST_F(PipeServerTest, AThousandByteWriteArrivesAsChunksOfAtMost511WithNothingBetween)
{
    StartServer();
    CAppendRecorder recorder(&m_pane);
    std::string strData;
    for (int i = 0; i < 1000; ++i)
        strData += static_cast<char>('0' + i % 10);
    SendAsClient(strData);
    ASSERT_TRUE(WaitForLength(m_pane, 1000));
    EXPECT_EQ(PaneText(m_pane), strData);
    const std::vector<std::string> slices = recorder.Slices();
    EXPECT_GE(slices.size(), 2u);
    std::string strJoined;
    for (const std::string& strSlice : slices) {
        EXPECT_LE(strSlice.size(), 511u);
        strJoined += strSlice;
    }
    EXPECT_EQ(strJoined, strData);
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
        {"a client ending inside a character", {"end \xE2\x82"}, QString::fromUtf8("end \xE2\x82")},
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
    CAppendRecorder recorder(&m_pane);
    std::vector<std::string> streams;
    for (int i = 0; i < kClients; ++i)
        streams.push_back(ClientStream(i, kBytes));

    std::vector<std::thread> clients;
    std::atomic<int> nFailed{0};
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            CTestClient client(m_strPath);
            // Uneven write sizes, as real writers make.
            const std::string& strData = streams[static_cast<size_t>(i)];
            size_t nDone = 0;
            size_t nStep = 1000 + static_cast<size_t>(i) * 777;
            while (client.IsConnected() && nDone < strData.size()) {
                const size_t nNow = std::min(nStep, strData.size() - nDone);
                if (!client.Write(strData.substr(nDone, nNow)))
                    break;
                nDone += nNow;
                nStep = nStep * 3 % 65521 + 1;
            }
            if (nDone != strData.size())
                ++nFailed;
        });
    }
    const bool bArrived = WaitForLength(m_pane, static_cast<int>(kClients * kBytes), 240000);
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(nFailed.load(), 0);
    ASSERT_TRUE(bArrived) << m_pane.GetTextLength();
    EXPECT_EQ(m_pane.GetTextLength(), static_cast<int>(kClients * kBytes));
    ExpectSlicesFormStreams(recorder.Slices(), streams);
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
    std::thread writer([&] {
        CTestClient client(m_strPath);
        client.Write(strData); // fails once the server cuts the client off
    });
    // Let deliveries start, then stop handling events: the worker now waits
    // for this thread with its next chunk.
    ASSERT_TRUE(WaitForLength(m_pane, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int nLength = m_pane.GetTextLength();
    ASSERT_LT(nLength, static_cast<int>(strData.size()));

    EXPECT_LT(DestroyServer().count(), 1000);
    writer.join();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(m_pane.GetTextLength(), nLength);
    EXPECT_FALSE(Exists(m_strPath));
}

TEST_F(PipeServerTest, TextHandedOverOnTheUserInterfaceThreadIsAppendedAtOnce)
{
    StartServer();
    const char szText[] = "from this thread\n";
    m_pServer->OnText(szText, sizeof(szText) - 1);
    EXPECT_EQ(PaneText(m_pane), szText);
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
