#pragma once
// The runner's wait while its child is quiet: the user-interface thread's
// event loop runs for at most the given time, and the wait ends as soon as
// the child's output has data, the child has ended, or any event of the
// interface was handled (a click, a repaint, a call queued by another thread).
#include "platform/basic_types.h"

#include <memory>

class QSocketNotifier;
class QTimer;

class CIdleWait
{
public:
    // fdOutput and fdExit are handles that become readable on output and on
    // the child's end; -1 for one that is missing.
    CIdleWait(int fdOutput, int fdExit);
    ~CIdleWait();
    CIdleWait(const CIdleWait&) = delete;
    CIdleWait& operator=(const CIdleWait&) = delete;

    void Wait(DWORD dwMilliseconds);

private:
    // Without a handle for the child's end, nothing announces it: wake up
    // this often to look.
    static constexpr DWORD kBlindInterval = 10;

    std::unique_ptr<QSocketNotifier> m_pOutput;
    std::unique_ptr<QSocketNotifier> m_pExit;
    std::unique_ptr<QTimer> m_pTimer;
};
