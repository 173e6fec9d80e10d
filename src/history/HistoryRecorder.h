#pragma once
// Collects the record of one build from what the engine reports, so that the
// session only forwards its events: BuildStarting before the engine runs,
// StepStarting and StepEnded from IBuildEvents, the problem counts of a
// step's log, and BuildEnded with the summary (which brings the time the
// questions waited), which gives the whole record back. Touches no file and
// no database: recording costs a few vector appends per step.
#include "history/HistoryRecord.h"

class CHistoryRecorder
{
public:
    // strScriptPath may be relative or a symbolic link: the record keeps the
    // real path, so every way of naming a script finds the same history.
    void BuildStarting(const std::string& strScriptPath);
    void StepStarting(const BUILDSTEP& step);
    // A step refused by a stop request ends without having started; it is
    // recorded as not run, beginning and ending at once.
    void StepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds);
    // The problems the log counted in the output of the step that ended last.
    void StepProblems(int nErrors, int nWarnings);
    // The finished record; the recorder is ready for the next build. A
    // selected target the build never came to (it ended before) is added as
    // not run, so the record lists every target the build meant to run.
    CBuildRecord BuildEnded(const BUILDSUMMARY& summary);

    const CBuildRecord& Current() const { return m_record; }

private:
    CBuildRecord m_record;
    qint64 m_nStepStartMs = 0;
    std::vector<int> m_reportedItems; // plan positions of the targets reported
};

// The outcome the summary line names.
EBuildOutcome OutcomeOf(const BUILDSUMMARY& summary);

// The path with every symbolic link resolved; the absolute path when it
// cannot be resolved (a script since removed).
std::string RealScriptPath(const std::string& strPath);
