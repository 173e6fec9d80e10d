/*
 * Runs CLocalListener and the Local socket functions against real sockets in temporary
 * directories. The tests cover the permissions Open creates, the directories and existing files it
 * refuses, who may remove the socket's name, and how a shutdown ends a blocked accept or read.
 * File checks go through lstat, and data checks mostly through SendOver, which pairs a client with
 * a reader thread on the listener.
 */
#include "platform/local_socket.h"

#include "../exec/PipeTestSupport.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link reports its own type and not its target's. A path that can't be
// examined gives 0, which matches no file type.
mode_t ModeOf(const std::string& strPath)
{
    struct stat st;
    return ::lstat(strPath.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return ::lstat(strPath.c_str(), &st) == 0;
}

// Tells whether a path still names the same file: a socket that was removed and bound again can
// pass an existence check but is a different file.
ino_t InodeOf(const std::string& strPath)
{
    struct stat st;
    return ::lstat(strPath.c_str(), &st) == 0 ? st.st_ino : 0;
}


// Accepts one connection on another thread and returns what it sent.
std::string AcceptAndReadAll(CLocalListener& listener)
{
    std::string strReceived;
    const LOCALSOCKET hPeer = listener.Accept();
    // The marker keeps a failed accept apart from a peer that connected and sent nothing, which
    // gives an empty string.
    if (hPeer == INVALID_LOCALSOCKET)
        return "<no peer>";
    char buffer[256];
    int nRead;
    while ((nRead = LocalRead(hPeer, buffer, sizeof(buffer))) > 0)
        strReceived.append(buffer, static_cast<size_t>(nRead));
    LocalClose(hPeer);
    return strReceived;
}

// Sends the data through a new client and returns what the listener's side read. The inner block
// ends the client before the join, because the reader returns only once its read loop meets the
// end of the stream.
std::string SendOver(const std::string& strPath, CLocalListener& listener, const std::string& strData)
{
    std::string strReceived;
    std::thread reader([&] { strReceived = AcceptAndReadAll(listener); });
    {
        CTestClient client(strPath);
        EXPECT_TRUE(client.IsConnected()) << LocalErrorText(client.Error());
        client.Write(strData);
    }
    reader.join();
    return strReceived;
}

} // namespace

TEST(LocalListener, MakesAPrivateDirectoryAndAnOwnerOnlySocket)
{
    QTemporaryDir tmp;
    // Only the temporary directory exists so far; forgekit-test has to be created by Open. The
    // mask 07777 below also covers the set-id and sticky bits, so the modes must match exactly.
    const std::string strDir = tmp.path().toStdString() + "/forgekit-test";
    const std::string strPath = strDir + "/Forgekit";
    CLocalListener listener;
    ASSERT_TRUE(listener.Open(strPath));
    EXPECT_TRUE(S_ISDIR(ModeOf(strDir)));
    EXPECT_EQ(ModeOf(strDir) & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(ModeOf(strPath)));
    EXPECT_EQ(ModeOf(strPath) & 07777, 0600u);
    EXPECT_EQ(SendOver(strPath, listener, "hello\n"), "hello\n");

    listener.Close();
    EXPECT_FALSE(Exists(strPath));
}

TEST(LocalListener, RefusesADirectoryOthersCouldTamperWith)
{
    QTemporaryDir tmp;
    const std::string strRoot = tmp.path().toStdString();
    const std::string strPrivate = strRoot + "/private";
    ASSERT_EQ(::mkdir(strPrivate.c_str(), 0700), 0);

    struct Case {
        const char* pszName;
        // Puts the unsuitable directory at strDir. The private directory is used by the link case
        // alone: its mode is 0700, so the link is the only thing left to object to.
        void (*prepare)(const std::string& strDir, const std::string& strPrivate);
        bool bNeedsRoot;
    } cases[] = {
        {"a symbolic link to a private directory",
         [](const std::string& d, const std::string& p) { ASSERT_EQ(::symlink(p.c_str(), d.c_str()), 0); }, false},
        {"open to others",
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             // The mode given to mkdir is cut down by the umask, so chmod sets the exact bits the
             // case is about.
             ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
         },
         false},
        {"open to the group",
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(d.c_str(), 0770), 0);
         },
         false},
        {"a plain file",
         [](const std::string& d, const std::string&) { ASSERT_TRUE(WriteTextFile(d, "x")); }, false},
        {"another user's",
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             const passwd* pNobody = ::getpwnam("nobody");
             ASSERT_NE(pNobody, nullptr);
             ASSERT_EQ(::chown(d.c_str(), pNobody->pw_uid, pNobody->pw_gid), 0);
         },
         true},
    };
    int nCase = 0;
    for (const Case& c : cases) {
        if (c.bNeedsRoot && ::geteuid() != 0)
            continue; // only root can give a directory to another user
        const std::string strDir = strRoot + "/case" + std::to_string(nCase++);
        c.prepare(strDir, strPrivate);
        CLocalListener listener;
        EXPECT_FALSE(listener.Open(strDir + "/Forgekit")) << c.pszName;
        EXPECT_FALSE(Exists(strDir + "/Forgekit")) << c.pszName;
        // A listener that followed the link would have left its socket here, in the link's target.
        EXPECT_FALSE(Exists(strPrivate + "/Forgekit")) << c.pszName;
    }
}

