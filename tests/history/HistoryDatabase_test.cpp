// The history database on real SQLite files in a temporary XDG_STATE_HOME:
// what a build of each outcome leaves in its rows, the queries the window and
// the command line ask, and the faults that must turn the history off (or
// repair it) without ever failing a build.
#include "HistoryFixture.h"

#include "exec/ProcessRunner.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryWriter.h"

#include <sqlite3.h>

#include <QDate>
#include <QFile>

#include <atomic>

#include <fcntl.h>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using K = EStepKind;
using R = EStepResult;

// One value of the file, asked of SQLite directly, past our own code.
std::string Ask(const std::string& strPath, const std::string& strSql)
{
    sqlite3* pDb = nullptr;
    std::string strValue = "<error>";
    if (sqlite3_open_v2(strPath.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* pStmt = nullptr;
        if (sqlite3_prepare_v2(pDb, strSql.c_str(), -1, &pStmt, nullptr) == SQLITE_OK) {
            strValue.clear();
            while (sqlite3_step(pStmt) == SQLITE_ROW) {
                if (!strValue.empty())
                    strValue += "|";
                for (int i = 0; i < sqlite3_column_count(pStmt); ++i) {
                    const unsigned char* psz = sqlite3_column_text(pStmt, i);
                    strValue += (i ? "," : "") + std::string(psz ? reinterpret_cast<const char*>(psz) : "NULL");
                }
            }
        }
        sqlite3_finalize(pStmt);
    }
    sqlite3_close(pDb);
    return strValue;
}

class HistoryDatabaseTest : public HistoryFixture
{
protected:
    bool OpenWrite(CHistoryDatabase& db, std::string* pstrReason = nullptr, std::string* pstrNotice = nullptr)
    {
        std::string strReason;
        return db.Open(m_strDir, CHistoryDatabase::EMode::ReadWrite, pstrReason ? pstrReason : &strReason, pstrNotice);
    }
    std::string DbPath() const { return HistoryDatabasePath(m_strDir); }
};

struct OUTCOMECASE
{
    const char* pszWhat;
    std::vector<HistoryFixture::STEPPLAN> steps;
    bool bStopped;
    qint64 nQuestionMs;
    // What the rows must say.
    const char* pszBuildRow;  // outcome,succeeded,failed,stopped,not_run,question_ms
    const char* pszStepRows;  // kind,name,result,exit_code,errors per step
    std::vector<std::string> failedLastTime;
};

} // namespace

