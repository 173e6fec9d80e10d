/*
 * Joins a recorder, a writer, a log keeper and a read-only database for one run. A finished build
 * becomes a record, is compared with earlier builds, and then its log goes to the keeper and the
 * record to the writer. Questions share one reader that is opened at the first of them; without a
 * reader the answers are made from empty results, and error texts of queries are dropped.
 */
#include "history/BuildHistory.h"

#include "history/HistoryLocation.h"

CBuildHistory::CBuildHistory(const std::string& strDirectory, MessageFn fnMessage)
    : m_strDirectory(strDirectory)
    , m_writer(strDirectory, fnMessage)
{
    // With the writer off there is no keeper, so its users test the pointer first.
    if (m_writer.IsOn())
        m_pKeeper = std::make_unique<CLogKeeper>(strDirectory, fnMessage);
}

CBuildHistory::~CBuildHistory() = default;

std::vector<std::string> CBuildHistory::TakeOpenLines()
{
    std::vector<std::string> lines;
    if (m_bOpenLinesTaken)
        return lines;
    m_bOpenLinesTaken = true;
    if (!m_writer.OpenNotice().empty())
        lines.push_back(m_writer.OpenNotice());
    if (!m_writer.IsOn())
        lines.push_back(HistoryOffLine(m_writer.OffReason()));
    return lines;
}

void CBuildHistory::BuildEnded(const BUILDSUMMARY& summary, const std::string& strLogFile)
{
    CBuildRecord record = m_recorder.BuildEnded(summary);
    // Cleared before the early return, so an earlier build's comparison is not shown for this one.
    m_strTotalTrend.clear();
    if (!m_writer.IsOn())
        return;
    std::vector<std::string> targets;
    for (const TARGETRESULT& target : summary.targets)
        if (target.bSelected)
            targets.push_back(target.strName);
    // This must come before Record queues the build, or the build could be compared with itself.
    m_strTotalTrend = TotalTrend(record.strScript, targets, summary.nMilliseconds);
    // Copied while the record is still whole: KeepLog reads both members, and the move below gives
    // the record away.
    m_strLastScript = record.strScript;
    m_nLastStartMs = record.nStartMs;
    KeepLog(strLogFile);
    m_writer.Record(std::move(record));
}

void CBuildHistory::KeepLog(const std::string& strLogFile)
{
    std::string strError;
    if (!strLogFile.empty() && m_writer.IsOn() && m_pKeeper && !m_strLastScript.empty())
        m_pKeeper->Keep(strLogFile, m_strLastScript, m_nLastStartMs, &strError);
}

void CBuildHistory::Flush()
{
    m_writer.Flush();
    if (m_pKeeper)
        m_pKeeper->Flush();
}

CHistoryDatabase* CBuildHistory::Reader()
{
    if (!m_writer.IsOn())
        return nullptr;
    if (!m_bReaderTried) {
        // Set before the attempt, so a failed open is not repeated for each question.
        m_bReaderTried = true;
        // Reads wait for no writer in WAL mode; a short time-out covers a
        // checkpoint in progress.
        std::string strReason;
        m_reader.Open(m_strDirectory, CHistoryDatabase::EMode::ReadOnly, &strReason, nullptr, 50);
    }
    // An empty history counts as usable: nothing recorded is no failure.
    return m_reader.IsOpen() || m_reader.IsEmpty() ? &m_reader : nullptr;
}

CTrendWords CBuildHistory::TargetTrend(const std::string& strScript, const std::string& strTarget, qint64 nMilliseconds)
{
    std::vector<qint64> past;
    std::string strError;
    if (CHistoryDatabase* pDb = Reader())
        pDb->LastSuccessfulDurations(strScript, strTarget, 5, &past, &strError);
    return TrendWords(nMilliseconds, past);
}

std::string CBuildHistory::TargetTooltip(const std::string& strScript, const std::string& strTarget)
{
    std::vector<CStepRecord> runs;
    std::string strError;
    if (CHistoryDatabase* pDb = Reader())
        pDb->LastTargetRuns(strScript, strTarget, 10, &runs, &strError);
    return TrendTooltip(runs);
}

std::vector<std::string> CBuildHistory::FailedLastTime(const std::string& strScript)
{
    std::vector<std::string> targets;
    std::string strError;
    if (CHistoryDatabase* pDb = Reader())
        pDb->FailedInLastBuild(strScript, &targets, &strError);
    return targets;
}

std::string CBuildHistory::TotalTrend(const std::string& strScript, const std::vector<std::string>& targets,
                                      qint64 nMilliseconds)
{
    // bFound tells a missing earlier build from one whose total was 0 ms.
    qint64 nLast = 0;
    bool bFound = false;
    std::string strError;
    if (CHistoryDatabase* pDb = Reader())
        pDb->LastTotalOfSameTargets(strScript, targets, &nLast, &bFound, &strError);
    return TotalTrendWords(nMilliseconds, nLast, bFound);
}
