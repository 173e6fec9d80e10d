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

class IBuildOutput;
class QObject;
class CPaneCourier;

class CPaneDelivery
{
public:
    // User-interface thread. A null output takes no text.
    explicit CPaneDelivery(IBuildOutput* pOutput);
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

    // The output that is also a QObject (the pane), or null.
    static QObject* OutputObject(IBuildOutput* pOutput);
    // The output while it lives. Touched on the user-interface thread only.
    IBuildOutput* Output() const;

    IBuildOutput* const m_pOutput;
    // Watches an output that is a QObject, so one destroyed early is seen as
    // gone; any other output must outlive the delivery.
    const QPointer<QObject> m_pOutputObject;
    const bool m_bWatched;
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
