#pragma once
// What the history keeps of one build: the build's own row and one row per
// step, in the words of the engine (EStepKind, EStepResult). A record is
// made by CHistoryRecorder while the build runs and handed whole to the
// database once the build has ended; read back, it carries its id.
#include "exec/BuildEngine.h"

#include <string>
#include <vector>

// How a build ended, as the summary line words it.
enum class EBuildOutcome { Succeeded, Failed, Stopped };

struct CStepRecord
{
    EStepKind kind = EStepKind::Target;
    std::string strName;
    // As written in the script: never expanded, never the environment.
    std::string strCommand;
    qint64 nStartMs = 0;      // milliseconds since the epoch
    qint64 nMilliseconds = 0; // how long it ran
    EStepResult result = EStepResult::NotRun;
    DWORD dwExitCode = 0;
    int nErrors = 0;          // problems the log counted in the step's output
    int nWarnings = 0;
};

struct CBuildRecord
{
    qint64 nId = 0;           // the database's id once recorded; 0 before
    std::string strScript;    // the script's real path (symbolic links resolved)
    qint64 nStartMs = 0;      // milliseconds since the epoch
    qint64 nEndMs = 0;
    EBuildOutcome outcome = EBuildOutcome::Succeeded;
    qint64 nTotalMs = 0;      // the summary's total
    int nSucceeded = 0;
    int nFailed = 0;
    int nStopped = 0;
    int nNotRun = 0;
    qint64 nQuestionMs = 0;   // time spent waiting for the answer to "go on?"
    std::vector<CStepRecord> steps; // in the order they ran
};

// The words stored for each value, and back; FALSE for a word no version
// of the history wrote.
const char* OutcomeWord(EBuildOutcome outcome);
const char* StepKindWord(EStepKind kind);
const char* StepResultWord(EStepResult result);
bool OutcomeFromWord(const std::string& strWord, EBuildOutcome* pOutcome);
bool StepKindFromWord(const std::string& strWord, EStepKind* pKind);
bool StepResultFromWord(const std::string& strWord, EStepResult* pResult);
