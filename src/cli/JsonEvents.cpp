/*
 * Turns the build session's events into compact JSON, one object per line, sent to the sink
 * through Write. OnStepStarting opens a step and zeroes its counts. AppendText then passes the
 * output on and also splits it into whole lines, which CountLine classifies, and OnStepEnded
 * reports the totals. Those totals stay available through StepProblems until the next step starts.
 * Nothing here locks, so the calls must come one at a time, as CSessionTee makes them.
 */
#include "cli/JsonEvents.h"

#include "cli/TerminalOutput.h"
#include "exec/BuildReport.h"
#include "log/Problems.h"
#include "script/BuildScript.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString Text(const std::string& str)
{
    // The explicit size keeps text after an embedded NUL.
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

} // namespace

const char* ResultName(EStepResult result)
{
    switch (result) {
    case EStepResult::Succeeded: return "succeeded";
    case EStepResult::Failed: return "failed";
    case EStepResult::Stopped: return "stopped";
    case EStepResult::NotRun: break;
    }
    return "not run";
}

const char* KindName(EStepKind kind)
{
    switch (kind) {
    case EStepKind::PreBuild: return "pre-build";
    case EStepKind::PostBuild: return "post-build";
    case EStepKind::Target: break;
    }
    return "target";
}

std::string ListTargetsJson(const CBuildScript& script)
{
    QJsonArray targets;
    for (size_t i = 0; i < script.m_Items.size(); ++i) {
        const BUILDITEM& item = script.m_Items[i];
        // -1 means no box, 1 a ticked box, any other value a box without a tick.
        const int nCheck = CheckStateFromSelect(item.szSelect.c_str());
        targets.append(QJsonObject{
            {"number", static_cast<qint64>(i + 1)},
            {"component", Text(item.szComponent)},
            {"comments", Text(item.szComments)},
            {"command", Text(item.szCommand)},
            {"box", nCheck != -1},
            {"ticked", nCheck == 1},
        });
    }
    return QJsonDocument(targets).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

CJsonEventWriter::CJsonEventWriter(CTerminalOutput& sink)
    : m_sink(sink)
{
}

void CJsonEventWriter::Write(const QJsonObject& object)
{
    // Compact JSON holds no raw line break: a "\n" inside a text is escaped, so one object stays
    // one line.
    m_sink.WriteLine(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

void CJsonEventWriter::BuildStarting(const CBuildScript& script, const BUILDPLAN&, int nSteps)
{
    Write({{"event", "build_start"}, {"project", Text(script.m_szProject)}, {"script", Text(script.m_strPath)},
           {"steps", nSteps}});
}

void CJsonEventWriter::AppendText(const QString& strText)
{
    if (strText.isEmpty())
        return;
    // Output between steps (the log channel's last words, a note of the
    // engine) belongs to no step: number 0.
    Write({{"event", "output"}, {"number", m_nStep}, {"text", strText}});
    // Text between steps is written but not counted, since the counters still hold the ended
    // step's totals for StepProblems.
    if (m_nStep > 0)
        m_lines.Feed(strText, [this](QStringView line) { CountLine(line); });
}

void CJsonEventWriter::CountLine(QStringView line)
{
    // As the log's index counts: what the line says itself, as it shows.
    m_shown.Begin(CTextStyle());
    m_shown.Feed(reinterpret_cast<const char16_t*>(line.data()), line.size(), nullptr);
    switch (ClassifyProblemLine(m_shown.Text(), EProblemKind::None)) {
    case EProblemKind::Error: ++m_nErrors; break;
    case EProblemKind::Warning: ++m_nWarnings; break;
    default: break;
    }
}

bool CJsonEventWriter::StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings)
{
    // m_nCountedStep is 0 while a step runs, so this answers only once OnStepEnded is through.
    // After step 3 has ended, asking for step 3 gives its counts; asking for step 2 returns false
    // and leaves both outputs untouched.
    if (step.nNumber != m_nCountedStep)
        return false;
    *pnErrors = m_nErrors;
    *pnWarnings = m_nWarnings;
    return true;
}

void CJsonEventWriter::OnStepStarting(const BUILDSTEP& step)
{
    m_nStep = step.nNumber;
    m_lines.Clear();
    m_nErrors = 0;
    m_nWarnings = 0;
    m_nCountedStep = 0;
    Write({{"event", "step_start"}, {"number", step.nNumber}, {"count", step.nCount}, {"kind", KindName(step.kind)},
           {"name", Text(step.strName)}, {"command", Text(ShownCommand(step))}});
}

void CJsonEventWriter::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    // A last line without "\n" is still in the splitter. It has to be counted before the object is
    // built, or the totals would miss it.
    m_lines.Finish([this](QStringView line) { CountLine(line); });
    // QJsonValue has no constructor for unsigned numbers; qint64 also keeps an exit code above
    // 2147483647 positive.
    Write({{"event", "step_end"}, {"number", step.nNumber}, {"name", Text(step.strName)},
           {"result", ResultName(result)}, {"exit_code", static_cast<qint64>(dwCode)},
           {"duration_ms", nMilliseconds}, {"errors", m_nErrors}, {"warnings", m_nWarnings}});
    m_nCountedStep = step.nNumber;
    // Output from here until the next step starts carries number 0.
    m_nStep = 0;
}

void CJsonEventWriter::OnBuildEnded(const BUILDSUMMARY& summary)
{
    QJsonArray targets;
    for (const TARGETRESULT& target : summary.targets)
        targets.append(QJsonObject{{"name", Text(target.strName)}, {"selected", target.bSelected},
                                   {"result", ResultName(target.result)},
                                   {"exit_code", static_cast<qint64>(target.dwCode)},
                                   {"duration_ms", target.nMilliseconds}});
    // The result rests on bAnyStepFailed alone; a stop by request has its own field, so a reader
    // needs both.
    Write({{"event", "build_end"}, {"result", summary.bAnyStepFailed ? "failed" : "succeeded"},
           {"succeeded", summary.nSucceeded}, {"failed", summary.nFailed}, {"stopped", summary.nStopped},
           {"not_run", summary.nNotRun}, {"stopped_by_request", summary.bStopped},
           {"duration_ms", summary.nMilliseconds}, {"targets", targets}});
}