// A build of every outcome, recorded and read back as SQLite holds it.
TEST_F(HistoryDatabaseTest, RowsAfterBuildsOfEveryOutcome)
{
    const std::vector<OUTCOMECASE> cases = {
        {"success",
         {{K::PreBuild, "pre-build", R::Succeeded, 0, 5}, {K::Target, "a", R::Succeeded, 0, 1200},
          {K::Target, "b", R::Succeeded, 0, 800}, {K::PostBuild, "post-build", R::Succeeded, 0, 7}},
         false, 0, "succeeded,2,0,0,0,0",
         "pre-build,pre-build,succeeded,0,0|target,a,succeeded,0,0|target,b,succeeded,0,0|post-build,post-build,succeeded,0,0",
         {}},
        {"failure answered Yes: the build went on",
         {{K::PreBuild, "pre-build", R::Succeeded, 0, 5}, {K::Target, "a", R::Failed, 2, 300},
          {K::Target, "b", R::Succeeded, 0, 800}, {K::PostBuild, "post-build", R::Succeeded, 0, 7}},
         false, 4100, "failed,1,1,0,0,4100",
         "pre-build,pre-build,succeeded,0,0|target,a,failed,2,2|target,b,succeeded,0,0|post-build,post-build,succeeded,0,0",
         {"a"}},
        {"failure answered No: the build ended there",
         {{K::PreBuild, "pre-build", R::Succeeded, 0, 5}, {K::Target, "a", R::Failed, 1, 300},
          {K::Target, "b", R::NotRun, 0, 0, false}},
         false, 900, "failed,0,1,0,1,900", "pre-build,pre-build,succeeded,0,0|target,a,failed,1,2|target,b,not run,0,0",
         {"a"}},
        {"Stop during a target; the next one refused",
         {{K::Target, "a", R::Succeeded, 0, 100}, {K::Target, "b", R::Stopped, EXIT_CODE_CANCELLED, 2000},
          {K::Target, "c", R::NotRun, 0, 0}},
         true, 0, "stopped,1,0,1,1,0",
         "target,a,succeeded,0,0|target,b,stopped,CANCEL,0|target,c,not run,0,0", {"b"}},
        {"a signal to the tool stops the build; a child killed by a signal failed",
         {{K::Target, "a", R::Failed, 128 + 9, 100}, {K::Target, "b", R::Stopped, EXIT_CODE_CANCELLED, 50}},
         true, 0, "stopped,0,1,1,0,0", "target,a,failed,137,2|target,b,stopped,CANCEL,0", {"a", "b"}},
    };
    for (const OUTCOMECASE& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CBuildRecord record = MakeBuild(c.steps, c.bStopped, c.nQuestionMs);
        CHistoryDatabase db;
        ASSERT_TRUE(OpenWrite(db));
        std::string strError;
        ASSERT_TRUE(db.Record(&record, &strError)) << strError;
        ASSERT_GT(record.nId, 0);
        const std::string strId = std::to_string(record.nId);
        EXPECT_EQ(Ask(DbPath(), "SELECT outcome, succeeded, failed, stopped, not_run, question_ms FROM builds WHERE id = " + strId),
                  c.pszBuildRow);
        QString strRows = QString::fromUtf8(c.pszStepRows);
        strRows.replace(QStringLiteral("CANCEL"), QString::number(EXIT_CODE_CANCELLED));
        EXPECT_EQ(Ask(DbPath(), "SELECT kind, name, result, exit_code, errors FROM steps WHERE build_id = " + strId
                                    + " ORDER BY position"),
                  strRows.toStdString());
        // The script's real path, the times in order, the command as written.
        EXPECT_EQ(Ask(DbPath(), "SELECT script FROM builds WHERE id = " + strId), RealScriptPath(m_strScript));
        EXPECT_EQ(Ask(DbPath(), "SELECT count(*) FROM builds WHERE id = " + strId
                                    + " AND started_ms > 1700000000000 AND ended_ms >= started_ms"),
                  "1");
        EXPECT_EQ(Ask(DbPath(), "SELECT command FROM steps WHERE build_id = " + strId + " ORDER BY position LIMIT 1"),
                  std::string("sh steps/") + c.steps[0].pszName + ".sh %basedir%");

        std::vector<std::string> failed;
        ASSERT_TRUE(db.FailedInLastBuild(record.strScript, &failed, &strError)) << strError;
        EXPECT_EQ(failed, c.failedLastTime);

        std::vector<CBuildRecord> builds;
        ASSERT_TRUE(db.LastBuilds(record.strScript, 1, &builds, &strError)) << strError;
        ASSERT_EQ(builds.size(), 1u);
        EXPECT_EQ(builds[0].nId, record.nId);
        EXPECT_EQ(builds[0].outcome, record.outcome);
        EXPECT_EQ(builds[0].steps.size(), record.steps.size());
    }
    EXPECT_EQ(Ask(DbPath(), "PRAGMA user_version"), "1");
    EXPECT_EQ(Ask(DbPath(), "PRAGMA journal_mode"), "wal");
}

// A script named through a symbolic link or a relative path has one history.
TEST_F(HistoryDatabaseTest, ScriptIsKnownByItsRealPath)
{
    const std::string strLink = m_strBase + "/link.ini";
    ASSERT_EQ(::symlink(m_strScript.c_str(), strLink.c_str()), 0);
    CHistoryRecorder recorder;
    recorder.BuildStarting(strLink);
    EXPECT_EQ(recorder.Current().strScript, RealScriptPath(m_strScript));
    EXPECT_EQ(recorder.Current().strScript.find("link"), std::string::npos);
}

