/*
 * Sends each text to the installed sink or, when there is none, to standard error if the
 * environment asks for it. Both functions take g_sinkLock.
 */
#include "platform/debug_output.h"

#include "platform/write_all.h"

#include <mutex>
#include <unistd.h>
#include <cstdlib>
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
        // Held while the sink runs, so a sink must not call either function here: the mutex is not
        // recursive.
        std::lock_guard<std::mutex> guard(g_sinkLock);
        if (g_sink) {
            g_sink(pszText);
            return;
        }
    }
    const char* pszOn = std::getenv("FORGEKIT_DEBUG");
    if (!pszOn || std::strcmp(pszOn, "1") != 0)
        return;
    while (*pszText == '\n' || *pszText == '\r')
        ++pszText;
    std::string strLine(pszText);
    // The empty test guards back(); text made only of line breaks still prints one.
    if (strLine.empty() || strLine.back() != '\n')
        strLine += '\n';
    // One write per line, so lines from different threads never interleave.
    WriteAll(STDERR_FILENO, strLine.data(), strLine.size());
}

void SetDebugOutputSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sink = std::move(sink);
}
