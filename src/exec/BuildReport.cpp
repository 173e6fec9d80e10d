/*
 * Turns a build's steps, results and finished summary into the text a user reads; it only builds
 * strings from its arguments and keeps no state. The step-end line and the target line share one
 * wording for results, and durations pass through one formatter, so the same outcome reads alike
 * in both. The summary line trusts the totals that CBuildEngine::Run adds up after its last step,
 * so a summary taken earlier would show zero counts.
 */
#include "exec/BuildReport.h"

#include "exec/ShellWords.h"

#include <cstdio>

namespace {

// A step that could not start at all reports this code.
constexpr DWORD kStartFailed = 0xFFFFFFFF;

// The format must consume its arguments as %lld; printf ignores a surplus b, so one-number formats
// can leave it out.
std::string Format(const char* pszFormat, long long a, long long b = 0)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, pszFormat, a, b);
    return szText;
}

} // namespace

std::string FormatDuration(qint64 nMilliseconds)
{
    if (nMilliseconds < 0)
        nMilliseconds = 0;
    // Rounds to the nearest tenth before choosing the form: 9949 ms gives 99 tenths, "9.9 s",
    // while 9950 ms gives 100 and moves on to whole seconds as "10 s", never "10.0 s".
    const long long nTenths = (nMilliseconds + 50) / 100;
    if (nTenths < 100)
        return Format("%lld.%lld s", nTenths / 10, nTenths % 10);
    // Rounded from the milliseconds again, not from the tenths, so no error adds up. 59500 ms
    // becomes 60 and reads "1 min 0 s"; minutes run on past 59, as there is no hour form.
    const long long nSeconds = (nMilliseconds + 500) / 1000;
    if (nSeconds < 60)
        return Format("%lld s", nSeconds);
    return Format("%lld min %lld s", nSeconds / 60, nSeconds % 60);
}

std::string FormatStepHeader(const BUILDSTEP& step)
{
    return "==> [" + std::to_string(step.nNumber) + "/" + std::to_string(step.nCount) + "] " + step.strName
        + ": " + ShownCommand(step);
}

std::string FormatResult(EStepResult result, DWORD dwCode)
{
    switch (result) {
    case EStepResult::Succeeded:
        return "succeeded";
    case EStepResult::Stopped:
        return "stopped";
    case EStepResult::NotRun:
        return "not run";
    case EStepResult::Failed:
        break;
    }
    if (dwCode == kStartFailed)
        return "failed to start";
    return "failed (exit code " + std::to_string(dwCode) + ")";
}

std::string FormatStepEnd(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    std::string strLine = "<== " + step.strName + ": " + FormatResult(result, dwCode);
    // A step refused by a stop request never ran, so its zero time is left out.
    if (result != EStepResult::NotRun)
        strLine += " after " + FormatDuration(nMilliseconds);
    return strLine;
}

std::string FormatTargetSummary(const TARGETRESULT& target)
{
    std::string strLine = "    " + target.strName + ": " + FormatResult(target.result, target.dwCode);
    if (target.result != EStepResult::NotRun)
        strLine += ", " + FormatDuration(target.nMilliseconds);
    return strLine;
}

namespace {

// "2 failed", or "2 failed (1 target, post-build)" when pre- or post-build
// are among them.
std::string CountOf(int nCount, const char* pszWord, EStepResult result, const BUILDSUMMARY& summary)
{
    std::string strText = std::to_string(nCount) + " " + pszWord;
    const bool bPre = summary.preBuild == result;
    const bool bPost = summary.postBuild == result;
    if (!bPre && !bPost)
        return strText;
    // Run has already added pre- and post-build to the failed and stopped totals, so taking them
    // off leaves the targets. With nCount 1 and only pre-build failed this is 0, and the text is
    // "1 failed (pre-build)". The not-run total holds targets alone and must not be passed here.
    const int nTargets = nCount - (bPre ? 1 : 0) - (bPost ? 1 : 0);
    std::string strWhich;
    if (nTargets > 0)
        strWhich = std::to_string(nTargets) + (nTargets == 1 ? " target" : " targets");
    if (bPre)
        strWhich += (strWhich.empty() ? "" : ", ") + std::string("pre-build");
    if (bPost)
        strWhich += (strWhich.empty() ? "" : ", ") + std::string("post-build");
    return strText + " (" + strWhich + ")";
}

} // namespace

std::string FormatSummaryText(const BUILDSUMMARY& summary)
{
    // Stopped is tested first because a stopped step also sets bAnyStepFailed.
    const char* pszOutcome = summary.bStopped ? "stopped" : (summary.bAnyStepFailed ? "failed" : "succeeded");
    return std::string("Build ") + pszOutcome + ": " + std::to_string(summary.nSucceeded) + " succeeded, "
        + CountOf(summary.nFailed, "failed", EStepResult::Failed, summary) + ", "
        + CountOf(summary.nStopped, "stopped", EStepResult::Stopped, summary) + ", "
        + std::to_string(summary.nNotRun) + " not run; total " + FormatDuration(summary.nMilliseconds)
        + (summary.nQuestions > 0 ? ", " + FormatDuration(summary.nWaitMilliseconds) + " of it waiting for an answer"
                                  : std::string());
}

std::string FormatSummary(const BUILDSUMMARY& summary)
{
    return "==> " + FormatSummaryText(summary);
}

std::string FormatFailure(const BUILDSTEP& step, DWORD dwCode)
{
    std::string strWho;
    switch (step.kind) {
    case EStepKind::PreBuild: strWho = "The pre-build step"; break;
    case EStepKind::PostBuild: strWho = "The post-build step"; break;
    case EStepKind::Target: strWho = "Target \"" + step.strName + "\""; break;
    }
    if (dwCode == kStartFailed)
        return strWho + " could not start.";
    return strWho + " failed with exit code " + std::to_string(dwCode) + ".";
}

std::string FormatShellHint(const BUILDSTEP& step, EStepResult result)
{
    if (result != EStepResult::Failed)
        return std::string();
    // Searches the command as written, so a "%basedir%" in it is still unexpanded in the suggested
    // line.
    const std::string strWord = FindShellWord(step.strCommand);
    if (strWord.empty())
        return std::string();
    return "No shell runs a step's command, so \"" + strWord
        + "\" was given to the program as it stands. To run the command in a shell, write it as:\n    "
        + ShellCommandForm(step.strCommand);
}
