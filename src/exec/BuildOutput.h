#pragma once
// Where a build's text goes: the output pane in the window, or any other
// writer (standard output of a headless run, a view of its own). The runner
// and the log server know only this, so execution needs no widget.
#include <QString>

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

protected:
    ~IBuildOutput() = default;
};
