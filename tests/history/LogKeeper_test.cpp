// The kept logs: compressed on the keeper's thread, given back byte for
// byte, at most twenty per script and under the total cap, oldest first out.
#include "HistoryFixture.h"

#include "history/LogCompression.h"
#include "history/LogKeeper.h"

#include <fcntl.h>
#include <random>
#include <sys/stat.h>

namespace {

class LogKeeperTest : public HistoryFixture
{
protected:
    // A log as a build writes it: coloured lines, a progress line, bytes
    // that are no UTF-8, a NUL; nRandom bytes of noise make it incompressible.
    std::string MakeLog(int nSeed, size_t nRandom = 0)
    {
        std::string strLog = "build " + std::to_string(nSeed) + "\n\x1b[1;31merror:\x1b[0m bad\n10%\r100%\n";
        strLog += std::string("\xff\xfe\0tail\n", 9);
        std::mt19937 rng(static_cast<unsigned>(nSeed));
        for (size_t i = 0; i < nRandom; ++i)
            strLog += static_cast<char>(rng());
        return strLog;
    }
    std::string WriteLog(const std::string& strBytes)
    {
        const std::string strPath = m_strBase + "/cache/build-" + std::to_string(++m_nLogs) + ".log";
        EXPECT_TRUE(WriteTextFile(strPath, strBytes));
        return strPath;
    }
    int m_nLogs = 0;
};

} // namespace

TEST_F(LogKeeperTest, BytesComeBackAsTheyWere)
{
    const std::string strScript = RealScriptPath(m_strScript);
    std::vector<std::string> logs;
    {
        CLogKeeper keeper(m_strDir, [](const std::string& strLine) { ADD_FAILURE() << strLine; });
        for (int i = 0; i < 3; ++i) {
            logs.push_back(MakeLog(i, 100000));
            std::string strError;
            const std::string strPath = WriteLog(logs.back());
            ASSERT_TRUE(keeper.Keep(strPath, strScript, 1798189200000 + i, &strError)) << strError;
            // The next build may remove its file at once: the keeper holds it open.
            ::unlink(strPath.c_str());
        }
    } // the destructor finishes the queue
    for (int n = 1; n <= 3; ++n) {
        std::string strBytes;
        std::string strError;
        ASSERT_TRUE(ReadKeptLog(m_strDir, strScript, n, &strBytes, &strError)) << strError;
        EXPECT_TRUE(strBytes == logs[static_cast<size_t>(3 - n)]) << "log " << n;
    }
    std::string strBytes;
    std::string strError;
    EXPECT_FALSE(ReadKeptLog(m_strDir, strScript, 4, &strBytes, &strError));
    EXPECT_EQ(strError, "only 3 logs of " + strScript + " are kept");
    EXPECT_FALSE(ReadKeptLog(m_strDir, "/other/Forgekit.ini", 1, &strBytes, &strError));
    EXPECT_EQ(strError, "no log of /other/Forgekit.ini is kept");
    // The files are the user's alone.
    const std::vector<std::string> files = KeptLogFiles(m_strDir, strScript);
    ASSERT_EQ(files.size(), 3u);
    struct stat st;
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadTextFile(KeptLogsOf(m_strDir, strScript) + "/script"), strScript + "\n");
}

