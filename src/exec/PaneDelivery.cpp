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
    void Deliver() { m_pDelivery->AppendPending(); }

private:
    CPaneDelivery* const m_pDelivery;
};

QObject* CPaneDelivery::OutputObject(IBuildOutput* pOutput)
{
    return dynamic_cast<QObject*>(pOutput);
}

CPaneDelivery::CPaneDelivery(IBuildOutput* pOutput)
    : m_pOutput(pOutput)
    , m_pOutputObject(OutputObject(pOutput))
    , m_bWatched(!m_pOutputObject.isNull())
    , m_idOwnerThread(std::this_thread::get_id())
{
    if (pOutput)
        m_pCourier = new CPaneCourier(this);
}

IBuildOutput* CPaneDelivery::Output() const
{
    return m_bWatched && m_pOutputObject.isNull() ? nullptr : m_pOutput;
}

CPaneDelivery::~CPaneDelivery()
{
    delete m_pCourier;
}

BOOL CPaneDelivery::Deliver(const QString& strText)
{
    if (std::this_thread::get_id() == m_idOwnerThread) {
        // Waiting for a queued call would wait for this very thread.
        IBuildOutput* pOutput = Output();
        if (m_bClosed || !pOutput)
            return FALSE;
        pOutput->AppendText(strText);
        return TRUE;
    }
    std::unique_lock<std::mutex> lock(m_mtxState);
    m_cvState.wait(lock, [this] { return m_bClosed || !m_bPending; });
    if (m_bClosed || !m_pCourier)
        return FALSE;
    m_strPending = strText;
    m_bPending = true;
    const std::uint64_t nTicket = ++m_nPosted;
    // Posted while the state lock is held, so Close cannot delete the courier
    // between the check above and the post.
    QMetaObject::invokeMethod(m_pCourier, "Deliver", Qt::QueuedConnection);
    m_cvState.notify_all();
    m_cvState.wait(lock, [&] { return m_bClosed || m_nAppended >= nTicket; });
    return m_nAppended >= nTicket ? TRUE : FALSE;
}

void CPaneDelivery::AppendPending()
{
    QString strText;
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        if (m_bClosed || !m_bPending)
            return;
        strText.swap(m_strPending);
    }
    // Outside the lock: Close runs on this same thread, so it cannot come
    // between here and the append.
    if (IBuildOutput* pOutput = Output())
        pOutput->AppendText(strText);
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        m_bPending = false;
        ++m_nAppended;
    }
    m_cvState.notify_all();
}

BOOL CPaneDelivery::AppendWaiting(int nTimeoutMs)
{
    if (std::this_thread::get_id() != m_idOwnerThread)
        return FALSE;
    {
        std::unique_lock<std::mutex> lock(m_mtxState);
        const bool bPending = m_cvState.wait_for(lock, std::chrono::milliseconds(nTimeoutMs > 0 ? nTimeoutMs : 0),
                                                 [this] { return m_bClosed || m_bPending; });
        if (!bPending || m_bClosed)
            return FALSE;
    }
    // The queued call that was posted for this text finds nothing left.
    AppendPending();
    return TRUE;
}

void CPaneDelivery::Close()
{
    CPaneCourier* pCourier = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mtxState);
        m_bClosed = true;
        m_strPending.clear();
        pCourier = m_pCourier;
        m_pCourier = nullptr;
    }
    m_cvState.notify_all();
    delete pCourier;
}

#include "PaneDelivery.moc"