TEST(LocalListener, ReplacesAStaleSocketButLeavesALiveOneAndOtherFilesAlone)
{
    QTemporaryDir tmp;
    const std::string strPath = tmp.path().toStdString() + "/Forgekit";

    ASSERT_TRUE(MakeStaleSocket(strPath));
    ASSERT_TRUE(Exists(strPath));
    CLocalListener first;
    ASSERT_TRUE(first.Open(strPath));
    // Remembered so that the later checks prove the live socket stayed in place, and was not
    // removed and made anew.
    const ino_t nFirstInode = InodeOf(strPath);

    CLocalListener second;
    EXPECT_FALSE(second.Open(strPath));
    EXPECT_EQ(InodeOf(strPath), nFirstInode);
    // The second one's look for a live server was a connection that sent nothing.
    EXPECT_EQ(AcceptAndReadAll(first), "");
    // Works only because the empty connection was accepted just before. Connections are taken in
    // order, so it would otherwise be read here in place of the new client's.
    EXPECT_EQ(SendOver(strPath, first, "still mine"), "still mine");
    // The refused one must not take the live server's name with it.
    second.Close();
    EXPECT_EQ(InodeOf(strPath), nFirstInode);
    first.Close();

    ASSERT_TRUE(WriteTextFile(strPath, "not a socket"));
    CLocalListener third;
    EXPECT_FALSE(third.Open(strPath));
    EXPECT_EQ(ReadTextFile(strPath), "not a socket");
}

// Covers two ways a listener ends: Shutdown from another thread while Accept waits, and Close
// after the path has come to name another server's socket.
TEST(LocalListener, ShutdownWakesAWaitingAcceptAndRemovesOnlyItsOwnName)
{
    QTemporaryDir tmp;
    const std::string strPath = tmp.path().toStdString() + "/Forgekit";
    CLocalListener listener;
    ASSERT_TRUE(listener.Open(strPath));

    LOCALSOCKET hAccepted = 0;
    std::thread waiter([&] { hAccepted = listener.Accept(); });
    // Gives the thread time to block in Accept, so that Shutdown meets a waiting call. The result
    // is read only after the join, which also orders the two threads' access to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener.Shutdown();
    waiter.join();
    EXPECT_EQ(hAccepted, INVALID_LOCALSOCKET);
    EXPECT_FALSE(Exists(strPath));
    CTestClient late(strPath);
    EXPECT_FALSE(late.IsConnected());

    // A listener whose name was taken over by a newer server leaves it.
    CLocalListener old;
    ASSERT_TRUE(old.Open(strPath));
    // Unlinking frees the name while the old listener stays open, so the newer one can bind a
    // socket of its own at the same path. Closing the old one must then leave that path alone.
    ASSERT_EQ(::unlink(strPath.c_str()), 0);
    CLocalListener newer;
    ASSERT_TRUE(newer.Open(strPath));
    old.Close();
    EXPECT_TRUE(Exists(strPath));
    EXPECT_EQ(SendOver(strPath, newer, "newer"), "newer");
}

TEST(LocalSocket, ShutdownFromAnotherThreadEndsABlockedRead)
{
    QTemporaryDir tmp;
    const std::string strPath = tmp.path().toStdString() + "/Forgekit";
    CLocalListener listener;
    ASSERT_TRUE(listener.Open(strPath));
    // Connecting before Accept works on one thread, because the system queues the connection until
    // it is accepted.
    CTestClient client(strPath);
    ASSERT_TRUE(client.IsConnected());
    const LOCALSOCKET hPeer = listener.Accept();
    ASSERT_NE(hPeer, INVALID_LOCALSOCKET);

    // Neither a byte count, an end of stream (0) nor the usual error value (-1), so a read that
    // never stored its result would be noticed.
    int nRead = -2;
    std::thread reader([&] {
        char buffer[16];
        nRead = LocalRead(hPeer, buffer, sizeof(buffer));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Shuts the connection down but keeps the handle open while the reader still uses it;
    // LocalClose comes only after the join. The blocked read then returns 0, as at a normal end of
    // stream.
    LocalShutdown(hPeer);
    reader.join();
    EXPECT_EQ(nRead, 0);
    // The client learns that it was cut off.
    char c;
    EXPECT_EQ(::recv(client.Handle(), &c, 1, 0), 0);
    EXPECT_FALSE(client.Write("more"));
    LocalClose(hPeer);
}
