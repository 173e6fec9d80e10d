#pragma once
// The question after a failed step, as the main dialog asks it: the
// question's own text and caption, below them what failed and with which
// code, and a "Don't ask again during this build" box that lets Yes answer
// the later failures of the same build. The box has no loop that blocks the
// window: while it is up the output pane can be scrolled, searched and its
// links opened; the caller keeps everything that starts or stops a build
// disabled meanwhile (the session's asking state).
#include "exec/BuildEngine.h"
#include "ui/QuestionBox.h"


class QWidget;

class CContinueQuestion
{
public:
    // A new build asks again.
    void Reset() { m_bDontAsk = false; }

    // TRUE to go on. Returns once the box is answered or closed from
    // outside (which counts as Yes, as a box closed without an answer
    // always has; a stop request then ends the build).
    BOOL Ask(QWidget* pParent, const BUILDSTEP& step, DWORD dwCode);

    // The text the Part gives the question, with the code.
    static QString QuestionText(DWORD dwCode);

private:
    bool m_bDontAsk = false;
};
