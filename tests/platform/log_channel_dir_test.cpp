// Where the log channels live: the usual directory, a fresh private one when
// the usual one is taken, repaired when it is ours but open, and channels of
// crashed runs cleared away. Real directories, links, files and sockets in a
// temporary directory.
#include "platform/log_channel_dir.h"

#include "platform/local_socket.h"
#include "../exec/PipeTestSupport.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two users sharing /tmp get different directories, since the name carries the effective user id:
// user 1000 gets /tmp/forgekit-1000. It is the expected answer wherever the environment offers no
// usable root.
const std::string kTmpDirectory = "/tmp/forgekit-" + std::to_string(::geteuid());

// Uses lstat, so a symbolic link is reported as itself and not as what it points to. On failure
// the mode becomes 0, which no real entry can have because its type bits are never all zero;
// Exists depends on that.
struct stat StatOf(const std::string& strPath)
{
    struct stat st {};
    if (::lstat(strPath.c_str(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// A dangling link counts as existing, because StatOf does not follow it.
bool Exists(const std::string& strPath)
{
    return StatOf(strPath).st_mode != 0;
}



// A channel can be made in the directory and a client reaches it.
void ExpectChannelWorksIn(const std::string& strDir, const char* pszCase)
{
    // The listener lives only as long as this helper. CheckPrepared afterwards expects the fresh
    // directory to be removable, so the socket has to be gone from it when the helper returns.
    CLocalListener listener;
    const std::string strPath = LogChannelPath(strDir);
    ASSERT_TRUE(listener.Open(strPath)) << pszCase << ": " << listener.GetError();
    CTestClient client(strPath);
    EXPECT_TRUE(client.IsConnected()) << pszCase;
}

} // namespace

TEST(LogChannelDirectory, TheSessionsPrivateRuntimeDirectoryElseOneUnderTmp)
{
    QTemporaryDir tmp;
    const std::string strPrivate = tmp.path().toStdString() + "/private";
    const std::string strOpen = tmp.path().toStdString() + "/open";
    ASSERT_EQ(::mkdir(strPrivate.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(strOpen.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so chmod sets the exact 0755 that the last
    // check of this test compares with.
    ASSERT_EQ(::chmod(strOpen.c_str(), 0755), 0);
    // The link leads to the directory that is accepted under its own name, so being a link is the
    // only thing that can disqualify it.
    const std::string strLink = tmp.path().toStdString() + "/link";
    ASSERT_EQ(::symlink(strPrivate.c_str(), strLink.c_str()), 0);
    const std::string strMissing = tmp.path().toStdString() + "/missing";

    // Two slashes, so that removing just one would not give the expected path.
    const std::string strSlashes = strPrivate + "//";

    struct CASE
    {
        // A null pszRuntimeDir leaves the variable unset, while an empty string sets it to
        // nothing; both end at the directory under /tmp.
        const char* pszName;
        const char* pszRuntimeDir;
        std::string strExpected;
    } cases[] = {
        { "private", strPrivate.c_str(), strPrivate },
        { "private, trailing slashes", strSlashes.c_str(), strPrivate },
        { "unset", nullptr, kTmpDirectory },
        { "empty", "", kTmpDirectory },
        { "relative", "relative/dir", kTmpDirectory },
        { "the root", "/", kTmpDirectory },
        { "open to others", strOpen.c_str(), kTmpDirectory },
        { "a symbolic link", strLink.c_str(), kTmpDirectory },
        { "missing", strMissing.c_str(), kTmpDirectory },
    };
    for (const CASE& c : cases) {
        CScopedEnv env("XDG_RUNTIME_DIR", c.pszRuntimeDir);
        // A TMPDIR inherited from whoever runs the tests would move the fallback away from /tmp,
        // so it is taken out for the comparison.
        CScopedEnv tmpdir("TMPDIR", nullptr);
        EXPECT_EQ(DefaultLogChannelDirectory(), c.strExpected) << c.pszName;
    }
    // Without a runtime directory the temporary root decides.
    struct ROOTCASE
    {
        // An absolute root is used with its trailing slashes dropped, so /var/tmp// gives the same
        // result as /var/tmp. An empty or relative value and the bare root directory fall back to
        // /tmp.
        const char* pszTmpDir;
        std::string strExpected;
    } roots[] = {
        { "/var/tmp", "/var/tmp/forgekit-" + std::to_string(::geteuid()) },
        { "/var/tmp//", "/var/tmp/forgekit-" + std::to_string(::geteuid()) },
        { "", kTmpDirectory },
        { "relative", kTmpDirectory },
        { "/", kTmpDirectory },
    };
    for (const ROOTCASE& c : roots) {
        CScopedEnv env("XDG_RUNTIME_DIR", nullptr);
        CScopedEnv tmpdir("TMPDIR", c.pszTmpDir);
        EXPECT_EQ(DefaultLogChannelDirectory(), c.strExpected) << c.pszTmpDir;
    }
    // Looking changes nothing.
    EXPECT_FALSE(Exists(strMissing));
    // Finding the directory must not tighten it to 0700; that repair belongs to
    // PrepareLogChannelDirectory. The mask 07777 takes in the setuid, setgid and sticky bits as
    // well.
    EXPECT_EQ(StatOf(strOpen).st_mode & 07777, 0755u);
}

TEST(LogChannelDirectory, EveryProgramHasAChannelNamedAfterItsId)
{
    // With no id given, the path is that of the calling process.
    EXPECT_EQ(LogChannelPath("/run/user/7"), "/run/user/7/Forgekit-" + std::to_string(::getpid()));
    EXPECT_EQ(LogChannelPath("/run/user/7", 4242), "/run/user/7/Forgekit-4242");

    // Only the exact form that LogChannelPath writes is read back. Leading zeros, a second dash,
    // trailing letters, other capitals and a prefix all give 0, and so does 12345678901, which is
    // beyond the 2147483647 an int can hold and must not wrap into some other process id.
    struct CASE
    {
        const char* pszName;
        int nOwner;
    } cases[] = {
        { "Forgekit-4242", 4242 },
        { "Forgekit-1", 1 },
        { "Forgekit", 0 },
        { "Forgekit-", 0 },
        { "Forgekit-0", 0 },
        { "Forgekit-042", 0 },
        { "Forgekit-12a", 0 },
        { "Forgekit--12", 0 },
        { "forgekit-12", 0 },
        { "Forgekit-12345678901", 0 },
        { "xForgekit-12", 0 },
    };
    for (const CASE& c : cases)
        EXPECT_EQ(LogChannelOwner(c.pszName), c.nOwner) << c.pszName;
}

// One state in which the usual directory may be found, and what must come of it. pszWhy is empty
// where bFresh is false, because then no notice is expected.
struct PREPARECASE
{
    const char* pszName;
    // Receives the usual path, which does not exist yet, and its parent, where a case can put a
    // link's target. False means the set-up failed, which ends that case.
    std::function<bool(const std::string& strDir, const std::string& strRoot)> prepare;
    bool bFresh;        // a fresh directory is used instead
    const char* pszWhy; // in the notice
};

// The fixed directory under a temporary root: whatever is found there, a
// private directory of ours comes out and a channel works in it. What is not
// ours is left exactly as it was.
void CheckPrepared(const PREPARECASE& c)
{
    // Each case gets its own root, so nothing a previous case left can be mistaken for the usual
    // directory.
    QTemporaryDir tmp;
    const std::string strRoot = tmp.path().toStdString();
    const std::string strDir = strRoot + "/forgekit-" + std::to_string(::geteuid());
    ASSERT_TRUE(c.prepare(strDir, strRoot)) << c.pszName;
    // Taken before the call, so that the comparison further down can show the entry was not
    // touched. For the link case these are the values of the link, not of its target.
    const struct stat before = StatOf(strDir);

    const LOGCHANNELDIR result = PrepareLogChannelDirectory(strDir);
    EXPECT_EQ(result.strError, "") << c.pszName;
    // StatOf does not follow links, so the S_ISDIR check also shows that the result is not a link
    // to a directory.
    const struct stat used = StatOf(result.strDir);
    EXPECT_TRUE(S_ISDIR(used.st_mode)) << c.pszName;
    EXPECT_EQ(used.st_mode & 07777, 0700u) << c.pszName;
    EXPECT_EQ(used.st_uid, ::geteuid()) << c.pszName;
    ExpectChannelWorksIn(result.strDir, c.pszName);

    // Used in place: either it was missing and got created, or it was ours and at most its mode
    // changed. There is nothing to announce, and the removal checks below are for fresh
    // directories only.
    if (!c.bFresh) {
        EXPECT_EQ(result.strDir, strDir) << c.pszName;
        EXPECT_EQ(result.strNotice, "") << c.pszName;
        return;
    }
    // Beside the usual one, so under the same temporary root.
    EXPECT_EQ(result.strDir.rfind(strDir + "-", 0), 0u) << c.pszName << ": " << result.strDir;
    // The seven extra characters are the dash and a suffix of six, the length mkdtemp fills in.
    EXPECT_EQ(result.strDir.size(), strDir.size() + 7) << result.strDir;
    EXPECT_EQ(result.strNotice,
              "the log channel directory " + strDir + " " + c.pszWhy + "; using " + result.strDir + " instead")
        << c.pszName;
    // An unchanged mode shows that no repair was tried on it, an unchanged owner that it was not
    // taken over, and the inode number that it was not swapped for a new entry.
    const struct stat after = StatOf(strDir);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.pszName;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.pszName;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.pszName;

    // Once its channels are gone the fresh directory goes; the usual one is
    // never removed by it.
    RemoveLogChannelDirectory(result.strDir);
    EXPECT_FALSE(Exists(result.strDir)) << c.pszName;
    // When the test runs as root, a plain rmdir of another user's empty directory would succeed,
    // so in those cases the function itself has to decline.
    RemoveLogChannelDirectory(strDir);
    EXPECT_TRUE(Exists(strDir)) << c.pszName;
}

TEST(LogChannelDirectory, AUsualDirectoryThatCannotBeUsedGivesWayToAFreshOne)
{
    const PREPARECASE cases[] = {
        { "missing", [](const std::string&, const std::string&) { return true; }, false, "" },
        { "ours and private",
          [](const std::string& d, const std::string&) { return ::mkdir(d.c_str(), 0700) == 0; }, false, "" },
        { "ours with mode 0755",
          [](const std::string& d, const std::string&) {
              return ::mkdir(d.c_str(), 0700) == 0 && ::chmod(d.c_str(), 0755) == 0;
          },
          false, "" },
        { "ours with mode 0777",
          [](const std::string& d, const std::string&) {
              // Open to everybody, yet still owned by us, so it is closed to 0700 and kept instead
              // of being replaced.
              return ::mkdir(d.c_str(), 0700) == 0 && ::chmod(d.c_str(), 0777) == 0;
          },
          false, "" },
        { "a symbolic link to a private directory of ours",
          [](const std::string& d, const std::string& r) {
              // The target would be acceptable if it were used directly, so the refusal is due to
              // the link alone.
              return ::mkdir((r + "/target").c_str(), 0700) == 0 && ::symlink((r + "/target").c_str(), d.c_str()) == 0;
          },
          true, "is a symbolic link" },
        { "a file", [](const std::string& d, const std::string&) { return WriteTextFile(d, "not a directory\n"); },
          true, "is no directory" },
    };
    for (const PREPARECASE& c : cases)
        CheckPrepared(c);
}

TEST(LogChannelDirectory, AnotherUsersDirectoryGivesWayToAFreshOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a directory to another user without a second account";
    const PREPARECASE cases[] = {
        { "another user's, private",
          [](const std::string& d, const std::string&) {
              // chown takes a bare number, so no account with the id 12345 has to exist; the
              // notice prints the same number.
              return ::mkdir(d.c_str(), 0700) == 0 && ::chown(d.c_str(), 12345, 12345) == 0;
          },
          true, "belongs to user 12345" },
        { "another user's, open to all",
          [](const std::string& d, const std::string&) {
              // Root could close this directory with chmod, but ownership decides first: a fresh
              // one is used, and CheckPrepared verifies that the mode is still 0777.
              return ::mkdir(d.c_str(), 0700) == 0 && ::chmod(d.c_str(), 0777) == 0
                     && ::chown(d.c_str(), 12345, 12345) == 0;
          },
          true, "belongs to user 12345" },
    };
    for (const PREPARECASE& c : cases)
        CheckPrepared(c);
}

TEST(LogChannelDirectory, WhenNoDirectoryCanBeMadeTheErrorSaysWhy)
{
    QTemporaryDir tmp;
    // A regular file as the parent makes both attempts fail with ENOTDIR, even for root, whom
    // missing permissions would not stop.
    const std::string strFile = tmp.path().toStdString() + "/file";
    ASSERT_TRUE(WriteTextFile(strFile, "x"));
    const std::string strDir = strFile + "/forgekit-1";
    const LOGCHANNELDIR result = PrepareLogChannelDirectory(strDir);
    // An empty strDir goes together with a filled strError. There is no notice, as nothing is used
    // instead.
    EXPECT_EQ(result.strDir, "");
    EXPECT_EQ(result.strNotice, "");
    EXPECT_EQ(result.strError, "the log channel directory " + strDir
                                   + " cannot be created (Not a directory), and no private directory could be made "
                                     "beside it (Not a directory)");
}

TEST(LogChannelDirectory, AFreshDirectoryOnlyRemovesWhenEmpty)
{
    QTemporaryDir tmp;
    const std::string strDir = tmp.path().toStdString() + "/forgekit-1";
    // A file in the usual place forces the choice of a fresh directory.
    ASSERT_TRUE(WriteTextFile(strDir, "taken"));
    const LOGCHANNELDIR result = PrepareLogChannelDirectory(strDir);
    // Has to stop the test here: with an empty strDir the next step would write to /left in the
    // root of the file system.
    ASSERT_NE(result.strDir, "");
    ASSERT_TRUE(WriteTextFile(result.strDir + "/left", "x"));
    RemoveLogChannelDirectory(result.strDir);
    EXPECT_TRUE(Exists(result.strDir));
    ASSERT_EQ(::unlink((result.strDir + "/left").c_str()), 0);
    RemoveLogChannelDirectory(result.strDir);
    EXPECT_FALSE(Exists(result.strDir));
}

// The program's own directory, from the session's runtime directory.
TEST(LogChannelDirectory, TheProgramUsesThePrivateRuntimeDirectoryAsItIs)
{
    // QTemporaryDir makes its directory accessible to the owner only, which is why it passes as a
    // private runtime directory without a chmod.
    QTemporaryDir tmp;
    CScopedEnv env("XDG_RUNTIME_DIR", tmp.path().toUtf8().constData());
    const LOGCHANNELDIR result = OpenLogChannelDirectory();
    EXPECT_EQ(result.strDir, tmp.path().toStdString());
    EXPECT_EQ(result.strNotice, "");
    EXPECT_EQ(result.strError, "");
}

// Channels left by crashed runs go; a live server's channel, other files and
// other sockets stay.
TEST(LogChannelDirectory, ChannelsOfCrashedRunsAreRemovedAtStart)
{
    QTemporaryDir tmp;
    const std::string strDir = tmp.path().toStdString();
    CScopedEnv env("XDG_RUNTIME_DIR", strDir.c_str());
    const int nDead = EndedProcessId();
    const int nOtherDead = EndedProcessId();
    ASSERT_TRUE(MakeStaleSocket(LogChannelPath(strDir, nDead)));
    ASSERT_TRUE(MakeStaleSocket(LogChannelPath(strDir, nOtherDead)));
    CLocalListener live;
    // Process 1 is running on any Linux system, so this name has a living owner, although it is
    // the test that listens on it.
    ASSERT_TRUE(live.Open(LogChannelPath(strDir, 1)));
    // The name fits but the entry is a regular file, so it is neither listed nor removed. The
    // socket after it is the opposite case: right type, wrong name.
    ASSERT_TRUE(WriteTextFile(LogChannelPath(strDir, 77), "a file of that name\n"));
    ASSERT_TRUE(MakeStaleSocket(strDir + "/other.sock"));

    std::vector<int> vecOwners = ListLogChannels(strDir);
    // The order of the listing is not part of what is tested, so both sides are sorted.
    std::sort(vecOwners.begin(), vecOwners.end());
    // Channels of ended processes are listed too: the listing goes by name and type and leaves
    // liveness to RemoveStaleLogChannels.
    std::vector<int> vecExpected { 1, nDead, nOtherDead };
    std::sort(vecExpected.begin(), vecExpected.end());
    EXPECT_EQ(vecOwners, vecExpected);

    RemoveStaleLogChannels();
    EXPECT_FALSE(Exists(LogChannelPath(strDir, nDead)));
    EXPECT_FALSE(Exists(LogChannelPath(strDir, nOtherDead)));
    EXPECT_TRUE(Exists(LogChannelPath(strDir, 1)));
    EXPECT_TRUE(Exists(LogChannelPath(strDir, 77)));
    EXPECT_TRUE(Exists(strDir + "/other.sock"));
    EXPECT_EQ(ListLogChannels(strDir), std::vector<int> { 1 });
    // The entry still being there does not prove that it works, so a client connects as well.
    CTestClient client(LogChannelPath(strDir, 1));
    EXPECT_TRUE(client.IsConnected());
}

// Without a runtime directory, the program's own directory under the
// temporary root: taken by a file, a fresh one is chosen once and kept, with
// the notice on the first call only; once the usual place is free again and
// the fresh one gone, the usual one is used.
TEST(LogChannelDirectory, TheProgramChoosesAFreshDirectoryOnceAndKeepsIt)
{
    QTemporaryDir root;
    CScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnv tmpdir("TMPDIR", root.path().toUtf8().constData());
    const std::string strUsual = root.path().toStdString() + "/forgekit-" + std::to_string(::geteuid());
    ASSERT_TRUE(WriteTextFile(strUsual, "taken"));

    const LOGCHANNELDIR first = OpenLogChannelDirectory();
    EXPECT_EQ(first.strDir.rfind(strUsual + "-", 0), 0u) << first.strDir;
    EXPECT_EQ(first.strNotice, "the log channel directory " + strUsual + " is no directory; using " + first.strDir
                                   + " instead");
    const LOGCHANNELDIR second = OpenLogChannelDirectory();
    // While the first fresh directory exists a second one could not have its name, so equal paths
    // mean the choice was remembered.
    EXPECT_EQ(second.strDir, first.strDir);
    EXPECT_EQ(second.strNotice, "");
    ExpectChannelWorksIn(second.strDir, "kept");

    ASSERT_EQ(::unlink(strUsual.c_str()), 0);
    // Succeeds only on an empty directory, so the channel opened in it above must have taken its
    // socket away.
    ASSERT_EQ(::rmdir(first.strDir.c_str()), 0);
    const LOGCHANNELDIR third = OpenLogChannelDirectory();
    EXPECT_EQ(third.strDir, strUsual);
    EXPECT_EQ(third.strNotice, "");
    // The third call has created the directory, not merely named it, and with the private mode.
    EXPECT_EQ(StatOf(strUsual).st_mode & 07777, 0700u);
}
