// The tool's own lines about a build, as both front ends show them.
#include "exec/BuildReport.h"
#include "exec/ShellWords.h"

#include <gtest/gtest.h>

// Pins the rounding as well as the wording. Under 9950 ms the time shows tenths of a second, so
// 9949 gives "9.9 s"; 9950 would round to 10.0 and changes to whole seconds. 59500 rounds to 60
// seconds and so carries into "1 min 0 s", never "60 s". Minutes don't roll over into hours, and a
// negative time counts as zero.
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
    // The spaces and quotes in this path go into the header unescaped, inside the command's single
    // quotes too, and both spellings of the placeholder are replaced. The header is text to read,
    // not a command line to split again.
    step.strBaseDir = "/src/My \"Projects\"";
    EXPECT_EQ(FormatStepHeader(step), "==> [2/5] hello: sh /src/My \"Projects\"/steps/compile.sh '/src/My \"Projects\"'");
    step.strCommand = "sh steps/compile.sh Hello";

    // The result is weighed before the code: a failed step with 0xFFFFFFFF never started, so no
    // exit code is shown, and a stopped step's nonzero code is left out. A step that was not run
    // also drops the duration, though the loop passes 1200 ms for every row.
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
    // The failure flag and count are still set here, so this shows that a stop outranks a failure
    // in the headline.
    summary.bStopped = true;
    EXPECT_EQ(FormatSummary(summary).substr(0, 18), "==> Build stopped:");
    summary = BUILDSUMMARY();
    EXPECT_EQ(FormatSummary(summary), "==> Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 0.0 s");
    // After a question the waiting is said apart, also when it was short;
    // without one nothing is said of it.
    summary.nMilliseconds = 14200;
    // The question count, not this time, decides whether waiting is mentioned. The wait is part of
    // the total and isn't subtracted: 14200 ms stays "14 s" with 12100 ms of waiting.
    summary.nWaitMilliseconds = 12100;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s");
    summary.nQuestions = 1;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s, "
                                          "12 s of it waiting for an answer");
    summary.nWaitMilliseconds = 0;
    EXPECT_EQ(FormatSummaryText(summary), "Build succeeded: 0 succeeded, 0 failed, 0 stopped, 0 not run; total 14 s, "
                                          "0.0 s of it waiting for an answer");
}

// What the question adds below its own text: who failed and the code in
// decimal, or that it could not start.
TEST(BuildReport, WhatFailedForTheQuestion)
{
    const struct
    {
        EStepKind kind;
        const char* pszName;
        // 0xFFFFFFFF again marks a step that could not start, so it must not come out as exit code
        // 4294967295.
        DWORD dwCode;
        const char* pszLine;
    } cases[] = {
        {EStepKind::Target, "compile", 1, "Target \"compile\" failed with exit code 1."},
        {EStepKind::Target, "link", 137, "Target \"link\" failed with exit code 137."},
        {EStepKind::Target, "gen", 0xFFFFFFFF, "Target \"gen\" could not start."},
        {EStepKind::PreBuild, "pre-build", 2, "The pre-build step failed with exit code 2."},
        {EStepKind::PostBuild, "post-build", 255, "The post-build step failed with exit code 255."},
    };
    for (const auto& c : cases) {
        BUILDSTEP step;
        step.kind = c.kind;
        step.strName = c.pszName;
        EXPECT_EQ(FormatFailure(step, c.dwCode), c.pszLine);
    }
}

// The hint comes for a failed step whose command holds an unquoted word that
// only a shell understands, and for no other.
TEST(BuildReport, ShellHintForShellWordsOfAFailedStep)
{
    // The whole word is reported, not just the operator in it, hence "make;" and ">build.log". An
    // assignment counts only in front of the program and needs a name before the equals sign:
    // "make CC=clang" merely passes an argument. An unclosed quote covers everything to the end of
    // the command.
    const struct
    {
        const char* pszCommand;
        const char* pszWord; // null: no hint
    } cases[] = {
        {"make && echo done", "&&"},
        {"make || true", "||"},
        {"ls | wc -l", "|"},
        {"make ; make install", ";"},
        {"make; make install", "make;"},
        {"make > build.log", ">"},
        {"make >> build.log", ">>"},
        {"make >build.log", ">build.log"},
        {"sort < list.txt", "<"},
        {"make 2>&1", "2>&1"},
        {"make 2>/dev/null", "2>/dev/null"},
        {"CC=clang make", "CC=clang"},
        {"make CC=clang", nullptr},
        {"make", nullptr},
        {"sh -c 'make && echo done'", nullptr},
        {"grep 'a|b' file", nullptr},
        {"echo \\&\\&", nullptr},
        {"echo \"&&\"", nullptr},
        {"echo 'unclosed &&", nullptr},
        {"=x make", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCommand);
        BUILDSTEP step;
        step.strName = "one";
        step.strCommand = c.pszCommand;
        EXPECT_EQ(FindShellWord(c.pszCommand), c.pszWord ? c.pszWord : "");
        const std::string strHint = FormatShellHint(step, EStepResult::Failed);
        if (!c.pszWord) {
            EXPECT_EQ(strHint, "");
            continue;
        }
        // The suggested command is built with ShellCommandForm itself, so this can't catch wrong
        // quoting; the two fixed strings after the loop do that.
        EXPECT_EQ(strHint, std::string("No shell runs a step's command, so \"") + c.pszWord
                               + "\" was given to the program as it stands. To run the command in a shell, write "
                                 "it as:\n    "
                               + ShellCommandForm(c.pszCommand));
        // The same command gives no hint unless the step failed.
        for (const EStepResult result : {EStepResult::Succeeded, EStepResult::Stopped, EStepResult::NotRun})
            EXPECT_EQ(FormatShellHint(step, result), "");
    }
    EXPECT_EQ(ShellCommandForm("make && echo done"), "sh -c 'make && echo done'");
    // Single quotes can't be escaped inside single quotes, so each of the four becomes '\'':
    // close, escaped quote, reopen. The shell then gets the original command back unchanged.
    EXPECT_EQ(ShellCommandForm("echo 'it''s' && x"), "sh -c 'echo '\\''it'\\'''\\''s'\\'' && x'");
}
