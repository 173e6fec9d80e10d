/*
 * Renders recorded builds as text for people or as JSON for programs, in the order given. The text
 * turns each record back into the engine's summary and target structures, so that the formatters
 * of BuildReport word it; the JSON is written field by field from the records. Neither reads the
 * database: the caller passes the builds with their steps already loaded.
 */
#include "history/HistoryText.h"

#include "history/HistoryRecorder.h"

#include "exec/BuildReport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The time zone is part of the result: 0 gives "1970-01-01T00:00:00.000Z".
QString Utc(qint64 nMs)
{
    return QDateTime::fromMSecsSinceEpoch(nMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Fills in the counts, the flags and the total; the targets and the waiting time stay at their
// defaults.
BUILDSUMMARY SummaryOf(const CBuildRecord& build)
{
    BUILDSUMMARY summary;
    summary.nSucceeded = build.nSucceeded;
    summary.nFailed = build.nFailed;
    summary.nStopped = build.nStopped;
    summary.nNotRun = build.nNotRun;
    summary.bStopped = build.outcome == EBuildOutcome::Stopped;
    // Set for a stopped build too. OutcomeOf tests bStopped first, so the summary still gives back
    // the recorded outcome.
    summary.bAnyStepFailed = build.outcome != EBuildOutcome::Succeeded;
    summary.nMilliseconds = build.nTotalMs;
    return summary;
}

} // namespace

std::string FormatHistoryText(const std::string& strScript, const std::vector<CBuildRecord>& builds)
{
    if (builds.empty())
        return "No builds of " + strScript + " are recorded.\n";
    std::string strOut;
    for (const CBuildRecord& build : builds) {
        // The text shows local time, while the JSON uses UTC.
        strOut += QDateTime::fromMSecsSinceEpoch(build.nStartMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
            + "  " + FormatSummaryText(SummaryOf(build)) + "\n";
        for (const CStepRecord& step : build.steps) {
            // Pre-build and post-build steps are left out of the text; the JSON lists them with
            // their kind.
            if (step.kind != EStepKind::Target)
                continue;
            TARGETRESULT target;
            target.strName = step.strName;
            target.bSelected = true;
            target.result = step.result;
            target.dwCode = step.dwExitCode;
            target.nMilliseconds = step.nMilliseconds;
            strOut += FormatTargetSummary(target) + "\n";
        }
    }
    return strOut;
}

// With no builds this still gives a whole document with an empty "builds" array, so a reader needs
// no special case. Kinds, results and outcomes use the stored words, so changing one of those
// changes this output as well.
std::string FormatHistoryJson(const std::string& strScript, const std::vector<CBuildRecord>& builds)
{
    QJsonArray jsonBuilds;
    for (const CBuildRecord& build : builds) {
        QJsonArray jsonSteps;
        for (const CStepRecord& step : build.steps) {
            jsonSteps.append(QJsonObject {
                {QStringLiteral("kind"), QString::fromUtf8(StepKindWord(step.kind))},
                {QStringLiteral("name"), QString::fromStdString(step.strName)},
                {QStringLiteral("command"), QString::fromStdString(step.strCommand)},
                {QStringLiteral("started"), Utc(step.nStartMs)},
                {QStringLiteral("duration_ms"), step.nMilliseconds},
                {QStringLiteral("result"), QString::fromUtf8(StepResultWord(step.result))},
                {QStringLiteral("exit_code"), static_cast<qint64>(step.dwExitCode)},
                {QStringLiteral("errors"), step.nErrors},
                {QStringLiteral("warnings"), step.nWarnings},
            });
        }
        // QJsonObject sorts its keys, so the order written here does not show in the output.
        jsonBuilds.append(QJsonObject {
            {QStringLiteral("started"), Utc(build.nStartMs)},
            {QStringLiteral("ended"), Utc(build.nEndMs)},
            {QStringLiteral("outcome"), QString::fromUtf8(OutcomeWord(build.outcome))},
            {QStringLiteral("total_ms"), build.nTotalMs},
            {QStringLiteral("succeeded"), build.nSucceeded},
            {QStringLiteral("failed"), build.nFailed},
            {QStringLiteral("stopped"), build.nStopped},
            {QStringLiteral("not_run"), build.nNotRun},
            {QStringLiteral("question_ms"), build.nQuestionMs},
            {QStringLiteral("steps"), jsonSteps},
        });
    }
    const QJsonObject root {
        {QStringLiteral("script"), QString::fromStdString(strScript)},
        {QStringLiteral("builds"), jsonBuilds},
    };
    // The compact form holds no line breaks of its own, so the whole document is one line.
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

std::string NothingFailedText(const std::string& strScriptPath)
{
    // Names the resolved path, the one BuildStarting records, even when the script was given by a
    // link or a relative path.
    return "Nothing failed in the last build of " + RealScriptPath(strScriptPath) + ".";
}