// The target queries: newest first, per script, successful runs for the median.
TEST_F(HistoryDatabaseTest, TargetRunsNewestFirstPerScript)
{
    CHistoryDatabase db;
    ASSERT_TRUE(OpenWrite(db));
    std::string strError;
    const std::vector<std::pair<R, qint64>> runs = {
        {R::Succeeded, 1000}, {R::Failed, 50}, {R::Succeeded, 1100}, {R::Succeeded, 1300},
        {R::Stopped, 70}, {R::Succeeded, 900}, {R::Succeeded, 5000}, {R::Succeeded, 1200},
    };
    for (const auto& [result, nMs] : runs) {
        CBuildRecord record = MakeBuild({{K::Target, "app", result, result == R::Failed ? 2u : 0u, nMs}},
                                        result == R::Stopped);
        ASSERT_TRUE(db.Record(&record, &strError)) << strError;
    }
    // Another script's target of the same name stays out of it.
    CBuildRecord other = MakeBuild({{K::Target, "app", R::Succeeded, 0, 99999}}, false);
    other.strScript = "/elsewhere/Forgekit.ini";
    ASSERT_TRUE(db.Record(&other, &strError));

    const std::string strScript = RealScriptPath(m_strScript);
    std::vector<qint64> durations;
    ASSERT_TRUE(db.LastSuccessfulDurations(strScript, "app", 5, &durations, &strError)) << strError;
    EXPECT_EQ(durations, (std::vector<qint64> {1200, 5000, 900, 1300, 1100}));

    std::vector<CStepRecord> last;
    ASSERT_TRUE(db.LastTargetRuns(strScript, "app", 3, &last, &strError)) << strError;
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].nMilliseconds, 1200);
    EXPECT_EQ(last[1].nMilliseconds, 5000);
    EXPECT_EQ(last[2].nMilliseconds, 900);
    ASSERT_TRUE(db.LastTargetRuns(strScript, "app", 10, &last, &strError));
    EXPECT_EQ(last.size(), runs.size());
    EXPECT_EQ(last[3].result, R::Stopped);
    EXPECT_EQ(last[6].result, R::Failed);
    EXPECT_EQ(last[6].dwExitCode, 2u);

    ASSERT_TRUE(db.LastTargetRuns(strScript, "nothing", 10, &last, &strError));
    EXPECT_TRUE(last.empty());
}

// The total of the last build with the same targets, for the summary line.
TEST_F(HistoryDatabaseTest, LastTotalOfTheSameTargets)
{
    CHistoryDatabase db;
    ASSERT_TRUE(OpenWrite(db));
    std::string strError;
    CBuildRecord ab = MakeBuild({{K::Target, "a", R::Succeeded, 0, 100}, {K::Target, "b", R::Succeeded, 0, 200}}, false);
    CBuildRecord a = MakeBuild({{K::Target, "a", R::Succeeded, 0, 150}}, false);
    ASSERT_TRUE(db.Record(&ab, &strError));
    ASSERT_TRUE(db.Record(&a, &strError));
    qint64 nTotal = 0;
    bool bFound = false;
    ASSERT_TRUE(db.LastTotalOfSameTargets(ab.strScript, {"a", "b"}, &nTotal, &bFound, &strError));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(nTotal, 300);
    ASSERT_TRUE(db.LastTotalOfSameTargets(ab.strScript, {"a"}, &nTotal, &bFound, &strError));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(nTotal, 150);
    ASSERT_TRUE(db.LastTotalOfSameTargets(ab.strScript, {"b"}, &nTotal, &bFound, &strError));
    EXPECT_FALSE(bFound);
}

