/*
 * Puts a duration next to earlier ones and words the difference. TrendWords() measures against the
 * median of past runs, TotalTrendWords() against one earlier total; both pass through
 * Difference(), which drops small changes, and DeltaWords(), which formats the rest. The sign of
 * the difference picks the arrow and the word.
 */
#include "history/TrendWords.h"

#include "exec/BuildReport.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>

namespace {

const char kUp[] = "\u25B2";
const char kDown[] = "\u25BC";

// The difference when it counts: more than a tenth of the median. 0 otherwise.
qint64 Difference(qint64 nMilliseconds, qint64 nMedian)
{
    if (nMedian <= 0 && nMilliseconds <= 0)
        return 0;
    const qint64 nDiff = nMilliseconds - nMedian;
    // Multiplying avoids a rounded division. 12000 against 9000 gives 3000, as 30000 > 9000; 11000
    // against 10000 is exactly a tenth and gives 0.
    return std::llabs(nDiff) * 10 > nMedian ? nDiff : 0;
}

// A difference in the words of a duration, without a tenth that says
// nothing: "3 s", not "3.0 s"; "0 s" when it rounds to nothing.
std::string DeltaWords(qint64 nMilliseconds)
{
    std::string str = FormatDuration(std::llabs(nMilliseconds));
    const size_t nZero = str.find(".0 s");
    // "3.0 s" has the match at 1, and 1 + 4 is its length, so two characters go and "3 s" remains.
    if (nZero != std::string::npos && nZero + 4 == str.size())
        str.erase(nZero, 2);
    return str;
}

} // namespace

// Takes a copy, so sorting leaves the caller's order alone. 1, 2, 3, 4 gives (2 + 3) / 2 = 2,
// rounded down.
qint64 MedianDuration(std::vector<qint64> durations)
{
    if (durations.empty())
        return 0;
    std::sort(durations.begin(), durations.end());
    const size_t n = durations.size();
    return n % 2 ? durations[n / 2] : (durations[n / 2 - 1] + durations[n / 2]) / 2;
}

CTrendWords TrendWords(qint64 nMilliseconds, const std::vector<qint64>& past)
{
    CTrendWords words;
    words.strShown = words.strSpoken = FormatDuration(nMilliseconds);
    if (past.empty())
        return words;
    const qint64 nDiff = Difference(nMilliseconds, MedianDuration(past));
    // A difference that rounds to nothing says nothing.
    const std::string strDiff = DeltaWords(nDiff);
    if (nDiff == 0 || strDiff == "0 s")
        return words;
    words.strShown += std::string(" ") + (nDiff > 0 ? kUp : kDown) + strDiff;
    words.strSpoken += ", " + strDiff + (nDiff > 0 ? " slower" : " faster") + " than usual";
    return words;
}

std::string TrendTooltip(const std::vector<CStepRecord>& runs)
{
    if (runs.empty())
        return "No earlier builds of this target.";
    std::string strText;
    for (const CStepRecord& run : runs) {
        if (!strText.empty())
            strText += "\n";
        strText += QDateTime::fromMSecsSinceEpoch(run.nStartMs).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()
            + "  " + FormatResult(run.result, run.dwExitCode);
        // A target that did not run has no time to show.
        if (run.result != EStepResult::NotRun)
            strText += "  " + FormatDuration(run.nMilliseconds);
    }
    return strText;
}

std::string TotalTrendWords(qint64 nMilliseconds, qint64 nLastMs, bool bHasLast)
{
    // A separate flag, so a last build of 0 ms is not taken for no build.
    if (!bHasLast)
        return std::string();
    const qint64 nDiff = Difference(nMilliseconds, nLastMs);
    const std::string strDiff = DeltaWords(nDiff);
    if (nDiff == 0 || strDiff == "0 s")
        return std::string();
    return std::string(nDiff > 0 ? kUp : kDown) + strDiff + " against the last build";
}
