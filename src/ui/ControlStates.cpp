/*
 * Maps a session state to usable controls; Asking leaves all four flags false.
 */
#include "ui/ControlStates.h"

CControlStates ControlStatesFor(ESessionState state)
{
    CControlStates states;
    const bool bIdle = state == ESessionState::Idle;
    states.bBuild = bIdle;
    states.bStop = !bIdle && state != ESessionState::Asking;
    states.bExit = bIdle;
    states.bList = bIdle;
    return states;
}
