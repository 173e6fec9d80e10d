// Opening, repair and recording; the questions are in HistoryQueries.cpp.
#include "history/HistoryDatabase.h"

#include "history/HistoryLocation.h"
#include "history/HistoryQuery.h"
#include "history/HistorySchema.h"

#include <QDate>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An extended result code keeps its primary code in the low byte: 267 & 0xff is 11,
// SQLITE_CORRUPT, so the variants of both damage codes are recognised too.
bool IsDamage(int nCode)
{
    const int nPrimary = nCode & 0xff;
    return nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing
// and its name as taken.
bool Exists(const std::string& strPath)
{
    struct stat st;
    return ::lstat(strPath.c_str(), &st) == 0;
}

} // namespace


// The version is the number of migrations, and entry i takes a file from version i to i + 1. A
// schema change therefore goes in as a new last entry; changing the order or removing one would
// give existing files the wrong steps.
int CHistoryDatabase::SchemaVersion()
{
    return static_cast<int>(HistoryMigrations().size());
}

CHistoryDatabase::~CHistoryDatabase()
{
    Close();
}

// Statements are finalized before their connection is closed, since an unfinalized one would keep
// it alive after sqlite3_close_v2. The pointers are nulled and finalizing null does nothing, so
// repeated calls and calls after a half-finished open are fine.
void CHistoryDatabase::Close()
{
    sqlite3_finalize(m_pInsertBuild);
    sqlite3_finalize(m_pInsertStep);
    m_pInsertBuild = m_pInsertStep = nullptr;
    if (m_pDb)
        sqlite3_close_v2(m_pDb);
    m_pDb = nullptr;
}

void CHistoryDatabase::SetBusyTimeout(int nMs)
{
    // Remembered as well as applied, because OpenFile sets it again on a new connection, such as
    // the one made after a damaged file was moved.
    m_nBusyMs = nMs;
    if (m_pDb)
        sqlite3_busy_timeout(m_pDb, nMs);
}

// SQLite leaves the handle null after a failed open only when it could not allocate it, hence the
// fixed text.
std::string CHistoryDatabase::Error(const char* pszWhat) const
{
    return m_strPath + ": " + pszWhat + ": " + (m_pDb ? sqlite3_errmsg(m_pDb) : "out of memory");
}

// True does not imply an open connection: a read-only open of a missing or never set up file
// succeeds with m_bEmpty set and no handle. Any earlier connection is closed first, so the object
// can be opened again.
bool CHistoryDatabase::Open(const std::string& strDirectory, EMode mode, std::string* pstrReason,
                            std::string* pstrNotice, int nBusyMs)
{
    Close();
    m_strDirectory = strDirectory;
    m_strPath = HistoryDatabasePath(strDirectory);
    m_nBusyMs = nBusyMs;
    m_bEmpty = false;
    std::string strReason;
    if (strDirectory.empty()) {
        SetError(pstrReason, "no home directory to keep it in");
        return false;
    }
    if (mode == EMode::ReadWrite) {
        if (!MakeHistoryDirectory(strDirectory, &strReason)) {
            SetError(pstrReason, strReason);
            return false;
        }
    } else if (!Exists(m_strPath)) {
        m_bEmpty = true;
        return true;
    }

    bool bDamaged = false;
    if (OpenFile(mode, &strReason, &bDamaged))
        return true;
    Close();
    // Only a writer replaces a damaged file, and only once per call: if the new file fails too,
    // that second reason is the one reported.
    if (bDamaged && mode == EMode::ReadWrite && MoveAside(pstrNotice, &strReason)) {
        bDamaged = false;
        if (OpenFile(mode, &strReason, &bDamaged))
            return true;
        Close();
    }
    SetError(pstrReason, strReason);
    return false;
}

