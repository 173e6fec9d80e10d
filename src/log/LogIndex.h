#pragma once
// The index of a build's log, kept by a thread of its own as the log grows:
// how many lines it has, checkpoints from which any line can be found and
// drawn without reading the log from its start (a line's start, or a place
// within a long line, each with the style in force there), the problems the
// lines name (errors, warnings, notes, with the file location they point at,
// resolved against the directory make or ninja was in) and the count of
// errors and warnings of each step.
//
// Memory stays bounded whatever the log's size: one checkpoint per
// kCheckpointBytes of log, and at most kMaxProblems problems kept (counting
// goes on beyond them).
#include "log/DiagnosticLinks.h"
#include "log/LogFile.h"
#include "log/Problems.h"
#include "log/TextStyle.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CLogIndex
{
public:
    static constexpr std::int64_t kCheckpointBytes = 16 * 1024;
    static constexpr size_t kMaxProblems = 100000;
    // Only the start of a line is read for a location or a problem.
    static constexpr size_t kLineHeadBytes = 4096;

    struct CCHECKPOINT
    {
        std::int64_t nOffset;    // where reading may start
        std::int64_t nLine;      // the line that holds it
        std::int64_t nLineStart; // where that line starts (nOffset at a line's start)
        CTextStyle style;        // the style in force at nOffset
    };

    struct CPROBLEM
    {
        std::int64_t nLine = 0;
        int nStep = -1;
        EProblemKind eKind = EProblemKind::None;
        bool bLink = false;     // link holds a location of a file that exists
        CDIAGNOSTICLINK link;
    };

    struct CCOUNTS
    {
        int nErrors = 0;
        int nWarnings = 0;
    };

    explicit CLogIndex(CLogFile& file);
    ~CLogIndex();
    CLogIndex(const CLogIndex&) = delete;
    CLogIndex& operator=(const CLogIndex&) = delete;

    // Forgets everything and indexes the log anew from its start: after the
    // log was Reset.
    void Restart();
    // Any thread: the log has grown.
    void Wake();
    // Called on the index thread whenever more of the log is indexed.
    void SetListener(std::function<void()> listener);

    // Any thread. The bytes indexed so far, and the lines in them: every
    // line ended by a line feed, plus the one after the last (maybe empty).
    std::int64_t IndexedSize() const;
    std::int64_t LineCount() const;
    // Both at once, from the same moment.
    void Extent(std::int64_t* pnSize, std::int64_t* pnLines) const;
    // Waits up to nTimeoutMs until at least nSize bytes are indexed.
    bool WaitIndexed(std::int64_t nSize, int nTimeoutMs) const;

    // The last checkpoint at or before the start of nLine.
    CCHECKPOINT CheckpointForLine(std::int64_t nLine) const;
    // The last checkpoint within nLine at or before nOffset, if nLine has
    // one after its start; FALSE otherwise.
    bool CheckpointInLine(std::int64_t nLine, std::int64_t nOffset, CCHECKPOINT* pCheckpoint) const;
    // The last checkpoint of nLine (its start or one within it): FALSE when
    // the line has none.
    bool LastCheckpointOfLine(std::int64_t nLine, CCHECKPOINT* pCheckpoint) const;
    size_t CheckpointCount() const;

    // Problems of lines [nFrom, nTo), in order.
    std::vector<CPROBLEM> ProblemsInLines(std::int64_t nFrom, std::int64_t nTo) const;
    // The next problem with a link after line nLine (or before it), skipping
    // notes; wraps around. FALSE when there is none.
    bool NextLink(std::int64_t nLine, bool bForward, CPROBLEM* pProblem) const;
    // The first error of the log (with a link or not); FALSE when none.
    bool FirstError(CPROBLEM* pProblem) const;
    // The counts of step nStep (see CLogFile::MarkStep), and of the log.
    CCOUNTS StepCounts(int nStep) const;
    CCOUNTS TotalCounts() const;

private:
    // The last checkpoint whose *pKey is at most nUpTo, when it lies in nLine.
    bool LastCheckpointOfLineUpTo(std::int64_t nLine, std::int64_t nUpTo, std::int64_t CCHECKPOINT::*pKey,
                                  CCHECKPOINT* pCheckpoint) const;
    struct CSTATE;
    void ThreadMain();
    void IndexChunk(CSTATE& state, std::int64_t nBase, const std::string& strChunk);
    void EndLine(CSTATE& state);

    CLogFile& m_file;
    mutable std::mutex m_mtx;
    mutable std::condition_variable m_cv;
    bool m_bStop = false;
    bool m_bWoken = false;
    std::uint64_t m_nGeneration = 0;
    std::function<void()> m_listener;

    // Published by the thread under m_mtx.
    std::int64_t m_nIndexed = 0;
    std::int64_t m_nLines = 1;
    std::vector<CCHECKPOINT> m_vecCheckpoints;
    std::vector<CPROBLEM> m_vecProblems;
    std::vector<CCOUNTS> m_vecStepCounts;
    CCOUNTS m_total;
    bool m_bFirstError = false;
    CPROBLEM m_firstError;

    std::thread m_thread;
};
