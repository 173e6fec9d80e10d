/*
 * Repeats write() until no bytes remain; size 0 succeeds without a call.
 */
#include "platform/write_all.h"

#include <cerrno>
#include <unistd.h>

bool WriteAll(int hFile, const char* pData, std::size_t nSize)
{
    while (nSize > 0) {
        const ssize_t n = ::write(hFile, pData, nSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // After 4 of 10 bytes, 6 remain.
        pData += n;
        nSize -= static_cast<std::size_t>(n);
    }
    return true;
}
