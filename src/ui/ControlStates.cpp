#include "ui/ControlStates.h"

CControlStates ControlStatesFor(ESessionState state)
{
    CControlStates states;
    const bool bIdle = state == ESessionState::Idle || state == ESessionState::Asking;
    states.bBuild = bIdle;
    states.bStop = !bIdle;
    states.bExit = bIdle;
    states.bList = bIdle;
    return states;
}
