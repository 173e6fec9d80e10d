// The spool of what left the pane, where its usual place cannot be used: the
// file it falls back to is new and the user's alone, whatever another user
// put under the names it might have taken.
#include "ui/OutputSpool.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modes of the files this process holds open in strDir.
std::vector<mode_t> OpenFileModesIn(const std::string& strDir)
{
    std::vector<mode_t> vecModes;
    for (const QString& strFd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const std::string strLink = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + strFd).toStdString();
        if (strLink.compare(0, strDir.size() + 1, strDir + "/") != 0)
            continue;
        struct stat st;
        if (::stat(("/proc/self/fd/" + strFd.toStdString()).c_str(), &st) == 0)
            vecModes.push_back(st.st_mode & 07777);
    }
    return vecModes;
}

} // namespace

TEST(OutputSpool, TheFallbackFileIsNewAndTheUsersAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strRoot = dir.path().toStdString();
    // The cache directory cannot be used: its parent is a file.
    ASSERT_TRUE(WriteTextFile(strRoot + "/not-a-dir", "x"));
    CScopedEnv cache("XDG_CACHE_HOME", (strRoot + "/not-a-dir").c_str());
    const std::string strTmp = strRoot + "/tmp";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strTmp)));
    ASSERT_EQ(::chmod(strTmp.c_str(), 01777), 0);
    CScopedEnv tmp("TMPDIR", strTmp.c_str());
    // Another user's traps under the names of the old way: a link to a file
    // of the victim's, and a file anyone may read.
    const std::string strVictim = strRoot + "/bashrc";
    ASSERT_TRUE(WriteTextFile(strVictim, "export PATH\n"));
    const std::string strStem = strTmp + "/output-" + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 8; i += 2) {
        ASSERT_EQ(::symlink(strVictim.c_str(), (strStem + std::to_string(i) + ".log").c_str()), 0);
        ASSERT_TRUE(WriteTextFile(strStem + std::to_string(i + 1) + ".log", ""));
        ASSERT_EQ(::chmod((strStem + std::to_string(i + 1) + ".log").c_str(), 0666), 0);
    }
    const std::string strBefore = QDir(QString::fromStdString(strTmp)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(QLatin1Char('|')).toStdString();

    std::string strOutput;
    {
        COutputSpool spool;
        for (int i = 0; i < 20000; ++i) {
            const std::string strLine = "export API_TOKEN=secret" + std::to_string(i) + " and more of the build's output\n";
            strOutput += strLine;
            spool.Write(QString::fromStdString(strLine));
        }
        const std::string strSaved = strRoot + "/saved.log";
        QString strError;
        ASSERT_TRUE(spool.SaveTo(QString::fromStdString(strSaved), QStringLiteral("tail\n"), strError)) << strError.toStdString();
        EXPECT_EQ(ReadTextFile(strSaved), strOutput + "tail\n");
        // The spool's file is open in the fallback place, and only its owner may read it.
        const std::vector<mode_t> vecModes = OpenFileModesIn(strTmp);
        ASSERT_EQ(vecModes.size(), 1u);
        EXPECT_EQ(vecModes[0], 0600u);
    }
    EXPECT_EQ(ReadTextFile(strVictim), "export PATH\n");
    for (int i = 1; i < 8; i += 2)
        EXPECT_EQ(ReadTextFile(strStem + std::to_string(i) + ".log"), "") << i;
    // Nothing is left behind, and nothing planted was touched.
    EXPECT_EQ(QDir(QString::fromStdString(strTmp)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(QLatin1Char('|')).toStdString(), strBefore);
}
