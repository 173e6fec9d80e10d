#include "platform/interruptible_write.h"

#include "platform/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

CInterruptibleWriter::CInterruptibleWriter(int fd)
    : m_fd(fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return;
    // Opening the descriptor's name gives a new open file of the same pipe
    // or terminal, whose mode is ours alone. Where that fails (a pipe whose
    // reader has gone, a socket), the chunked path below still never blocks
    // for long on a pipe.
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/self/fd/%d", fd);
    m_fdOwn = ::open(szPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

CInterruptibleWriter::~CInterruptibleWriter()
{
    if (m_fdOwn >= 0)
        ::close(m_fdOwn);
}

bool CInterruptibleWriter::Write(const char* pData, std::size_t nSize, bool (*pfnGiveUp)())
{
    if (m_fdOwn < 0)
        return WriteAll(m_fd, pData, nSize);
    while (nSize > 0) {
        const ssize_t n = ::write(m_fdOwn, pData, nSize);
        if (n > 0) {
            pData += n;
            nSize -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (pfnGiveUp && pfnGiveUp())
            return false;
        pollfd pfd { m_fdOwn, POLLOUT, 0 };
        if (::poll(&pfd, 1, kAskEveryMs) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

CPipeMove CInterruptibleWriter::MoveFrom(int fdPipe, std::size_t nMax, bool (*pfnGiveUp)())
{
    const int fdTo = m_fdOwn >= 0 ? m_fdOwn : m_fd;
    for (;;) {
        CPipeMove move = MovePipeBytes(fdPipe, fdTo, nMax);
        if (move.result != EPipeMove::OutputFull || (pfnGiveUp && pfnGiveUp()))
            return move;
        pollfd pfd { fdTo, POLLOUT, 0 };
        if (::poll(&pfd, 1, kAskEveryMs) < 0 && errno != EINTR) {
            move.result = EPipeMove::Failed;
            move.nError = errno;
            return move;
        }
    }
}
