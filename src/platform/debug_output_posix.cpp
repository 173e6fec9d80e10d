#include "platform/debug_output.h"

#include <mutex>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {
std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;
}

void DebugOutput(const char* pszText)
{
    if (!pszText)
        return;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        if (g_sink) {
            g_sink(pszText);
            return;
        }
    }
    // One write per line, so lines from different threads never interleave.
    size_t nLeft = std::strlen(pszText);
    while (nLeft > 0) {
        ssize_t n = ::write(STDERR_FILENO, pszText, nLeft);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pszText += n;
        nLeft -= static_cast<size_t>(n);
    }
}

void SetDebugOutputSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sink = std::move(sink);
}
