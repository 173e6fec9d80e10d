/*
 * Translates the history's enums to the words stored in the database and back, with one table per
 * enum serving both directions so that they cannot disagree. The queries also compare some of
 * these words as literals, such as 'target' and 'not run', and existing files hold them, so
 * changing a word here would cut off the rows already written.
 */
#include "history/HistoryRecord.h"

#include <iterator>
#include <utility>

namespace {

const std::pair<EBuildOutcome, const char*> kOutcomes[] = {
    {EBuildOutcome::Succeeded, "succeeded"},
    {EBuildOutcome::Failed, "failed"},
    {EBuildOutcome::Stopped, "stopped"},
};
const std::pair<EStepKind, const char*> kKinds[] = {
    {EStepKind::PreBuild, "pre-build"},
    {EStepKind::Target, "target"},
    {EStepKind::PostBuild, "post-build"},
};
const std::pair<EStepResult, const char*> kResults[] = {
    {EStepResult::NotRun, "not run"},
    {EStepResult::Succeeded, "succeeded"},
    {EStepResult::Failed, "failed"},
    {EStepResult::Stopped, "stopped"},
};

// The array's length is deduced, so a new entry needs no other change here. A value without an
// entry gives an empty word.
template <typename T, size_t N>
const char* WordOf(const std::pair<T, const char*> (&table)[N], T value)
{
    for (const auto& entry : table)
        if (entry.first == value)
            return entry.second;
    return "";
}

// The match is exact, including case. An unknown word leaves *pValue as it was, so a caller that
// ignores the result keeps its default.
template <typename T, size_t N>
bool ValueOf(const std::pair<T, const char*> (&table)[N], const std::string& strWord, T* pValue)
{
    for (const auto& entry : table)
        if (strWord == entry.second) {
            *pValue = entry.first;
            return true;
        }
    return false;
}

} // namespace

const char* OutcomeWord(EBuildOutcome outcome) { return WordOf(kOutcomes, outcome); }
const char* StepKindWord(EStepKind kind) { return WordOf(kKinds, kind); }
const char* StepResultWord(EStepResult result) { return WordOf(kResults, result); }
bool OutcomeFromWord(const std::string& strWord, EBuildOutcome* pOutcome) { return ValueOf(kOutcomes, strWord, pOutcome); }
bool StepKindFromWord(const std::string& strWord, EStepKind* pKind) { return ValueOf(kKinds, strWord, pKind); }
bool StepResultFromWord(const std::string& strWord, EStepResult* pResult) { return ValueOf(kResults, strWord, pResult); }
