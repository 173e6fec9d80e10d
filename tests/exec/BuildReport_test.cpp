// The tool's own lines about a build, as both front ends show them.
#include "exec/BuildReport.h"

#include <gtest/gtest.h>

TEST(BuildReport, DurationsAsPeopleReadThem)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0.0 s"},       {49, "0.0 s"},         {840, "0.8 s"},     {9949, "9.9 s"},
        {9950, "10 s"},     {12000, "12 s"},       {59499, "59 s"},    {59500, "1 min 0 s"},
        {184000, "3 min 4 s"}, {3600000, "60 min 0 s"}, {-5, "0.0 s"},
    };
    for (const auto& [nMs, pszText] : cases)
        EXPECT_EQ(FormatDuration(nMs), pszText) << nMs;
}

TEST(BuildReport, StepLinesAndSummary)
{
    BUILDSTEP step;
    step.strName = "hello";
    step.strCommand = "sh steps/compile.sh Hello";
    step.nNumber = 2;
    step.nCount = 5;
    EXPECT_EQ(FormatStepHeader(step), "==> [2/5] hello: sh steps/compile.sh Hello");
    // The command as written, with the base directory put in where it is named.
    step.strCommand = "sh %BaseDir%/steps/compile.sh '%basedir%'";
    step.strBaseDir = "/src/My \"Projects\"";
    EXPECT_EQ(FormatStepHeader(step), "==> [2/5] hello: sh /src/My \"Projects\"/steps/compile.sh '/src/My \"Projects\"'");
    step.strCommand = "sh steps/compile.sh Hello";

    const struct { EStepResult result; DWORD dwCode; const char* pszEnd; const char* pszTarget; } ends[] = {
        {EStepResult::Succeeded, 0, "<== hello: succeeded after 1.2 s", "    hello: succeeded, 1.2 s"},
        {EStepResult::Failed, 2, "<== hello: failed (exit code 2) after 1.2 s", "    hello: failed (exit code 2), 1.2 s"},
        {EStepResult::Failed, 0xFFFFFFFF, "<== hello: failed to start after 1.2 s", "    hello: failed to start, 1.2 s"},
        {EStepResult::Stopped, 0x00F22ADF, "<== hello: stopped after 1.2 s", "    hello: stopped, 1.2 s"},
        {EStepResult::NotRun, 0, "<== hello: not run", "    hello: not run"},
    };
    for (const auto& e : ends) {
        EXPECT_EQ(FormatStepEnd(step, e.result, e.dwCode, 1200), e.pszEnd);
        EXPECT_EQ(FormatTargetSummary({"hello", true, e.result, e.dwCode, 1200}), e.pszTarget);
    }

    BUILDSUMMARY summary;
    summary.nSucceeded = 2;
    summary.nFailed = 1;
    summary.nNotRun = 1;
    summary.nMilliseconds = 184000;
    summary.bAnyStepFailed = true;
    EXPECT_EQ(FormatSummary(summary), "==> Build failed: 2 succeeded, 1 failed, 0 stopped, 1 not run; total 3 min 4 s");
    EXPECT_EQ(FormatSummaryText(summary), "Build failed: 2 succeeded, 1 failed, 0 stopped, 1 not run; total 3 min 4 s");
    summary.bStopped = true;
    EXPECT_EQ(FormatSummary(summary).substr(0, 18), "==> Build stopped:");
    summary = BUILDSUMMARY();
    EXPECT_EQ(FormatSummary(summary), "==> Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 0.0 s");
    // After a question the waiting is said apart, also when it was short;
    // without one nothing is said of it.
    summary.nMilliseconds = 14200;
    summary.nWaitMilliseconds = 12100;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s");
    summary.nQuestions = 1;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s, "
                                          "12 s of it waiting for an answer");
    summary.nWaitMilliseconds = 0;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s, "
                                          "0.0 s of it waiting for an answer");
}
