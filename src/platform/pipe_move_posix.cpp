#include "platform/pipe_move.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CanMovePipeBytesTo(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return false;
    // Not a terminal or a socket: splice into those copies, blocks or is
    // refused depending on the kernel.
    return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

CPipeMove MovePipeBytes(int fdFrom, int fdTo, size_t nMax)
{
    CPipeMove move;
    int nHeld = 0;
    if (::ioctl(fdFrom, FIONREAD, &nHeld) != 0) {
        move.result = EPipeMove::Unsupported;
        move.nError = errno;
        return move;
    }
    if (nHeld <= 1) {
        move.result = EPipeMove::Empty;
        return move;
    }
    const size_t nWant = static_cast<size_t>(nHeld - 1) < nMax ? static_cast<size_t>(nHeld - 1) : nMax;
    for (;;) {
        const ssize_t n = ::splice(fdFrom, nullptr, fdTo, nullptr, nWant, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            move.result = EPipeMove::Moved;
            move.nMoved = static_cast<size_t>(n);
            return move;
        }
        if (n == 0) {
            move.result = EPipeMove::Empty;
            return move;
        }
        if (errno == EINTR)
            continue;
        move.nError = errno;
        // The pipe holds bytes (FIONREAD said so): a wait is the output's.
        if (errno == EAGAIN)
            move.result = EPipeMove::OutputFull;
        else if (errno == EINVAL || errno == ENOSYS || errno == EBADF || errno == ESPIPE)
            move.result = EPipeMove::Unsupported;
        else
            move.result = EPipeMove::Failed;
        return move;
    }
}
