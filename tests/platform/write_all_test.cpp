// WriteAll on real pipes: a buffer larger than the pipe holds arrives whole
// through the short writes it takes, and a pipe whose reader is gone ends
// the write with FALSE instead of the process.
#include "platform/write_all.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

TEST(WriteAllTest, LargeBufferArrivesWholeThroughAPipe)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Four times what a pipe holds by default, in a pattern that shows any
    // lost or repeated piece.
    std::string strData;
    for (int i = 0; strData.size() < 4 * 65536; ++i)
        strData += std::to_string(i) + ",";
    std::string strRead;
    std::thread reader([&] {
        char szBuffer[1000];
        ssize_t n;
        while ((n = ::read(fds[0], szBuffer, sizeof szBuffer)) > 0)
            strRead.append(szBuffer, static_cast<size_t>(n));
    });
    EXPECT_TRUE(WriteAll(fds[1], strData.data(), strData.size()));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(strRead, strData);
}

TEST(WriteAllTest, PipeWithoutReaderFails)
{
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    const char szText[] = "nobody reads this";
    EXPECT_FALSE(WriteAll(fds[1], szText, sizeof szText - 1));
    EXPECT_TRUE(WriteAll(fds[1], szText, 0)); // nothing to write is no failure
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
}
