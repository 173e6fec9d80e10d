#pragma once
// Writing to an output that may stop taking bytes: a pipe whose reader
// reads no more, a terminal on hold. A plain write would hold the program
// there for ever, deaf to a request to end; this one waits in short steps
// and asks, between them, whether to give up.
#include "platform/pipe_move.h"

#include <cstddef>

class CInterruptibleWriter
{
public:
    // fd is not owned. Where it is a pipe or a terminal, a handle of our own
    // to the same pipe or terminal is opened that does not block; the
    // descriptor's own mode (shared with whoever started us) is left alone.
    explicit CInterruptibleWriter(int fd);
    ~CInterruptibleWriter();
    CInterruptibleWriter(const CInterruptibleWriter&) = delete;
    CInterruptibleWriter& operator=(const CInterruptibleWriter&) = delete;

    // Writes all nSize bytes. While the output takes nothing, pfnGiveUp is
    // asked every few tens of milliseconds (and at once): when it says true,
    // the rest is dropped. FALSE when bytes were dropped or the output failed
    // (a full disk, a reader that went away).
    bool Write(const char* pData, std::size_t nSize, bool (*pfnGiveUp)());
    // Moves up to nMax bytes of the pipe fdPipe to the output inside the
    // kernel (MovePipeBytes), waiting as Write does while the output takes
    // nothing: OutputFull only once pfnGiveUp said so.
    CPipeMove MoveFrom(int fdPipe, std::size_t nMax, bool (*pfnGiveUp)());

private:
    static constexpr int kAskEveryMs = 20;

    const int m_fd;
    int m_fdOwn = -1; // our non-blocking handle, -1 when the output never blocks or none could be had
};
