// The questions the history answers. "Last" is the order of recording (the
// id), so every query walks an index backwards and stops at its limit.
#include "history/HistoryDatabase.h"

#include "history/HistoryQuery.h"

namespace {

// ReadBuildRow reads these by number, so the order here and the numbers there must change
// together.
const char kBuildColumns[] =
    "id, script, started_ms, ended_ms, outcome, total_ms, succeeded, failed, stopped, not_run, question_ms";

void ReadBuildRow(const CQuery& query, CBuildRecord* pBuild)
{
    pBuild->nId = query.Int(0);
    pBuild->strScript = query.Text(1);
    pBuild->nStartMs = query.Int(2);
    pBuild->nEndMs = query.Int(3);
    OutcomeFromWord(query.Text(4), &pBuild->outcome);
    pBuild->nTotalMs = query.Int(5);
    pBuild->nSucceeded = static_cast<int>(query.Int(6));
    pBuild->nFailed = static_cast<int>(query.Int(7));
    pBuild->nStopped = static_cast<int>(query.Int(8));
    pBuild->nNotRun = static_cast<int>(query.Int(9));
    pBuild->nQuestionMs = query.Int(10);
}

// The same bond holds with ReadStepRow. LastTargetRuns spells out these nine columns again with
// the prefix "s.", because its join brings in a second started_ms from builds; a new column must
// go into both lists.
const char kStepColumns[] = "kind, name, command, started_ms, duration_ms, result, exit_code, errors, warnings";

void ReadStepRow(const CQuery& query, int nFirst, CStepRecord* pStep)
{
    StepKindFromWord(query.Text(nFirst), &pStep->kind);
    pStep->strName = query.Text(nFirst + 1);
    pStep->strCommand = query.Text(nFirst + 2);
    pStep->nStartMs = query.Int(nFirst + 3);
    pStep->nMilliseconds = query.Int(nFirst + 4);
    StepResultFromWord(query.Text(nFirst + 5), &pStep->result);
    pStep->dwExitCode = static_cast<DWORD>(query.Int(nFirst + 6));
    pStep->nErrors = static_cast<int>(query.Int(nFirst + 7));
    pStep->nWarnings = static_cast<int>(query.Int(nFirst + 8));
}

} // namespace

// TRUE means the reading went well, not that a row came. The empty history is tested before the
// connection because it has none, and would otherwise be reported as not open.
bool CHistoryDatabase::Rows(const char* pszSql, std::initializer_list<CBound> values,
                            const std::function<bool(const CQuery&)>& fnRow, std::string* pstrError)
{
    if (m_bEmpty)
        return true;
    if (!m_pDb) {
        SetError(pstrError, "the history is not open");
        return false;
    }
    CQuery query(m_pDb, pszSql);
    if (!query.Prepared()) {
        SetError(pstrError, Error("cannot read"));
        return false;
    }
    // SQLite counts parameters from 1, hence the increment before each use: {strScript, 5} binds
    // the script to ?1 and 5 to ?2.
    int nIndex = 0;
    for (const CBound& value : values) {
        if (value.pstrText)
            query.Bind(++nIndex, *value.pstrText);
        else
            query.Bind(++nIndex, value.nValue);
    }
    int nStep;
    // A FALSE from fnRow is the caller having enough, not a fault, so the result is still TRUE;
    // the query's destructor finalizes the unfinished statement.
    while ((nStep = query.Step()) == SQLITE_ROW)
        if (!fnRow(query))
            return true;
    // Reading can fail after some rows were handed over, so a caller that gets FALSE may hold a
    // partly filled result.
    if (nStep != SQLITE_DONE) {
        SetError(pstrError, Error("cannot read"));
        return false;
    }
    return true;
}

bool CHistoryDatabase::ReadSteps(CBuildRecord* pBuild, std::string* pstrError)
{
    // The primary key of steps is (build_id, position), so the rows of one build already lie in
    // this order. The steps are appended to the record, which must therefore come with none.
    const std::string strSql = std::string("SELECT ") + kStepColumns + " FROM steps WHERE build_id = ?1 ORDER BY position";
    return Rows(strSql.c_str(), {pBuild->nId}, [&](const CQuery& row) {
        pBuild->steps.emplace_back();
        ReadStepRow(row, 0, &pBuild->steps.back());
        return true;
    }, pstrError);
}

