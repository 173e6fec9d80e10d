#pragma once
// The history database: one SQLite file (history.sqlite3) in the history
// directory, in WAL mode so that readers never wait for a writer and several
// windows and headless runs can record at once. The schema carries its
// version (PRAGMA user_version) and is brought up from any older version by
// the migrations in HistorySchema; a file of a newer version is left as it is
// and the history is off.
//
// Faults never reach a build: every call returns FALSE with the reason, and a
// failed open means "history off" for the run. A file that SQLite finds
// damaged is moved aside as history.sqlite3.damaged-<date> (its write-ahead
// log with it) and a new one is begun; the notice says so once.
//
// "Last" and "newest first" mean the order builds were recorded, which is
// the order they ended: of two builds that ran at once, the one that ended
// later is the last, whichever began first.
//
// One object is one connection, for one thread at a time.
#include "history/HistoryRecord.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class CQuery;
struct CBound;

class CHistoryDatabase
{
public:
    enum class EMode {
        ReadWrite, // creates the directory and the file as needed
        ReadOnly,  // for queries: creates nothing; a missing file is an empty history
    };

    CHistoryDatabase() = default;
    ~CHistoryDatabase();
    CHistoryDatabase(const CHistoryDatabase&) = delete;
    CHistoryDatabase& operator=(const CHistoryDatabase&) = delete;

    // FALSE: the history is off and *pstrReason says why, in words for one
    // line ("/home/u/.local/state/forgekit is not a directory"). *pstrNotice
    // (may be null) gets a line when a damaged file was moved aside; it is
    // left alone otherwise. nBusyMs bounds each wait for another writer.
    bool Open(const std::string& strDirectory, EMode mode, std::string* pstrReason, std::string* pstrNotice,
              int nBusyMs = 2000);
    void Close();
    // From now on, each wait for another writer lasts at most nMs.
    void SetBusyTimeout(int nMs);
    bool IsOpen() const { return m_pDb != nullptr; }
    // Open without a file: ReadOnly on a directory that holds no history.
    bool IsEmpty() const { return m_bEmpty; }
    const std::string& Path() const { return m_strPath; }

    // Stores the build and its steps in one transaction and sets
    // pRecord->nId. A damaged file found on the way is moved aside and the
    // record goes into the new one (*pstrNotice says so).
    bool Record(CBuildRecord* pRecord, std::string* pstrError, std::string* pstrNotice = nullptr);
    // After a failed Record: TRUE when only the wait for other writers ran
    // out, so the next record may well succeed.
    bool LastFailureWasBusy() const { return m_bBusyFailure; }

    // The last nLimit builds of the script, newest first, with their steps.
    bool LastBuilds(const std::string& strScript, int nLimit, std::vector<CBuildRecord>* pBuilds,
                    std::string* pstrError);
    // The last n runs of one target of the script, newest first.
    bool LastTargetRuns(const std::string& strScript, const std::string& strTarget, int n,
                        std::vector<CStepRecord>* pRuns, std::string* pstrError);
    // The durations of the target's last n successful runs, newest first.
    bool LastSuccessfulDurations(const std::string& strScript, const std::string& strTarget, int n,
                                 std::vector<qint64>* pDurations, std::string* pstrError);
    // The targets that failed or were stopped in the script's last build, in
    // the order they ran; empty when there is no build or nothing failed.
    bool FailedInLastBuild(const std::string& strScript, std::vector<std::string>* pTargets,
                           std::string* pstrError);
    // The total of the script's last build that ran exactly these targets (in
    // this order); *pbFound FALSE when there is none.
    bool LastTotalOfSameTargets(const std::string& strScript, const std::vector<std::string>& targets,
                                qint64* pnTotalMs, bool* pbFound, std::string* pstrError);

    // The version this program writes.
    static int SchemaVersion();

private:
    bool OpenFile(EMode mode, std::string* pstrReason, bool* pbDamaged);
    bool MoveAside(std::string* pstrNotice, std::string* pstrError);
    bool Prepare(sqlite3_stmt** ppStmt, const char* pszSql, std::string* pstrError);
    bool Insert(CBuildRecord* pRecord, std::string* pstrError, int* pnCode);
    bool ReadSteps(CBuildRecord* pBuild, std::string* pstrError);
    // Runs the query with the values bound to ?1, ?2, ... and hands each row
    // to fnRow until it returns FALSE. An empty history has no rows.
    bool Rows(const char* pszSql, std::initializer_list<CBound> values, const std::function<bool(const CQuery&)>& fnRow,
              std::string* pstrError);
    std::string Error(const char* pszWhat) const;

    sqlite3* m_pDb = nullptr;
    sqlite3_stmt* m_pInsertBuild = nullptr;
    sqlite3_stmt* m_pInsertStep = nullptr;
    std::string m_strDirectory;
    std::string m_strPath;
    int m_nBusyMs = 2000;
    bool m_bEmpty = false;
    bool m_bBusyFailure = false;
};
