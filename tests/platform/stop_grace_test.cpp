// FORGEKIT_STOP_GRACE: seconds, with decimals, read whatever the locale.
#include "platform/stop_grace.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(StopGrace, SecondsFromTheEnvironmentOrTheDefault)
{
    // Decimals past the third are cut off, not rounded: 3.14159 gives 3141. A huge number is
    // capped at 86400000, one day, while a sign, comma, unit or exponent makes the whole text fall
    // back to 2000.
    const std::pair<const char*, int> cases[] = {
        {nullptr, 2000}, {"", 2000},    {"5", 5000},      {"0", 0},          {"0.5", 500},
        {" 1.25 ", 1250}, {".2", 200},  {"3.14159", 3141}, {"abc", 2000},    {"-1", 2000},
        {"1,5", 2000},    {"2s", 2000}, {"1e3", 2000},     {"99999999", 86400000},
    };
    for (const auto& [pszValue, nMs] : cases) {
        CScopedEnv grace("FORGEKIT_STOP_GRACE", pszValue);
        EXPECT_EQ(StopGraceMilliseconds(), nMs) << (pszValue ? pszValue : "unset");
    }
}
