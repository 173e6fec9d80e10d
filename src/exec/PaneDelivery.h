#pragma once
// Hands text from worker threads to the output pane, which only the
// user-interface thread may touch. A worker's Deliver queues one call to that
// thread and waits until the text is in the pane; the call runs wherever the
// user-interface thread next handles events (a nested event loop, a modal
// box). Close cuts every waiting worker loose at once, so the owner can end
// without waiting for the user-interface thread, which is usually itself.
#include "platform/basic_types.h"

#include <QPointer>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CMsgOutPut;
class CPaneCourier;

class CPaneDelivery
{
public:
    // User-interface thread. A null pane takes no text.
    explicit CPaneDelivery(CMsgOutPut* pOutput);
    // Close must have run on the user-interface thread before; then any
    // thread may destroy the object.
    ~CPaneDelivery();
    CPaneDelivery(const CPaneDelivery&) = delete;
    CPaneDelivery& operator=(const CPaneDelivery&) = delete;

    // Any thread. Appends the text to the pane and returns once it is there
    // (TRUE), or once Close was called (FALSE; the text then never reaches
    // the pane). Callers are served one at a time. On the user-interface
    // thread itself the text is appended at once.
    BOOL Deliver(const QString& strText);

    // User-interface thread. Appends the text a worker is waiting to deliver,
    // waiting up to nTimeoutMs for one to arrive; TRUE when one was appended.
    // Lets the owner take in what is already on its way without running the
    // event loop, so no other handler runs meanwhile.
    BOOL AppendWaiting(int nTimeoutMs);

    // User-interface thread. From now on nothing reaches the pane: waiting and
    // later deliveries return FALSE at once, a queued call is dropped.
    void Close();

private:
    friend class CPaneCourier;
    // User-interface thread: the queued call's work.
    void AppendPending();

    // Touched on the user-interface thread only; a pane destroyed early is
    // seen as null.
    QPointer<CMsgOutPut> m_pOutput;
    const std::thread::id m_idOwnerThread;
    CPaneCourier* m_pCourier = nullptr;

    std::mutex m_mtxState;
    std::condition_variable m_cvState;
    QString m_strPending;
    bool m_bPending = false;
    bool m_bClosed = false;
    std::uint64_t m_nPosted = 0;
    std::uint64_t m_nAppended = 0;
};