// Works in two passes: first the build rows, then the steps of each build by its id. No build at
// all leaves the list empty and is a success. SQLite takes a negative limit as no limit, and 0
// gives no builds.
bool CHistoryDatabase::LastBuilds(const std::string& strScript, int nLimit, std::vector<CBuildRecord>* pBuilds,
                                  std::string* pstrError)
{
    pBuilds->clear();
    const std::string strSql = std::string("SELECT ") + kBuildColumns
        + " FROM builds WHERE script = ?1 ORDER BY id DESC LIMIT ?2";
    const bool bRead = Rows(strSql.c_str(), {strScript, static_cast<qint64>(nLimit)}, [&](const CQuery& row) {
        pBuilds->emplace_back();
        ReadBuildRow(row, &pBuilds->back());
        return true;
    }, pstrError);
    if (!bRead)
        return false;
    // The list has stopped growing here, so the pointers handed to ReadSteps stay valid.
    for (CBuildRecord& build : *pBuilds)
        if (!ReadSteps(&build, pstrError))
            return false;
    return true;
}

bool CHistoryDatabase::LastTargetRuns(const std::string& strScript, const std::string& strTarget, int n,
                                      std::vector<CStepRecord>* pRuns, std::string* pstrError)
{
    pRuns->clear();
    // SQLite keeps the table order of a CROSS JOIN: it walks steps_of_target (name, build_id)
    // backwards and looks up each build to check its script. With a plain JOIN the planner could
    // begin at builds and have to sort. The limit counts only rows that pass every test, so runs
    // of a target of the same name in another script do not use it up.
    return Rows("SELECT s.kind, s.name, s.command, s.started_ms, s.duration_ms, s.result, s.exit_code,"
                " s.errors, s.warnings FROM steps s CROSS JOIN builds b ON b.id = s.build_id"
                " WHERE s.name = ?2 AND s.kind = 'target' AND s.result <> 'not run' AND b.script = ?1"
                " ORDER BY s.build_id DESC LIMIT ?3",
                {strScript, strTarget, static_cast<qint64>(n)}, [&](const CQuery& row) {
                    pRuns->emplace_back();
                    ReadStepRow(row, 0, &pRuns->back());
                    return true;
                }, pstrError);
}

bool CHistoryDatabase::LastSuccessfulDurations(const std::string& strScript, const std::string& strTarget, int n,
                                               std::vector<qint64>* pDurations, std::string* pstrError)
{
    pDurations->clear();
    // Joined in the same order as in LastTargetRuns, for the same reason. Only the step's own
    // result is tested, so a target that succeeded in a build that failed later still counts.
    return Rows("SELECT s.duration_ms FROM steps s CROSS JOIN builds b ON b.id = s.build_id"
                " WHERE s.name = ?2 AND s.kind = 'target' AND s.result = 'succeeded' AND b.script = ?1"
                " ORDER BY s.build_id DESC LIMIT ?3",
                {strScript, strTarget, static_cast<qint64>(n)}, [&](const CQuery& row) {
                    pDurations->push_back(row.Int(0));
                    return true;
                }, pstrError);
}

bool CHistoryDatabase::FailedInLastBuild(const std::string& strScript, std::vector<std::string>* pTargets,
                                         std::string* pstrError)
{
    pTargets->clear();
    // Without a build the inner query gives NULL, which equals no build_id, so the list stays
    // empty and the call succeeds. If the last build had A succeeded, B failed and C not run, only
    // B is listed.
    return Rows("SELECT name FROM steps WHERE build_id = (SELECT id FROM builds WHERE script = ?1"
                " ORDER BY id DESC LIMIT 1)"
                " AND kind = 'target' AND result IN ('failed', 'stopped') ORDER BY position",
                {strScript}, [&](const CQuery& row) {
                    pTargets->push_back(row.Text(0));
                    return true;
                }, pstrError);
}

bool CHistoryDatabase::LastTotalOfSameTargets(const std::string& strScript, const std::vector<std::string>& targets,
                                              qint64* pnTotalMs, bool* pbFound, std::string* pstrError)
{
    *pbFound = false;
    // Names cannot hold a line break (a script's value is one line), so the
    // joined list stands for the list. Only the recent builds are looked at:
    // a set of targets not built for a hundred builds has no useful total.
    std::string strWanted;
    // The break goes between names only, as group_concat places it: the targets "a" and "b" give
    // "a\nb", which does not match a build that had "b" before "a".
    for (size_t i = 0; i < targets.size(); ++i)
        strWanted += (i ? "\n" : "") + targets[i];
    // The inner SELECT puts the names in step order before they are joined, and its kind test
    // leaves pre-build and post-build steps out. A build without targets gives NULL, which Text
    // reads as an empty string, so it matches an empty list.
    return Rows("SELECT total_ms, (SELECT group_concat(name, char(10)) FROM"
                " (SELECT name FROM steps WHERE build_id = b.id AND kind = 'target' ORDER BY position))"
                " FROM builds b WHERE script = ?1 ORDER BY id DESC LIMIT 100",
                {strScript}, [&](const CQuery& row) {
                    // TRUE goes on to the next older build; the first match ends the walk, so the
                    // newest total wins.
                    if (row.Text(1) != strWanted)
                        return true;
                    *pnTotalMs = row.Int(0);
                    *pbFound = true;
                    return false;
                }, pstrError);
}
