#pragma once
// How a finished target's time compares with its past, in the words of its
// Status cell: the time, then ▲ and how much slower or ▼ and how much faster
// than the median of its last successful runs ("12 s ▲3 s"). Within 10% of
// the median, or with no past, the time stands alone. Pure functions: the
// caller fetches the past from the history.
#include "history/HistoryRecord.h"

#include <string>
#include <vector>

struct CTrendWords
{
    std::string strShown;   // "12 s ▲3 s"
    std::string strSpoken;  // "12 s, 3 s slower than usual": what a screen reader says
};

// The median of the durations; 0 for none. An even count takes the mean of
// the middle two.
qint64 MedianDuration(std::vector<qint64> durations);

// nMilliseconds: the run just finished. past: the durations of the last
// successful runs before it (the history gives five).
CTrendWords TrendWords(qint64 nMilliseconds, const std::vector<qint64>& past);

// The tooltip of a Status cell: one line per past run, newest first, "2026-12-25 20:31  succeeded  12 s",
// in local time; "No earlier builds of this target." when there are none.
std::string TrendTooltip(const std::vector<CStepRecord>& runs);

// The summary line's comparison with the last build of the same targets:
// "▲3 s against the last build" / "▼3 s ..." / empty within 10% or with no past.
std::string TotalTrendWords(qint64 nMilliseconds, qint64 nLastMs, bool bHasLast);
