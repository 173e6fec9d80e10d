#include "exec/Utf8Prefix.h"

size_t CompleteUtf8Length(const char* p, size_t n)
{
    // A character is at most 4 bytes: only a lead among the last 4 can be
    // waiting for more.
    const size_t nLookBack = n < 4 ? n : 4;
    for (size_t i = 1; i <= nLookBack; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[n - i]);
        if ((b & 0xC0) == 0x80)
            continue;
        size_t nNeed = 1;
        if (b >= 0xC2 && b <= 0xDF)
            nNeed = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            nNeed = 3;
        else if (b >= 0xF0 && b <= 0xF4)
            nNeed = 4;
        return nNeed > i ? n - i : n;
    }
    return n;
}
