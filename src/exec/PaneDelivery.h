#pragma once
// Hands text from worker threads to the output pane, which only the
// user-interface thread may touch. Workers add their text to one shared batch
// and go on; the user-interface thread takes the whole batch in one append
// wherever it next handles events (a nested event loop, a modal box). At most
// one call to that thread is queued at a time, however many workers add text,
// so a flood costs one append per pass of the event loop, not one per read.
// Close cuts every waiting worker loose at once, so the owner can end without
// waiting for the user-interface thread, which is usually itself. An output
// that takes text on any thread (a log file) gets each text at once from the
// worker that adds it.
#include "platform/basic_types.h"
#include "platform/pipe_move.h"

#include <QPointer>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

class IBuildOutput;
class QObject;
class CPaneCourier;

class CPaneDelivery
{
public:
    // How much text the batch holds before a worker that adds more waits
    // for the user-interface thread to take it: bounds memory when the
    // pane appends more slowly than the workers read, and what one append
    // hands the pane. Measured: much less, and the workers wait for the
    // user-interface thread every few reads, which costs more than the
    // appends; much more only costs memory.
    static constexpr qsizetype kDefaultCapacity = 512 * 1024;

    // User-interface thread. A null output takes no text. nCapacity is in
    // characters.
    explicit CPaneDelivery(IBuildOutput* pOutput, qsizetype nCapacity = kDefaultCapacity);
    // Close must have run on the user-interface thread before; then any
    // thread may destroy the object.
    ~CPaneDelivery();
    CPaneDelivery(const CPaneDelivery&) = delete;
    CPaneDelivery& operator=(const CPaneDelivery&) = delete;

    // Any thread. Adds the text whole to the batch, after everything added
    // before, and returns TRUE without waiting for the pane. Waits only
    // while the batch is full, until the user-interface thread takes it or
    // Close is called (FALSE; the text then never reaches the pane). On the
    // user-interface thread itself the batch and the text are appended at
    // once.
    BOOL Deliver(const QString& strText);
    // The same, and strText is empty afterwards: when the batch is empty it
    // takes strText's buffer instead of a copy, and the caller goes on with
    // the batch's old one, so a worker that keeps up with the pane neither
    // copies nor allocates.
    BOOL DeliverAndClear(QString& strText);

    // TRUE when the output takes the children's bytes as they came
    // (IBuildOutput::TakesBytes), or the bytes the pane shows
    // (TakesShownBytes); such an output is always handed them at once, by
    // the thread that read them.
    bool TakesBytes() const { return m_bRawBytes; }
    bool TakesShownBytes() const { return m_bShownBytes; }
    // Any thread, for an output of either kind: hands them on now. FALSE
    // after Close (the bytes then never reach the output).
    BOOL DeliverBytes(const char* pBytes, size_t nBytes);
    // Any thread, for an output that takes bytes: IBuildOutput::MoveFrom,
    // Unsupported after Close.
    CPipeMove MoveBytes(int fdPipe, size_t nMax);

    // User-interface thread. Appends the whole batch now; TRUE when it held
    // any text.
    BOOL AppendBatch();

    // User-interface thread. Waits up to nTimeoutMs for text to be added
    // when the batch is empty, then appends the batch; TRUE when it appended
    // any. Lets the owner take in what is on its way without running the
    // event loop, so no other handler runs meanwhile.
    BOOL AppendWaiting(int nTimeoutMs);

    // Any thread. From now on Deliver never waits, the batch may outgrow its
    // capacity: for a last read of bounded size that the user-interface
    // thread waits for.
    void StopWaiting();

    // User-interface thread. From now on nothing reaches the pane: the batch
    // is dropped, waiting and later deliveries return FALSE at once, a
    // queued call finds nothing.
    void Close();

private:
    friend class CPaneCourier;
    // Waits for room, then adds the text through add(m_strBatch) under the
    // state lock.
    template <typename Add>
    BOOL AddToBatch(Add add);

    // User-interface thread: the queued call's work.
    void OnQueuedCall();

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
    const qsizetype m_nCapacity;
    // The output takes text on any thread (IBuildOutput::AcceptsAnyThread).
    const bool m_bDirect;
    // The output takes bytes as they came, or the shown bytes (and so any
    // thread).
    const bool m_bRawBytes;
    const bool m_bShownBytes;
    CPaneCourier* m_pCourier = nullptr;
    // User-interface thread: the batch being appended. Its buffer goes back
    // to the workers afterwards, so a flood does not allocate per pass.
    QString m_strTaken;

    std::mutex m_mtxState;
    std::condition_variable m_cvState;
    QString m_strBatch;
    bool m_bCallQueued = false;
    bool m_bNoWait = false;
    bool m_bClosed = false;
};