// Read-only opening creates nothing, and a missing file is an empty history.
TEST_F(HistoryDatabaseTest, ReadingCreatesNothing)
{
    CHistoryDatabase db;
    std::string strReason;
    ASSERT_TRUE(db.Open(m_strDir, CHistoryDatabase::EMode::ReadOnly, &strReason, nullptr)) << strReason;
    EXPECT_TRUE(db.IsEmpty());
    std::vector<CBuildRecord> builds;
    EXPECT_TRUE(db.LastBuilds(m_strScript, 10, &builds, &strReason));
    EXPECT_TRUE(builds.empty());
    struct stat st;
    EXPECT_NE(::stat(m_strDir.c_str(), &st), 0);
}

// Several writers at once, each with its own connection as each window or
// run has: every build arrives.
TEST_F(HistoryDatabaseTest, ConcurrentWritersLoseNothing)
{
    constexpr int kWriters = 8;
    constexpr int kBuildsEach = 40;
    std::vector<std::thread> threads;
    std::atomic<int> nFailures {0};
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            CHistoryWriter writer(m_strDir, [&](const std::string& strLine) {
                ++nFailures;
                ADD_FAILURE() << strLine;
            });
            if (!writer.IsOn()) {
                ++nFailures;
                ADD_FAILURE() << writer.OffReason();
                return;
            }
            for (int i = 0; i < kBuildsEach; ++i) {
                CBuildRecord record;
                record.strScript = "/w" + std::to_string(w);
                record.nStartMs = 1700000000000 + i;
                record.steps.resize(5);
                writer.Record(record);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nFailures.load(), 0);
    EXPECT_EQ(Ask(DbPath(), "SELECT count(*) FROM builds"), std::to_string(kWriters * kBuildsEach));
    EXPECT_EQ(Ask(DbPath(), "SELECT count(*) FROM steps"), std::to_string(kWriters * kBuildsEach * 5));
}

// A file that is no database: moved aside, a new one begun, said once.
TEST_F(HistoryDatabaseTest, DamagedFileIsMovedAsideAndANewOneMade)
{
    ASSERT_TRUE(WriteTextFile(DbPath(), std::string(8192, 'x')));
    CHistoryDatabase db;
    std::string strReason;
    std::string strNotice;
    ASSERT_TRUE(OpenWrite(db, &strReason, &strNotice)) << strReason;
    const std::string strDate = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const std::string strAside = DbPath() + ".damaged-" + strDate;
    EXPECT_EQ(strNotice, "The build history was damaged: it was moved to " + strAside + " and a new one begun.");
    EXPECT_EQ(ReadTextFile(strAside), std::string(8192, 'x'));
    CBuildRecord record = MakeBuild({{K::Target, "a", R::Succeeded, 0, 1}}, false);
    ASSERT_TRUE(db.Record(&record, &strReason)) << strReason;
    db.Close();

    // A second damaged file the same day gets a name of its own.
    ASSERT_TRUE(WriteTextFile(DbPath(), std::string(8192, 'y')));
    ::unlink((DbPath() + "-wal").c_str());
    ::unlink((DbPath() + "-shm").c_str());
    strNotice.clear();
    ASSERT_TRUE(OpenWrite(db, &strReason, &strNotice)) << strReason;
    EXPECT_EQ(ReadTextFile(strAside + "-2"), std::string(8192, 'y'));
    EXPECT_EQ(ReadTextFile(strAside), std::string(8192, 'x'));
    EXPECT_NE(strNotice.find(strAside + "-2"), std::string::npos);
}

