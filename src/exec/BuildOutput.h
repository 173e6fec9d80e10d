#pragma once
// Where a build's text goes: the output pane in the window, or any other
// writer (standard output of a headless run, a view of its own). The runner
// and the log server know only this, so execution needs no widget.
#include <QString>

class IBuildOutput
{
public:
    // Appends the text; the output decides what it keeps under its limit
    // (the window's pane keeps the newest text). "\r\n" and "\n" both end a
    // line. User-interface thread only.
    virtual void AppendText(const QString& strText) = 0;

protected:
    ~IBuildOutput() = default;
};
