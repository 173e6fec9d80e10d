#pragma once
// Which of the main window's controls a user may use in each state of the
// build session: the one rule that UpdateButtons carries out.
#include "session/BuildSession.h"

class CControlStates
{
public:
    bool bBuild = false; // "&Build"
    bool bStop = false;  // "&Stop"
    bool bExit = false;  // "E&xit", and Esc
    bool bList = false;  // the check-list, so the ticks
};

// Idle: everything but "&Stop". While the question after a failed step is
// up: nothing, since the build waits for that answer alone (the box leaves
// the window usable, so the pane can be read meanwhile). Running and
// stopping: only "&Stop", so a second Stop can still be given while the
// build ends.
CControlStates ControlStatesFor(ESessionState state);