// Damage found while recording (the pages, not the header): the record goes
// into a new file and the writer says so once.
TEST_F(HistoryDatabaseTest, DamageFoundWhileRecording)
{
    {
        CHistoryDatabase db;
        ASSERT_TRUE(OpenWrite(db));
        std::string strError;
        for (int i = 0; i < 50; ++i) {
            CBuildRecord record = MakeBuild({{K::Target, "a", R::Succeeded, 0, 1}, {K::Target, "b", R::Failed, 1, 2}}, false);
            ASSERT_TRUE(db.Record(&record, &strError));
        }
    }
    // Closed: the log is folded in. Every page after the first is garbage now.
    struct stat st;
    ASSERT_EQ(::stat(DbPath().c_str(), &st), 0);
    ASSERT_GT(st.st_size, 4096);
    {
        const int fd = ::open(DbPath().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string strJunk(static_cast<size_t>(st.st_size) - 4096, '\x5a');
        ASSERT_EQ(::pwrite(fd, strJunk.data(), strJunk.size(), 4096), static_cast<ssize_t>(strJunk.size()));
        ::close(fd);
    }
    std::vector<std::string> lines;
    {
        CHistoryWriter writer(m_strDir, [&](const std::string& strLine) { lines.push_back(strLine); });
        ASSERT_TRUE(writer.IsOn()) << writer.OffReason();
        writer.Record(MakeBuild({{K::Target, "c", R::Succeeded, 0, 3}}, false));
        writer.Flush();
        if (!writer.OpenNotice().empty())
            lines.push_back(writer.OpenNotice());
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The build history was damaged: it was moved to " + DbPath() + ".damaged-", 0), 0u) << lines[0];
    EXPECT_EQ(Ask(DbPath(), "SELECT name FROM steps"), "c");
}

// A file of a newer schema: history off with the reason, the file untouched.
TEST_F(HistoryDatabaseTest, NewerSchemaIsLeftAlone)
{
    {
        CHistoryDatabase db;
        ASSERT_TRUE(OpenWrite(db));
    }
    {
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &pDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(pDb, "PRAGMA journal_mode = DELETE; CREATE TABLE later (x); PRAGMA user_version = 7",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(pDb);
    }
    const std::string strBefore = ReadTextFile(DbPath());
    CHistoryWriter writer(m_strDir, {});
    EXPECT_FALSE(writer.IsOn());
    EXPECT_EQ(HistoryOffLine(writer.OffReason()),
              "The build history is off: " + DbPath() + " was written by a newer Forgekit (schema version 7, this one knows 1).");
    writer.Record(MakeBuild({{K::Target, "a", R::Succeeded, 0, 1}}, false));
    writer.Flush();
    EXPECT_EQ(ReadTextFile(DbPath()), strBefore);
    EXPECT_EQ(Ask(DbPath(), "PRAGMA journal_mode"), "delete");

    CHistoryDatabase reader;
    std::string strReason;
    EXPECT_FALSE(reader.Open(m_strDir, CHistoryDatabase::EMode::ReadOnly, &strReason, nullptr));
    EXPECT_NE(strReason.find("newer Forgekit"), std::string::npos);
}

// A file where the state directory should be: off, and the file untouched.
TEST_F(HistoryDatabaseTest, FileWhereTheDirectoryShouldBe)
{
    for (const std::string& strFile : {m_strDir, m_strBase + "/state"}) {
        SCOPED_TRACE(strFile);
        ::unlink(m_strDir.c_str());
        ::rmdir(m_strDir.c_str());
        ::unlink((m_strBase + "/state").c_str());
        ::rmdir((m_strBase + "/state").c_str());
        if (strFile == m_strDir) {
            ASSERT_EQ(::mkdir((m_strBase + "/state").c_str(), 0700), 0);
        }
        ASSERT_TRUE(WriteTextFile(strFile, "mine\n"));
        CHistoryWriter writer(m_strDir, {});
        EXPECT_FALSE(writer.IsOn());
        const std::string strExpected = strFile == m_strDir
            ? m_strDir + " is not a directory"
            : "cannot make " + m_strDir + ": Not a directory";
        EXPECT_EQ(writer.OffReason(), strExpected);
        EXPECT_EQ(ReadTextFile(strFile), "mine\n");
    }
}

// A state directory the user may not write: off, with the reason, as an
// ordinary user (the superuser writes anywhere).
TEST_F(HistoryDatabaseTest, ReadOnlyDirectory)
{
    ASSERT_EQ(::mkdir((m_strBase + "/state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(m_strDir.c_str(), 0500), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((m_strBase + "/state").c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chown(m_strDir.c_str(), kOtherUser, kOtherUser), 0);
    }
    const int nExit = RunAsOrdinaryUser(m_strBase, [&] {
        CHistoryWriter writer(m_strDir, {});
        return !writer.IsOn() && writer.OffReason() == m_strDir + " is not writable: Permission denied";
    });
    EXPECT_EQ(nExit, 0);
    struct stat st;
    EXPECT_NE(::stat(DbPath().c_str(), &st), 0);
}

// A write that fails while builds go on (the disk full, here the file-size
// limit reached): the history turns off, one line says why, later builds
// are not tried.
TEST_F(HistoryDatabaseTest, FullDiskTurnsTheHistoryOffOnce)
{
    const std::string strLines = m_strBase + "/lines.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string strSaid;
        int nLines = 0;
        bool bOnAfter = true;
        {
            CHistoryWriter writer(m_strDir, [&](const std::string& strLine) {
                strSaid += strLine + "\n";
                ++nLines;
            });
            if (!writer.IsOn())
                ::_exit(10);
            // Room for the file as it is and a little more.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {256 * 1024, 256 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CBuildRecord big = MakeBuild({{K::Target, "a", R::Succeeded, 0, 1}}, false);
            big.steps[0].strCommand.assign(1024 * 1024, 'c');
            writer.Record(big);
            writer.Record(big);
            writer.Record(MakeBuild({{K::Target, "b", R::Succeeded, 0, 1}}, false));
            writer.Flush();
            bOnAfter = writer.IsOn();
        }
        WriteTextFile(strLines, strSaid);
        ::_exit(bOnAfter ? 11 : nLines);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    const std::string strSaid = ReadTextFile(strLines);
    EXPECT_EQ(WEXITSTATUS(nStatus), 1) << strSaid;
    // SQLite says a write cut short by the limit is an I/O error, and one cut
    // short by a full disk that the disk is full; either is the reason given.
    EXPECT_EQ(strSaid.rfind("The build history is off: " + DbPath() + ": cannot ", 0), 0u) << strSaid;
    EXPECT_TRUE(strSaid.find("disk I/O error.\n") != std::string::npos
                || strSaid.find("database or disk is full.\n") != std::string::npos)
        << strSaid;
    // What was there before stays readable.
    EXPECT_EQ(Ask(DbPath(), "PRAGMA user_version"), "1");
    EXPECT_EQ(Ask(DbPath(), "SELECT count(*) FROM builds"), "0");
}

// A database of version 0 (made, never set up: an empty file, or one another
// program left) is brought up by the migrations; reading it first sees an
// empty history and changes nothing.
TEST_F(HistoryDatabaseTest, VersionZeroIsBroughtUp)
{
    ASSERT_EQ(::mkdir((m_strBase + "/state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(m_strDir.c_str(), 0700), 0);
    ASSERT_TRUE(WriteTextFile(DbPath(), ""));
    CHistoryDatabase reader;
    std::string strReason;
    ASSERT_TRUE(reader.Open(m_strDir, CHistoryDatabase::EMode::ReadOnly, &strReason, nullptr)) << strReason;
    EXPECT_TRUE(reader.IsEmpty());
    EXPECT_EQ(ReadTextFile(DbPath()), "");

    CHistoryDatabase db;
    ASSERT_TRUE(OpenWrite(db, &strReason)) << strReason;
    EXPECT_EQ(Ask(DbPath(), "PRAGMA user_version"), std::to_string(CHistoryDatabase::SchemaVersion()));
    EXPECT_EQ(Ask(DbPath(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), "builds|steps");
    CBuildRecord record = MakeBuild({{K::Target, "a", R::Succeeded, 0, 1}}, false);
    EXPECT_TRUE(db.Record(&record, &strReason)) << strReason;
}
