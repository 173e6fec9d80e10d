/*
 * Builds up one record in memory as the events of a build arrive, and gives it away at the end.
 * Each StepEnded appends a step and notes the plan position of a target; BuildEnded compares those
 * positions with the summary to add the targets that never reported. BuildStarting must come
 * first, since it clears what an earlier build left and sets the script and start time.
 */
#include "history/HistoryRecorder.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

EBuildOutcome OutcomeOf(const BUILDSUMMARY& summary)
{
    // A stop outweighs a failure: a build with a failed step that was then stopped is recorded as
    // Stopped.
    if (summary.bStopped)
        return EBuildOutcome::Stopped;
    return summary.bAnyStepFailed ? EBuildOutcome::Failed : EBuildOutcome::Succeeded;
}

std::string RealScriptPath(const std::string& strPath)
{
    const QFileInfo info(QString::fromStdString(strPath));
    // Qt returns an empty canonical path when the file does not exist.
    const QString strReal = info.canonicalFilePath();
    return (strReal.isEmpty() ? info.absoluteFilePath() : strReal).toStdString();
}

void CHistoryRecorder::BuildStarting(const std::string& strScriptPath)
{
    m_record = CBuildRecord();
    m_record.strScript = RealScriptPath(strScriptPath);
    m_record.nStartMs = NowMs();
    m_nStepStartMs = 0;
    m_reportedItems.clear();
}

void CHistoryRecorder::StepStarting(const BUILDSTEP&)
{
    m_nStepStartMs = NowMs();
}

void CHistoryRecorder::StepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    CStepRecord record;
    record.kind = step.kind;
    record.strName = step.strName;
    record.strCommand = step.strCommand;
    // Zero means that no StepStarting came for this step; the reset below keeps the next step from
    // inheriting this one's start.
    record.nStartMs = m_nStepStartMs != 0 ? m_nStepStartMs : NowMs();
    record.nMilliseconds = nMilliseconds;
    record.result = result;
    record.dwExitCode = result == EStepResult::NotRun ? 0 : dwCode;
    m_record.steps.push_back(std::move(record));
    m_nStepStartMs = 0;
    if (step.kind == EStepKind::Target)
        m_reportedItems.push_back(step.nItem);
}

void CHistoryRecorder::StepProblems(int nErrors, int nWarnings)
{
    if (m_record.steps.empty())
        return;
    m_record.steps.back().nErrors = nErrors;
    m_record.steps.back().nWarnings = nWarnings;
}

CBuildRecord CHistoryRecorder::BuildEnded(const BUILDSUMMARY& summary)
{
    m_record.nEndMs = NowMs();
    m_record.outcome = OutcomeOf(summary);
    m_record.nTotalMs = summary.nMilliseconds;
    m_record.nSucceeded = summary.nSucceeded;
    m_record.nFailed = summary.nFailed;
    m_record.nStopped = summary.nStopped;
    m_record.nNotRun = summary.nNotRun;
    m_record.nQuestionMs = summary.nWaitMilliseconds;
    // The index is the plan position that StepEnded took from nItem. With targets 0, 1 and 2
    // selected and 0 and 1 reported, only 2 is added, as a target not run, by the defaults of
    // CStepRecord.
    for (size_t i = 0; i < summary.targets.size(); ++i) {
        const TARGETRESULT& target = summary.targets[i];
        if (!target.bSelected
            || std::find(m_reportedItems.begin(), m_reportedItems.end(), static_cast<int>(i)) != m_reportedItems.end())
            continue;
        CStepRecord record;
        record.strName = target.strName;
        record.nStartMs = m_record.nEndMs;
        m_record.steps.push_back(std::move(record));
    }
    m_reportedItems.clear();
    CBuildRecord finished = std::move(m_record);
    // A moved-from record has no defined content, so it is replaced by a fresh one.
    m_record = CBuildRecord();
    return finished;
}
