/*
 * Asks CreatePrivateFile for files in several kinds of directory and judges each through the
 * returned descriptor, because by default the file has no name to look up. Links to a victim file
 * are planted first, and directory listings from before and after show whether anything was added.
 * The umask is varied, so the private modes have to come from the function and not from the
 * environment. A second test covers the error text when the directory cannot be used.
 */
#include "platform/private_file.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives one name per line in sorted order, so two snapshots compare as plain strings. Hidden and
// system entries are included, as a leftover dot file or broken link would otherwise go unnoticed.
// A directory that does not exist gives an empty string.
std::string Entries(const std::string& strDir)
{
    std::string strList;
    for (const QString& strName : QDir(QString::fromStdString(strDir)).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        strList += strName.toStdString() + "\n";
    return strList;
}

} // namespace

// Wherever it is made, the file is this user's alone, new, and (unless its
// name is kept) nameless; what others planted in the directory stays as it was.
TEST(PrivateFile, IsNewAndTheUsersAloneWhereverItIsMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strRoot = dir.path().toStdString();
    const std::string strVictim = strRoot + "/victim";
    ASSERT_TRUE(WriteTextFile(strVictim, "keep me\n"));
    const std::string strPlanted = strRoot + "/planted";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strPlanted)));
    // Names a guess of the old way would have used, taken first.
    for (int i = 0; i < 4; ++i) {
        const std::string strName = strPlanted + "/output-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".log";
        ASSERT_EQ(::symlink(strVictim.c_str(), strName.c_str()), 0);
    }
    ASSERT_EQ(::symlink(strVictim.c_str(), (strPlanted + "/output-").c_str()), 0);

    struct CASE
    {
        const char* pszName;
        std::string strDir;
        mode_t nUmask;
        bool bKeepName;
    } cases[] = {
        { "an existing directory", strRoot, 022, false },
        { "with a umask that takes nothing away", strRoot, 0, false },
        { "a directory to be made", strRoot + "/cache/forgekit", 0, false },
        { "among planted names and links", strPlanted, 0, false },
        { "with its name kept", strPlanted, 0, true },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strBefore = Entries(c.strDir);
        // The umask belongs to the whole process, so it is put back straight after the call,
        // before a failing assertion can leave the loop.
        const mode_t nOld = ::umask(c.nUmask);
        std::string strPath, strError;
        const int fd = CreatePrivateFile(c.strDir, "output-", c.bKeepName, &strPath, &strError);
        ::umask(nOld);
        ASSERT_GE(fd, 0) << strError;
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_size, 0);
        // Without close-on-exec, programs started later would inherit access to the file.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ASSERT_EQ(::write(fd, "secret\n", 7), 7);
        if (c.bKeepName) {
            EXPECT_EQ(st.st_nlink, 1u);
            ASSERT_FALSE(strPath.empty());
            EXPECT_EQ(ReadTextFile(strPath), "secret\n");
            // Exclusively made: the name was nobody's before.
            EXPECT_EQ(strBefore.find(strPath.substr(strPath.rfind('/') + 1)), std::string::npos);
            ::unlink(strPath.c_str());
        } else {
            // No links means that the file lives only as long as its descriptor is open.
            EXPECT_EQ(st.st_nlink, 0u);
            EXPECT_TRUE(strPath.empty());
            // For the directory still to be made both listings are empty.
            EXPECT_EQ(Entries(c.strDir), strBefore);
        }
        ::close(fd);
        // A write that had followed one of the planted links would show up here.
        EXPECT_EQ(ReadTextFile(strVictim), "keep me\n");
    }
    struct stat st;
    ASSERT_EQ(::stat((strRoot + "/cache/forgekit").c_str(), &st), 0);
    // Both levels were made under a umask of 0, so a plain default of 0777 would be visible in
    // either.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((strRoot + "/cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateFile, AnUnusableDirectoryIsSaid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strFile = dir.path().toStdString() + "/file";
    ASSERT_TRUE(WriteTextFile(strFile, "x"));
    std::string strError;
    EXPECT_EQ(CreatePrivateFile(strFile, "output-", false, nullptr, &strError), -1);
    EXPECT_EQ(strError, strFile + ": Not a directory");
    EXPECT_EQ(CreatePrivateFile(strFile + "/sub", "output-", false, nullptr, &strError), -1);
    // The message names the entry that is in the way, not the subdirectory that was asked for.
    EXPECT_EQ(strError, strFile + ": Not a directory");
}
