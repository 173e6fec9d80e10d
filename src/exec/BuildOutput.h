#pragma once
// Where a build's text goes: the output pane in the window, or any other
// writer (standard output of a headless run, a view of its own). The runner
// and the log server know only this, so execution needs no widget.
#include "platform/pipe_move.h"

#include <QString>

#include <cstddef>

class IBuildOutput
{
public:
    // Appends the text; the output decides what it keeps under its limit
    // (the window's pane keeps all of it in the build's log). "\r\n" and "\n" both end a
    // line. User-interface thread only, unless AcceptsAnyThread.
    virtual void AppendText(const QString& strText) = 0;
    // TRUE for an output whose AppendText any thread may call (one that only
    // records the text, as a log file does): text from worker threads then
    // goes to it at once instead of through the user-interface thread.
    virtual bool AcceptsAnyThread() const { return false; }

    // TRUE for an output that takes the children's output as the bytes they
    // wrote, through AppendBytes: nothing decoded, none of the pane's rules
    // (backspaces, NUL, the pause prompt). Such an output also accepts any
    // thread, so its bytes and its text stay in the order they came.
    virtual bool TakesBytes() const { return false; }
    virtual void AppendBytes(const char* pBytes, size_t nBytes) { (void)pBytes, (void)nBytes; }
    // For an output that takes bytes and writes them on unseen: moves up to
    // nMax of what the pipe fdPipe holds to where it writes, inside the
    // kernel (MovePipeBytes). Anything but Moved: the caller reads the pipe
    // and hands the bytes to AppendBytes, which is always right.
    virtual CPipeMove MoveFrom(int fdPipe, size_t nMax)
    {
        (void)fdPipe, (void)nMax;
        return CPipeMove();
    }

protected:
    ~IBuildOutput() = default;
};
