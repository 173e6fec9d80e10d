/*
 * Wakes a thread blocked on a handle by polling an eventfd beside it: raising writes to the
 * counter, and waiting looks at both descriptors in one poll call.
 */
#include "platform/wake_signal.h"

#include "platform/last_error.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CWakeSignal::CWakeSignal()
    : m_fdEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CWakeSignal::~CWakeSignal()
{
    if (m_fdEvent >= 0)
        ::close(m_fdEvent);
}

BOOL CWakeSignal::IsValid() const
{
    return m_fdEvent >= 0 ? TRUE : FALSE;
}

void CWakeSignal::Raise()
{
    if (m_fdEvent < 0)
        return;
    // The counter is never read, so it stays readable from now on.
    const std::uint64_t nOne = 1;
    ssize_t r;
    do {
        r = ::write(m_fdEvent, &nOne, sizeof nOne);
    } while (r < 0 && errno == EINTR);
}

int CWakeSignal::WaitReadable(int hHandle, int nTimeoutMs) const
{
    if (m_fdEvent < 0) {
        SetLastErrorCode(EBADF);
        return -1;
    }
    pollfd pfds[2] = { { m_fdEvent, POLLIN, 0 }, { hHandle, POLLIN, 0 } };
    for (;;) {
        const int r = ::poll(pfds, 2, nTimeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            SetLastErrorCode(static_cast<DWORD>(errno));
            return -1;
        }
        // Tested before the handle, so a raised signal wins even when input is waiting too.
        if (r == 0 || (pfds[0].revents & POLLIN))
            return 0;
        if (pfds[1].revents & POLLNVAL) {
            SetLastErrorCode(EBADF);
            return -1;
        }
        // Also reached on POLLHUP or POLLERR alone, so the caller's next read meets the end or the
        // error.
        return 1;
    }
}
