#include "exec/PaneDelivery.h"

#include "exec/BuildOutput.h"

#include <QObject>

#include <chrono>

// Lives on the user-interface thread; a queued call to its slot is how a
// worker reaches that thread. Deleting it drops a call still queued.
class CPaneCourier : public QObject
{
    Q_OBJECT
public:
    explicit CPaneCourier(CPaneDelivery* pDelivery)
        : m_pDelivery(pDelivery)
    {
    }

public slots:
    void Deliver() { m_pDelivery->OnQueuedCall(); }

private:
    CPaneDelivery* const m_pDelivery;
};

QObject* CPaneDelivery::OutputObject(IBuildOutput* pOutput)
{
    return dynamic_cast<QObject*>(pOutput);
}

IBuildOutput* CPaneDelivery::Output() const
{
    return m_bWatched && m_pOutputObject.isNull() ? nullptr : m_pOutput;
}

CPaneDelivery::CPaneDelivery(IBuildOutput* pOutput, qsizetype nCapacity)
    : m_pOutput(pOutput)
    , m_pOutputObject(OutputObject(pOutput))
    , m_bWatched(!m_pOutputObject.isNull())
    , m_idOwnerThread(std::this_thread::get_id())
    , m_nCapacity(nCapacity > 0 ? nCapacity : 1)
    , m_bDirect(pOutput != nullptr && pOutput->AcceptsAnyThread())
    , m_bRawBytes(m_bDirect && pOutput->TakesBytes())
    , m_bShownBytes(m_bDirect && !m_bRawBytes && pOutput->TakesShownBytes())
{
    if (pOutput)
        m_pCourier = new CPaneCourier(this);
}

CPaneDelivery::~CPaneDelivery()
{
    delete m_pCourier;
}

BOOL CPaneDelivery::Deliver(const QString& strText)
{
    // Copied, never shared: the caller's buffer stays the caller's alone, so
    // no count of references to it is kept by two threads.
    return AddToBatch([&](QString& strBatch) { strBatch.append(strText.constData(), strText.size()); });
}

BOOL CPaneDelivery::DeliverAndClear(QString& strText)
{
    const BOOL bDelivered = AddToBatch([&](QString& strBatch) {
        if (strBatch.isEmpty())
            strBatch.swap(strText);
        else
            strBatch.append(strText.constData(), strText.size());
    });
    strText.resize(0);
    return bDelivered;
}

template <typename Add>
BOOL CPaneDelivery::AddToBatch(Add add)
{
    if (std::this_thread::get_id() == m_idOwnerThread) {
        // Waiting for a queued call would wait for this very thread.
        if (m_bClosed || !Output())
            return FALSE;
        AppendBatch();
        if (IBuildOutput* pOutput = Output()) {
            QString strText;
            add(strText);
            pOutput->AppendText(strText);
        }
        return TRUE;
    }
    std::unique_lock<std::mutex> lock(m_mtxState);
    if (m_bDirect) {
        // The output records text from any thread: no batch, no call to the
        // user-interface thread. Under the state lock, so nothing reaches
        // the output after Close.
        if (m_bClosed)
            return FALSE;
        QString strText;
        add(strText);
        m_pOutput->AppendText(strText);
        return TRUE;
    }
    m_cvState.wait(lock, [this] { return m_bClosed || m_bNoWait || m_strBatch.size() < m_nCapacity; });
    if (m_bClosed || !m_pCourier)
        return FALSE;
    add(m_strBatch);
    if (!m_bCallQueued) {
        m_bCallQueued = true;
        // Posted while the state lock is held, so Close cannot delete the
        // courier between the check above and the post.
        QMetaObject::invokeMethod(m_pCourier, "Deliver", Qt::QueuedConnection);
    }
    m_cvState.notify_all();
    return TRUE;
}

BOOL CPaneDelivery::DeliverBytes(const char* pBytes, size_t nBytes)
{
    if (!m_bRawBytes && !m_bShownBytes)
        return FALSE;
    // Under the state lock, so nothing reaches the output after Close. Such
    // an output has no batch: its text came the same way, already in order.
    std::lock_guard<std::mutex> lock(m_mtxState);
    if (m_bClosed)
        return FALSE;
    m_pOutput->AppendBytes(pBytes, nBytes);
    return TRUE;
}

CPipeMove CPaneDelivery::MoveBytes(int fdPipe, size_t nMax)
{
    if (!TakesBytes())
        return CPipeMove();
    std::lock_guard<std::mutex> lock(m_mtxState);
    if (m_bClosed)
        return CPipeMove();
    return m_pOutput->MoveFrom(fdPipe, nMax);
}

void CPaneDelivery::OnQueuedCall()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        // Text added from now on needs a call of its own.
        m_bCallQueued = false;
    }
    AppendBatch();
}

BOOL CPaneDelivery::AppendBatch()
{
    if (std::this_thread::get_id() != m_idOwnerThread)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        if (m_bClosed || m_strBatch.isEmpty())
            return FALSE;
        m_strTaken.swap(m_strBatch);
    }
    // Room again for workers waiting on a full batch.
    m_cvState.notify_all();
    // Outside the lock: workers go on adding while the pane appends. Close
    // runs on this same thread, so it cannot come between here and the
    // append. The output decides what it keeps of the text.
    if (IBuildOutput* pOutput = Output())
        pOutput->AppendText(m_strTaken);
    m_strTaken.resize(0);
    return TRUE;
}

BOOL CPaneDelivery::AppendWaiting(int nTimeoutMs)
{
    if (std::this_thread::get_id() != m_idOwnerThread)
        return FALSE;
    {
        std::unique_lock<std::mutex> lock(m_mtxState);
        const bool bText = m_cvState.wait_for(lock, std::chrono::milliseconds(nTimeoutMs > 0 ? nTimeoutMs : 0),
                                              [this] { return m_bClosed || !m_strBatch.isEmpty(); });
        if (!bText || m_bClosed)
            return FALSE;
    }
    // A queued call still on its way finds the batch empty.
    return AppendBatch();
}

void CPaneDelivery::StopWaiting()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        m_bNoWait = true;
    }
    m_cvState.notify_all();
}

void CPaneDelivery::Close()
{
    CPaneCourier* pCourier = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        m_bClosed = true;
        m_strBatch.clear();
        pCourier = m_pCourier;
        m_pCourier = nullptr;
    }
    m_cvState.notify_all();
    delete pCourier;
}

#include "PaneDelivery.moc"
