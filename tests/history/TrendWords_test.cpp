// The trend words of a finished target and of a build's total: a table of
// past durations against the words the Status cell, its screen reader and
// the summary line say.
#include "history/TrendWords.h"

#include "test_support.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

TEST(TrendWordsTest, TimeAgainstTheMedianOfThePast)
{
    struct CASE
    {
        const char* pszWhat;
        qint64 nMs;
        std::vector<qint64> past;
        const char* pszShown;
        const char* pszSpoken;
    };
    // Exactly 10% off the median gets no arrow: 11000 against 10000 stays plain, while 11100 is
    // 11% off and shows its 1.1 s. {9000, 8000, 30000, 9500, 1000} has the median 9000, so 12000
    // is 3 s slower; the mean, 11500, would have hidden that. With a median of 0, 40 ms shows no
    // arrow because the difference rounds to 0.0 s, but 400 ms does.
    const CASE cases[] = {
        {"no past", 12000, {}, "12 s", "12 s"},
        {"same as before", 12000, {12000, 12000, 12000, 12000, 12000}, "12 s", "12 s"},
        {"10% slower is within", 11000, {10000}, "11 s", "11 s"},
        {"10% faster is within", 9000, {10000}, "9.0 s", "9.0 s"},
        {"just over 10% slower", 11100, {10000}, "11 s \u25B21.1 s", "11 s, 1.1 s slower than usual"},
        {"slower than the median of five", 12000, {9000, 8000, 30000, 9500, 1000}, "12 s \u25B23 s",
         "12 s, 3 s slower than usual"},
        {"faster than the median of five", 6000, {9000, 8000, 30000, 9500, 1000}, "6.0 s \u25BC3 s",
         "6.0 s, 3 s faster than usual"},
        {"even count: mean of the middle two", 2000, {1000, 3000, 1000, 3000}, "2.0 s", "2.0 s"},
        {"minutes", 185000, {120000}, "3 min 5 s \u25B21 min 5 s", "3 min 5 s, 1 min 5 s slower than usual"},
        {"a difference that rounds to nothing", 40, {0}, "0.0 s", "0.0 s"},
        {"from nothing to something", 400, {0, 0, 0}, "0.4 s \u25B20.4 s", "0.4 s, 0.4 s slower than usual"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const CTrendWords words = TrendWords(c.nMs, c.past);
        EXPECT_EQ(words.strShown, c.pszShown);
        EXPECT_EQ(words.strSpoken, c.pszSpoken);
    }
}

TEST(TrendWordsTest, MedianDuration)
{
    // An empty past gives 0 rather than failing, and the input need not be sorted: {9, 1, 5} gives
    // its middle value, not its middle element.
    EXPECT_EQ(MedianDuration({}), 0);
    EXPECT_EQ(MedianDuration({5}), 5);
    EXPECT_EQ(MedianDuration({9, 1, 5}), 5);
    EXPECT_EQ(MedianDuration({4, 1, 3, 2}), 2); // (2 + 3) / 2 in whole milliseconds
    EXPECT_EQ(MedianDuration({100, 1, 7, 7, 3}), 7);
}

TEST(TrendWordsTest, TotalAgainstTheLastBuildOfTheSameTargets)
{
    // The last argument decides whether there is a build to compare with; false gives no words.
    // 60000 against 58000 is about 3% slower and stays silent, 60000 against 45000 is a third
    // slower and speaks.
    EXPECT_EQ(TotalTrendWords(60000, 0, false), "");
    EXPECT_EQ(TotalTrendWords(60000, 58000, true), "");
    EXPECT_EQ(TotalTrendWords(60000, 45000, true), "\u25B215 s against the last build");
    EXPECT_EQ(TotalTrendWords(30000, 45000, true), "\u25BC15 s against the last build");
}

// The tooltip lists the runs newest first with date, result and time, in
// local time.
TEST(TrendWordsTest, TooltipOfTheLastRuns)
{
    // The expected dates are UTC wall times, so the zone is pinned first; tzset makes the C
    // library take up the changed TZ.
    CScopedEnv tz("TZ", "UTC");
    ::tzset();
    EXPECT_EQ(TrendTooltip({}), "No earlier builds of this target.");
    const qint64 nBase = QDateTime(QDate(2026, 12, 24), QTime(9, 5), Qt::UTC).toMSecsSinceEpoch();
    std::vector<CStepRecord> runs(3);
    runs[0].nStartMs = nBase + 3600000;
    runs[0].result = EStepResult::Succeeded;
    runs[0].nMilliseconds = 12000;
    runs[1].nStartMs = nBase;
    runs[1].result = EStepResult::Failed;
    // The exit code appears in the tooltip for the failed run; the succeeded and stopped runs show
    // none.
    runs[1].dwExitCode = 2;
    runs[1].nMilliseconds = 800;
    runs[2].nStartMs = nBase - 86400000;
    runs[2].result = EStepResult::Stopped;
    runs[2].nMilliseconds = 65000;
    EXPECT_EQ(TrendTooltip(runs), "2026-12-24 10:05  succeeded  12 s\n"
                                  "2026-12-24 09:05  failed (exit code 2)  0.8 s\n"
                                  "2026-12-23 09:05  stopped  1 min 5 s");
}
