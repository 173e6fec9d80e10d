#pragma once
// The tool's own lines about a build, worded once for the window's pane and
// the headless run alike: the header before a step, the result after it, the
// summary at the end, and durations.
#include "exec/BuildEngine.h"

#include <string>

// A wall-clock duration as people read it: "0.8 s" under ten seconds, "12 s"
// under a minute, "3 min 4 s" beyond; each rounded to its last unit.
std::string FormatDuration(qint64 nMilliseconds);

// "==> [2/5] hello: sh steps/compile.sh Hello"; no line break.
std::string FormatStepHeader(const BUILDSTEP& step);

// "succeeded", "failed", "stopped" or "not run"; a failure with its code
// ("failed (exit code 2)", "failed to start").
std::string FormatResult(EStepResult result, DWORD dwCode);

// "<== hello: failed (exit code 2) after 1.2 s"; no line break.
std::string FormatStepEnd(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds);

// One target of the summary: "    hello: succeeded, 0.8 s" ("not run" has no time).
std::string FormatTargetSummary(const TARGETRESULT& target);

// What failed, for the question after a failed step:
// 'Target "compile" failed with exit code 1.', 'The pre-build step failed
// with exit code 2.', 'Target "x" could not start.'
std::string FormatFailure(const BUILDSTEP& step, DWORD dwCode);

// After the result line of a failed step whose command holds a word only a
// shell understands: two lines (no line break after the last) saying that no
// shell runs it and how to write it so that one does; empty otherwise.
std::string FormatShellHint(const BUILDSTEP& step, EStepResult result);

// "==> Build failed: 2 succeeded, 1 failed, 0 stopped, 1 not run; total 3 min 4 s";
// the outcome word is "succeeded", "failed" or "stopped". The failed and
// stopped counts take in the pre- and post-build steps and then say so:
// "2 failed (1 target, post-build)", "1 stopped (pre-build)". After a build
// that asked a question the total (wall time) is followed by the part of it
// spent waiting: "; total 14 s, 12 s of it waiting for an answer".
std::string FormatSummary(const BUILDSUMMARY& summary);
// The same without the marker of the tool's own lines, for a text that
// stands alone (the desktop notice at the end of a build).
std::string FormatSummaryText(const BUILDSUMMARY& summary);