bool CHistoryDatabase::OpenFile(EMode mode, std::string* pstrReason, bool* pbDamaged)
{
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use this object
    // at the same time.
    const int nFlags = (mode == EMode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY)
        | SQLITE_OPEN_NOMUTEX;
    // A failed open usually still yields a handle. Error reads the message from it, and Open
    // closes it afterwards.
    if (sqlite3_open_v2(m_strPath.c_str(), &m_pDb, nFlags, nullptr) != SQLITE_OK) {
        *pstrReason = Error("cannot open");
        return false;
    }
    sqlite3_extended_result_codes(m_pDb, 1);
    sqlite3_busy_timeout(m_pDb, m_nBusyMs);

    // The version first: nothing may be written to a file of a newer schema,
    // and a file that is no database fails here.
    auto ReadVersion = [&](int* pnVersion) {
        CQuery query(m_pDb, "PRAGMA user_version");
        if (!query.Prepared() || query.Step() != SQLITE_ROW) {
            *pbDamaged = IsDamage(sqlite3_extended_errcode(m_pDb));
            *pstrReason = Error(*pbDamaged ? "damaged" : "cannot read");
            return false;
        }
        *pnVersion = static_cast<int>(query.Int(0));
        return true;
    };
    int nVersion = 0;
    if (!ReadVersion(&nVersion))
        return false;
    if (nVersion > SchemaVersion()) {
        *pstrReason = m_strPath + " was written by a newer Forgekit (schema version " + std::to_string(nVersion)
            + ", this one knows " + std::to_string(SchemaVersion()) + ")";
        return false;
    }
    if (mode == EMode::ReadOnly) {
        // Version 0 is what SQLite reports for a file in which no version was set.
        if (nVersion == 0) {
            // Made but never set up: nothing recorded yet.
            Close();
            m_bEmpty = true;
        } else if (nVersion < SchemaVersion()) {
            *pstrReason = m_strPath + " is of an older Forgekit; a build brings it up to date";
            return false;
        }
        return true;
    }

    // SQLite falls back to read-only access when a file is write-protected, so the successful open
    // above does not prove that it can be written.
    if (sqlite3_db_readonly(m_pDb, "main") == 1) {
        *pstrReason = m_strPath + " is read-only";
        return false;
    }
    // WAL lets readers and one writer work at once; with it, NORMAL syncs at
    // checkpoints only: a crash of the machine may lose the last builds but
    // never damages the file. The mode is kept in the file, so only its
    // first opening changes it; that change takes the file for itself and
    // does not wait through the busy handler when others open the new file at
    // the same moment, so it is tried again for up to the busy time.
    bool bWal = false;
    {
        CQuery query(m_pDb, "PRAGMA journal_mode");
        bWal = query.Prepared() && query.Step() == SQLITE_ROW && query.Text(0) == "wal";
    }
    QElapsedTimer waited;
    waited.start();
    for (const char* pszPragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (bWal && std::strstr(pszPragma, "journal_mode"))
            continue;
        for (;;) {
            CQuery query(m_pDb, pszPragma);
            const int nStep = query.Prepared() ? query.Step() : SQLITE_ERROR;
            if (nStep == SQLITE_ROW || nStep == SQLITE_DONE)
                break;
            const int nCode = sqlite3_extended_errcode(m_pDb) & 0xff;
            if ((nCode == SQLITE_BUSY || nCode == SQLITE_LOCKED) && waited.elapsed() < m_nBusyMs) {
                ::usleep(2000);
                continue;
            }
            *pbDamaged = IsDamage(sqlite3_extended_errcode(m_pDb));
            *pstrReason = Error("cannot set it up");
            return false;
        }
    }

    if (nVersion < SchemaVersion()) {
        // Another program may be making the same file: the write lock first,
        // then the version again.
        if (sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            *pbDamaged = IsDamage(sqlite3_extended_errcode(m_pDb));
            *pstrReason = Error("cannot begin");
            return false;
        }
        // If another program finished the set-up while this one waited for the lock, the version
        // read now is already current and the loop runs no migration.
        bool bDone = ReadVersion(&nVersion) && nVersion <= SchemaVersion();
        // At version 1 of 3, entries 1 and 2 run. The first failure ends the loop.
        for (int i = nVersion; bDone && i < SchemaVersion(); ++i)
            bDone = sqlite3_exec(m_pDb, HistoryMigrations()[static_cast<size_t>(i)], nullptr, nullptr, nullptr) == SQLITE_OK;
        if (bDone) {
            const std::string strSet = "PRAGMA user_version = " + std::to_string(SchemaVersion());
            bDone = sqlite3_exec(m_pDb, strSet.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
                && sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        // Code and message are taken before the ROLLBACK, whose own result would replace them.
        if (!bDone) {
            *pbDamaged = IsDamage(sqlite3_extended_errcode(m_pDb));
            *pstrReason = Error("cannot bring the schema up");
            sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }

    // Prepared after the migrations, since preparing fails while the tables do not exist. Both
    // statements then serve each Insert until Close.
    if (!Prepare(&m_pInsertBuild,
                 "INSERT INTO builds (script, started_ms, ended_ms, outcome, total_ms, succeeded, failed, stopped,"
                 " not_run, question_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                 pstrReason)
        || !Prepare(&m_pInsertStep,
                    "INSERT INTO steps (build_id, position, kind, name, command, started_ms, duration_ms, result,"
                    " exit_code, errors, warnings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                    pstrReason)) {
        *pbDamaged = IsDamage(sqlite3_extended_errcode(m_pDb));
        return false;
    }
    return true;
}

bool CHistoryDatabase::Prepare(sqlite3_stmt** ppStmt, const char* pszSql, std::string* pstrError)
{
    if (sqlite3_prepare_v3(m_pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, ppStmt, nullptr) == SQLITE_OK)
        return true;
    SetError(pstrError, Error("cannot prepare"));
    return false;
}

bool CHistoryDatabase::MoveAside(std::string* pstrNotice, std::string* pstrError)
{
    // The connection must be gone before the rename, or it would go on using the moved file.
    Close();
    const std::string strBase = m_strPath + ".damaged-" + QDate::currentDate().toString(Qt::ISODate).toStdString();
    std::string strAside = strBase;
    // The first damaged file of a day gets the plain name, the next ones end in -2, -3 and so on,
    // so earlier copies are kept.
    for (int n = 2; Exists(strAside) && n < 1000; ++n)
        strAside = strBase + "-" + std::to_string(n);
    if (::rename(m_strPath.c_str(), strAside.c_str()) != 0) {
        // Another program found the damage first and has moved it.
        if (errno == ENOENT)
            return true;
        SetError(pstrError, m_strPath + " is damaged and cannot be moved aside: " + std::strerror(errno));
        return false;
    }
    // The write-ahead log belongs to the damaged file; the shared-memory
    // index is rebuilt from whatever file is there.
    ::rename((m_strPath + "-wal").c_str(), (strAside + "-wal").c_str());
    ::unlink((m_strPath + "-shm").c_str());
    SetError(pstrNotice, "The build history was damaged: it was moved to " + strAside + " and a new one begun.");
    return true;
}

// Damage found while inserting leads to one move, one new file and one more try with the same
// record. Other failures leave the connection open, and m_bBusyFailure tells the caller whether a
// lock was the cause. If the new file cannot be opened, the object ends up closed and later calls
// fail at once.
bool CHistoryDatabase::Record(CBuildRecord* pRecord, std::string* pstrError, std::string* pstrNotice)
{
    m_bBusyFailure = false;
    if (!m_pDb) {
        SetError(pstrError, "the history is not open");
        return false;
    }
    int nCode = SQLITE_OK;
    if (Insert(pRecord, pstrError, &nCode))
        return true;
    if (!IsDamage(nCode))
        return false;
    std::string strReason;
    bool bDamaged = false;
    if (!MoveAside(pstrNotice, &strReason) || !OpenFile(EMode::ReadWrite, &strReason, &bDamaged)) {
        Close();
        SetError(pstrError, strReason);
        return false;
    }
    return Insert(pRecord, pstrError, &nCode);
}

// Writes the build and all its steps in one transaction, so readers see the whole build or nothing
// of it. The record's id is set only after the commit.
bool CHistoryDatabase::Insert(CBuildRecord* pRecord, std::string* pstrError, int* pnCode)
{
    // Every failure leaves through here. The code and message are read first, because the resets
    // and the rollback can change them; the resets make both statements usable for a later try.
    auto Fail = [&](const char* pszWhat) {
        *pnCode = sqlite3_extended_errcode(m_pDb);
        m_bBusyFailure = (*pnCode & 0xff) == SQLITE_BUSY || (*pnCode & 0xff) == SQLITE_LOCKED;
        SetError(pstrError, Error(pszWhat));
        sqlite3_reset(m_pInsertBuild);
        sqlite3_reset(m_pInsertStep);
        // Autocommit is on when no transaction is open, either because BEGIN failed or because
        // SQLite has already rolled back by itself; a ROLLBACK would then be an error.
        if (!sqlite3_get_autocommit(m_pDb))
            sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail("cannot begin");

    const CBuildRecord& r = *pRecord;
    sqlite3_stmt* const b = m_pInsertBuild;
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the record's strings must
    // stay unchanged until the statement has run.
    sqlite3_bind_text(b, 1, r.strScript.data(), static_cast<int>(r.strScript.size()), SQLITE_STATIC);
    sqlite3_bind_int64(b, 2, r.nStartMs);
    sqlite3_bind_int64(b, 3, r.nEndMs);
    sqlite3_bind_text(b, 4, OutcomeWord(r.outcome), -1, SQLITE_STATIC);
    sqlite3_bind_int64(b, 5, r.nTotalMs);
    sqlite3_bind_int(b, 6, r.nSucceeded);
    sqlite3_bind_int(b, 7, r.nFailed);
    sqlite3_bind_int(b, 8, r.nStopped);
    sqlite3_bind_int(b, 9, r.nNotRun);
    sqlite3_bind_int64(b, 10, r.nQuestionMs);
    if (sqlite3_step(b) != SQLITE_DONE)
        return Fail("cannot record the build");
    sqlite3_reset(b);
    // Read before the steps go in, since each of their inserts changes the last row id.
    const qint64 nId = sqlite3_last_insert_rowid(m_pDb);

    sqlite3_stmt* const s = m_pInsertStep;
    for (size_t i = 0; i < r.steps.size(); ++i) {
        const CStepRecord& step = r.steps[i];
        sqlite3_bind_int64(s, 1, nId);
        // The index from 0 records the order of the steps within the build.
        sqlite3_bind_int64(s, 2, static_cast<qint64>(i));
        sqlite3_bind_text(s, 3, StepKindWord(step.kind), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, step.strName.data(), static_cast<int>(step.strName.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 5, step.strCommand.data(), static_cast<int>(step.strCommand.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 6, step.nStartMs);
        sqlite3_bind_int64(s, 7, step.nMilliseconds);
        sqlite3_bind_text(s, 8, StepResultWord(step.result), -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 9, step.dwExitCode);
        sqlite3_bind_int(s, 10, step.nErrors);
        sqlite3_bind_int(s, 11, step.nWarnings);
        if (sqlite3_step(s) != SQLITE_DONE)
            return Fail("cannot record a step");
        // Without the reset, binding the next step's values would be refused. Old values survive a
        // reset, but each pass binds all eleven again.
        sqlite3_reset(s);
    }
    if (sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail("cannot commit");
    // Drops the pointers into the record, which the caller may free while the statements live on.
    sqlite3_clear_bindings(b);
    sqlite3_clear_bindings(s);
    pRecord->nId = nId;
    return true;
}
