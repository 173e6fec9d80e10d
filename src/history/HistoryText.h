#pragma once
// What `forgekit --history` prints: the builds newest first, each as its date
// (local time) and summary line, then one line per target with its result and
// time, in the words the build itself used; or, with --json, one JSON object
// for programs.
#include "history/HistoryRecord.h"

#include <string>
#include <vector>

// builds: newest first, as CHistoryDatabase::LastBuilds gives them. Says so
// in one line when there are none.
std::string FormatHistoryText(const std::string& strScript, const std::vector<CBuildRecord>& builds);

// {"script": ..., "builds": [{"started": "2026-12-25T20:31:05.120Z", "ended": ..., "outcome": "failed",
//   "total_ms": ..., "succeeded": ..., "failed": ..., "stopped": ..., "not_run": ..., "question_ms": ...,
//   "steps": [{"kind": "target", "name": ..., "command": ..., "started": ..., "duration_ms": ...,
//              "result": "failed", "exit_code": 2, "errors": 0, "warnings": 0}, ...]}, ...]}
// Times in UTC; one line, ending in a line break.
std::string FormatHistoryJson(const std::string& strScript, const std::vector<CBuildRecord>& builds);

// What a build of what failed last time says when nothing did: "Nothing
// failed in the last build of /real/path/Forgekit.ini."
std::string NothingFailedText(const std::string& strScriptPath);
