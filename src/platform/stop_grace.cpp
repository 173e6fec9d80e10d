#include "platform/stop_grace.h"

#include <cstdlib>

namespace {

// A day: beyond it a value is a mistake rather than a wish.
constexpr long long kLongestMs = 86400LL * 1000;

// "2", "0.5", " 10 ": whole seconds and up to three decimals, read by hand
// because strtod follows the locale's decimal point, which the window sets.
bool ParseSeconds(const char* p, long long& nMs)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    long long nWhole = 0;
    bool bDigits = false;
    for (; *p >= '0' && *p <= '9'; ++p, bDigits = true)
        nWhole = nWhole < kLongestMs ? nWhole * 10 + (*p - '0') : nWhole;
    long long nFraction = 0;
    if (*p == '.') {
        int nPlace = 100;
        for (++p; *p >= '0' && *p <= '9'; ++p, bDigits = true, nPlace /= 10)
            nFraction += nPlace * (*p - '0');
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!bDigits || *p != '\0')
        return false;
    nMs = nWhole * 1000 + nFraction;
    if (nMs > kLongestMs)
        nMs = kLongestMs;
    return true;
}

} // namespace

int StopGraceMilliseconds()
{
    const char* pszValue = std::getenv("FORGEKIT_STOP_GRACE");
    long long nMs = 0;
    if (!pszValue || !ParseSeconds(pszValue, nMs))
        return kDefaultStopGraceMs;
    return static_cast<int>(nMs);
}
