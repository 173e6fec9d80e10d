#include "exec/BuildReport.h"

#include <cstdio>

namespace {

// A step that could not start at all reports this code.
constexpr DWORD kStartFailed = 0xFFFFFFFF;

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
    const long long nTenths = (nMilliseconds + 50) / 100;
    if (nTenths < 100)
        return Format("%lld.%lld s", nTenths / 10, nTenths % 10);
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

std::string FormatSummaryText(const BUILDSUMMARY& summary)
{
    const char* pszOutcome = summary.bStopped ? "stopped" : (summary.bAnyStepFailed ? "failed" : "succeeded");
    return std::string("Build ") + pszOutcome + ": " + std::to_string(summary.nSucceeded) + " succeeded, "
        + std::to_string(summary.nFailed) + " failed, " + std::to_string(summary.nStopped) + " stopped, "
        + std::to_string(summary.nNotRun) + " not run; total " + FormatDuration(summary.nMilliseconds)
        + (summary.nQuestions > 0 ? ", " + FormatDuration(summary.nWaitMilliseconds) + " of it waiting for an answer"
                                  : std::string());
}

std::string FormatSummary(const BUILDSUMMARY& summary)
{
    return "==> " + FormatSummaryText(summary);
}
