#pragma once
// Moving what a pipe holds on to another descriptor inside the kernel, the
// bytes never copied through the program: for output that is passed on
// unseen, where two copies per byte would cost more than the program that
// wrote it.
#include <cstddef>

enum class EPipeMove
{
    Moved,       // nMoved bytes went on
    Empty,       // the pipe holds one byte or none: nothing to move
    OutputFull,  // the output takes nothing now
    Unsupported, // these two descriptors cannot be joined so: read and write instead
    Failed,      // the output failed (a reader that went away, a full disk): nError
};

struct CPipeMove
{
    EPipeMove result = EPipeMove::Unsupported;
    size_t nMoved = 0;
    int nError = 0;
};

// TRUE when bytes can be moved to fd at all: a pipe or a regular file.
bool CanMovePipeBytesTo(int fd);

// Moves up to nMax bytes from the pipe fdFrom, which does not block, to fdTo
// without waiting. The last byte the pipe holds stays in it, for the caller
// to read: it then knows how what went on ends (a line end or not).
CPipeMove MovePipeBytes(int fdFrom, int fdTo, size_t nMax);
