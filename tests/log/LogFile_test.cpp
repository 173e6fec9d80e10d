// The build's log file: in the cache directory, gone with the next build,
// and its fallbacks when the cache directory or every directory fails (the
// private file itself is platform/private_file.h's, tested there).
#include "log/LogFile.h"
#include "platform/private_file.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Entries(const std::string& strDir)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(strDir.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            const std::string strName = pEntry->d_name;
            if (strName != "." && strName != "..")
                names.push_back(strName);
        }
        closedir(pDir);
    }
    return names;
}

// The files of this process open in strDir: their links in /proc name them.
int OpenFilesIn(const std::string& strDir)
{
    int n = 0;
    for (const std::string& strFd : Entries("/proc/self/fd")) {
        char szTarget[4096];
        const ssize_t nLength = readlink(("/proc/self/fd/" + strFd).c_str(), szTarget, sizeof szTarget - 1);
        if (nLength > 0 && std::string(szTarget, static_cast<size_t>(nLength)).rfind(strDir + "/", 0) == 0)
            ++n;
    }
    return n;
}

} // namespace

TEST(LogFile, LivesInTheCacheDirectoryUntilTheNextBuild)
{
    QTemporaryDir dir;
    const std::string strCache = dir.path().toStdString() + "/cache";
    const std::string strTemp = dir.path().toStdString() + "/tmp";
    CLogFile log;
    log.Reset(strCache, strTemp);
    EXPECT_TRUE(log.InFile());
    EXPECT_EQ(log.Directory(), strCache);
    EXPECT_TRUE(log.Notice().isEmpty());
    EXPECT_EQ(OpenFilesIn(strCache), 1);
    log.Append("first build\n", 12);
    std::string strRead;
    log.Read(0, 100, strRead);
    EXPECT_EQ(strRead, "first build\n");
    // The next build's log is a new file; the old one is closed and gone.
    log.Reset(strCache, strTemp);
    EXPECT_EQ(OpenFilesIn(strCache), 1);
    EXPECT_EQ(log.Size(), 0);
    log.Read(0, 100, strRead);
    EXPECT_EQ(strRead, "");
    EXPECT_TRUE(Entries(strCache).empty());
}

TEST(LogFile, FallsBackToTheTemporaryDirectoryThenToMemory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    QTemporaryDir dir;
    const std::string strLocked = dir.path().toStdString() + "/locked";
    ASSERT_EQ(mkdir(strLocked.c_str(), 0500), 0);
    const std::string strTemp = dir.path().toStdString() + "/tmp";
    CLogFile log;
    log.Reset(strLocked + "/forgekit", strTemp);
    EXPECT_TRUE(log.InFile());
    EXPECT_EQ(log.Directory(), strTemp);
    EXPECT_TRUE(log.Notice().contains(QString::fromStdString(strLocked))) << log.Notice().toStdString();

    // Neither: in memory, and the first line says why.
    log.Reset(strLocked + "/a", strLocked + "/b");
    EXPECT_FALSE(log.InFile());
    std::string strRead;
    log.Read(0, 4096, strRead);
    EXPECT_EQ(strRead.rfind("The build log is kept in memory, only its newest part: ", 0), 0u) << strRead;
    chmod(strLocked.c_str(), 0700);
}

// A root user can write anywhere: the unwritable directory is made so by a
// file standing where the directory should be.
TEST(LogFile, AFileInTheWayOfTheCacheDirectoryFallsBackToo)
{
    QTemporaryDir dir;
    const std::string strBlocked = dir.path().toStdString() + "/blocked";
    ASSERT_TRUE(WriteTextFile(strBlocked, "not a directory"));
    CLogFile log;
    log.Reset(strBlocked + "/forgekit", dir.path().toStdString() + "/tmp");
    EXPECT_TRUE(log.InFile());
    EXPECT_EQ(log.Directory(), dir.path().toStdString() + "/tmp");
    log.Reset(strBlocked + "/a", strBlocked + "/b");
    EXPECT_FALSE(log.InFile());
    std::string strRead;
    log.Read(0, 4096, strRead);
    EXPECT_NE(strRead.find("blocked"), std::string::npos) << strRead;
    // Memory stays bounded; the newest text and the first line stay.
    log.SetMemoryLimit(64 * 1024);
    const std::string strLine(99, 'x');
    for (int i = 0; i < 10000; ++i)
        log.Append((strLine + "\n").data(), 100);
    log.Append("the newest\n", 11);
    std::int64_t nAt = 0;
    log.Read(log.Size() - 11, 11, strRead, &nAt);
    EXPECT_EQ(strRead, "the newest\n");
    log.Read(0, 60, strRead);
    EXPECT_EQ(strRead.rfind("The build log is kept in memory", 0), 0u);
    // What left memory reads as nothing: the read goes on where text is held.
    log.Read(500000, 10, strRead, &nAt);
    EXPECT_GT(nAt, 500000);
    EXPECT_EQ(log.Size() - nAt <= 64 * 1024, true);
}
