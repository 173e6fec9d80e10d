/*
 * Moves finished build records from the caller to the database on a worker thread. Record() queues
 * them under m_lock and wakes Run(), which takes them out in order and writes with the lock
 * released. Once the constructor has started the thread, m_db is used by that thread alone.
 * Flush() and the destructor both rely on Run() draining the queue.
 */
#include "history/HistoryWriter.h"

#include <utility>

std::string HistoryOffLine(const std::string& strReason)
{
    return "The build history is off: " + strReason + ".";
}

CHistoryWriter::CHistoryWriter(const std::string& strDirectory, MessageFn fnMessage, int nOpenBusyMs,
                               int nWriteBusyMs)
    : m_fnMessage(std::move(fnMessage))
{
    m_bOn = m_db.Open(strDirectory, CHistoryDatabase::EMode::ReadWrite, &m_strOffReason, &m_strOpenNotice, nOpenBusyMs);
    if (m_bOn) {
        m_db.SetBusyTimeout(nWriteBusyMs);
        m_thread = std::thread([this] { Run(); });
    }
}

CHistoryWriter::~CHistoryWriter()
{
    // No thread was started if the database did not open.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CHistoryWriter::Record(CBuildRecord record)
{
    if (!m_bOn)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(std::move(record));
    }
    m_wake.notify_one();
}

void CHistoryWriter::Flush()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_queue.empty() && !m_bWriting; });
}

void CHistoryWriter::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_bQuit || !m_queue.empty(); });
        if (m_queue.empty())
            break; // asked to quit with nothing left to write
        CBuildRecord record = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before the lock is released: the queue may already be empty here, and Flush() would
        // otherwise return while this record is still being written.
        m_bWriting = true;
        guard.unlock();

        std::string strError;
        std::string strNotice;
        // Records still queued when the history went off are taken out unwritten, so Flush() and
        // the destructor still finish.
        if (m_bOn) {
            const bool bWritten = m_db.Record(&record, &strError, &strNotice);
            if (!strNotice.empty() && m_fnMessage)
                m_fnMessage(strNotice);
            // A busy database costs this one record; the history stays on for the next.
            if (!bWritten && m_db.LastFailureWasBusy()) {
                if (m_fnMessage)
                    m_fnMessage("The build was not recorded in the history: " + strError + ".");
            } else if (!bWritten) {
                m_bOn = false;
                m_db.Close();
                if (m_fnMessage)
                    m_fnMessage(HistoryOffLine(strError));
            }
        }

        guard.lock();
        m_bWriting = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}