TEST_F(LogKeeperTest, CompressesAndFindsDamage)
{
    const std::string strLog = MakeLog(7) + std::string(1 << 20, 'a');
    const std::string strIn = WriteLog(strLog);
    const int fd = ::open(strIn.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::string strOut = m_strBase + "/one.log.zst";
    std::string strError;
    ASSERT_TRUE(CompressToFile(fd, strOut, kKeptLogLevel, &strError)) << strError;
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(strOut.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 10000);
    std::string strBytes;
    ASSERT_TRUE(DecompressFile(strOut, &strBytes, &strError)) << strError;
    EXPECT_TRUE(strBytes == strLog);

    // Cut short, or a byte changed: an error, never wrong text.
    const std::string strWhole = ReadTextFile(strOut);
    ASSERT_TRUE(WriteTextFile(strOut, strWhole.substr(0, strWhole.size() / 2)));
    EXPECT_FALSE(DecompressFile(strOut, &strBytes, &strError));
    std::string strChanged = strWhole;
    strChanged[strChanged.size() - 6] ^= 0x40;
    ASSERT_TRUE(WriteTextFile(strOut, strChanged));
    EXPECT_FALSE(DecompressFile(strOut, &strBytes, &strError));
    ASSERT_TRUE(WriteTextFile(strOut, ""));
    EXPECT_FALSE(DecompressFile(strOut, &strBytes, &strError));
}

// Twenty per script; past the cap the oldest go first, whichever script
// they belong to.
TEST_F(LogKeeperTest, CapDropsTheOldest)
{
    {
        CLogKeeper keeper(m_strDir, {});
        std::string strError;
        for (int i = 0; i < 23; ++i)
            ASSERT_TRUE(keeper.Keep(WriteLog(MakeLog(i)), "/a/Forgekit.ini", 1798189200000 + i * 1000, &strError));
    }
    std::vector<std::string> files = KeptLogFiles(m_strDir, "/a/Forgekit.ini");
    ASSERT_EQ(files.size(), 20u);
    std::string strBytes;
    std::string strError;
    ASSERT_TRUE(ReadKeptLog(m_strDir, "/a/Forgekit.ini", 20, &strBytes, &strError)) << strError;
    EXPECT_EQ(strBytes.rfind("build 3\n", 0), 0u);

    // 1 MiB in all; each log is about 400 KiB and does not compress.
    CScopedEnv cap("FORGEKIT_HISTORY_MAX", "1");
    EXPECT_EQ(KeptLogsCap(), 1024 * 1024);
    {
        CLogKeeper keeper(m_strDir, {});
        // b's logs are older than a's, and come later.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(keeper.Keep(WriteLog(MakeLog(100 + i, 400 * 1024)), "/b/Forgekit.ini", 1798189100000 + i, &strError));
    }
    files = KeptLogFiles(m_strDir, "/a/Forgekit.ini");
    std::vector<std::string> bFiles = KeptLogFiles(m_strDir, "/b/Forgekit.ini");
    qint64 nTotal = 0;
    struct stat st;
    for (const std::vector<std::string>* pList : {&files, &bFiles})
        for (const std::string& strFile : *pList)
            if (::stat(strFile.c_str(), &st) == 0)
                nTotal += st.st_size;
    EXPECT_LE(nTotal, 1024 * 1024);
    // The oldest are b's, so b loses its first; all of a's small logs stay.
    EXPECT_EQ(files.size(), 20u);
    ASSERT_EQ(bFiles.size(), 2u);
    ASSERT_TRUE(ReadKeptLog(m_strDir, "/b/Forgekit.ini", 1, &strBytes, &strError)) << strError;
    EXPECT_EQ(strBytes.rfind("build 102\n", 0), 0u);
    ASSERT_TRUE(ReadKeptLog(m_strDir, "/b/Forgekit.ini", 2, &strBytes, &strError)) << strError;
    EXPECT_EQ(strBytes.rfind("build 101\n", 0), 0u);
}

TEST_F(LogKeeperTest, CapFromTheEnvironment)
{
    const std::pair<const char*, qint64> cases[] = {
        {nullptr, 500LL << 20}, {"", 500LL << 20}, {"20", 20LL << 20}, {"0", 0},
        {"-3", 500LL << 20}, {"12abc", 500LL << 20}, {"1.5", 500LL << 20},
    };
    for (const auto& [pszValue, nCap] : cases) {
        SCOPED_TRACE(pszValue ? pszValue : "(unset)");
        CScopedEnv env("FORGEKIT_HISTORY_MAX", pszValue);
        EXPECT_EQ(KeptLogsCap(), nCap);
    }
    // 0 keeps none.
    CScopedEnv none("FORGEKIT_HISTORY_MAX", "0");
    {
        CLogKeeper keeper(m_strDir, {});
        std::string strError;
        ASSERT_TRUE(keeper.Keep(WriteLog(MakeLog(1)), "/a/Forgekit.ini", 1, &strError));
    }
    EXPECT_TRUE(KeptLogFiles(m_strDir, "/a/Forgekit.ini").empty());
}

// A log that cannot be opened is said at once; nothing is queued for it.
TEST_F(LogKeeperTest, MissingLogIsSaidAtOnce)
{
    CLogKeeper keeper(m_strDir, [](const std::string& strLine) { ADD_FAILURE() << strLine; });
    std::string strError;
    EXPECT_FALSE(keeper.Keep(m_strBase + "/missing.log", "/a/Forgekit.ini", 2, &strError));
    EXPECT_EQ(strError, m_strBase + "/missing.log: No such file or directory");
    keeper.Flush();
    EXPECT_TRUE(KeptLogFiles(m_strDir, "/a/Forgekit.ini").empty());
}
