#pragma once
// A signal that one thread raises to wake another that waits for input on a
// handle, so a reader blocked on a quiet handle can be told to stop at once
// instead of looking for a stop request every few milliseconds.
#include "platform/basic_types.h"

class CWakeSignal
{
public:
    CWakeSignal();
    ~CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;

    // FALSE when the system could not give the means to wake a thread; then
    // WaitReadable fails at once.
    BOOL IsValid() const;

    // Any thread. Stays raised: every later wait returns at once.
    void Raise();

    // Waits until hHandle has input (or its end), the signal is raised, or
    // nTimeoutMs have passed (-1: no limit). 1 when hHandle is readable and
    // the signal is not raised, 0 when raised or timed out, -1 on failure
    // (the reason in GetLastErrorCode()).
    int WaitReadable(int hHandle, int nTimeoutMs) const;

private:
    int m_fdEvent = -1;
};
