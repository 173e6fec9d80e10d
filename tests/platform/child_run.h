#pragma once
// Runs a command line through CChildProcess to its end, for tests that look at
// what a real child saw.
#include "platform/last_error.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>

// Reads everything until the child has ended and its pipe is empty.
inline std::string ReadToEnd(CChildProcess& child)
{
    std::string strOut;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = { { child.GetOutputWaitHandle(), POLLIN, 0 }, { child.GetExitWaitHandle(), POLLIN, 0 } };
        ::poll(fds, child.GetExitWaitHandle() >= 0 ? 2 : 1, 20);
        const bool bEnded = child.HasEnded();
        long n;
        while ((n = child.ReadOutput(buffer, sizeof(buffer))) > 0)
            strOut.append(buffer, static_cast<size_t>(n));
        if (bEnded)
            return strOut;
    }
}

// What a command wrote and its exit code.
struct CHILDRUN
{
    std::string strOutput;
    DWORD dwExitCode = 0xFFFFFFFF;
};

inline CHILDRUN RunCommandLine(const std::string& strCommand, const char* pszDirectory = nullptr)
{
    CHILDRUN result;
    CChildProcess child;
    EXPECT_TRUE(child.CreateOutputPipe());
    if (!child.Start(strCommand.c_str(), pszDirectory)) {
        ADD_FAILURE() << "could not start " << strCommand << ": error " << GetLastErrorCode();
        return result;
    }
    result.strOutput = ReadToEnd(child);
    EXPECT_TRUE(child.GetExitCode(&result.dwExitCode));
    EXPECT_TRUE(child.CloseProcess());
    EXPECT_TRUE(child.CloseReadEnd());
    EXPECT_TRUE(child.CloseWriteEnd());
    return result;
}
