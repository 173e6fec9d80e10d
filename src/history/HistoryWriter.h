#pragma once
// Records builds on a thread of its own, so a busy or slow database never
// holds up a build: Record() only queues the finished record. The writer
// waits for other writers as long as its busy time-out allows (each wait is
// bounded), and the destructor writes what is still queued before it
// returns, so a headless run that ends right after its build loses nothing.
//
// The database is opened in the constructor, on the caller's thread, so the
// front end learns at once whether the history is on and can say so in one
// line; that opening waits for other writers only briefly (nOpenBusyMs), the
// writing on the thread longer (nWriteBusyMs). Lines that come later go to
// the message callback, on the writer's thread: a damaged file moved aside,
// a record given up after the wait ran out, or a write that failed otherwise
// (a full disk, a directory made read-only), which turns the history off for
// the rest of the run, said once.
#include "history/HistoryDatabase.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CHistoryWriter
{
public:
    using MessageFn = std::function<void(const std::string& strLine)>;

    // strDirectory: usually HistoryDirectory(). fnMessage may be empty.
    CHistoryWriter(const std::string& strDirectory, MessageFn fnMessage, int nOpenBusyMs = 1000,
                   int nWriteBusyMs = 5000);
    ~CHistoryWriter();
    CHistoryWriter(const CHistoryWriter&) = delete;
    CHistoryWriter& operator=(const CHistoryWriter&) = delete;

    // FALSE: the history did not open; OffReason() says why. A write that
    // fails later turns it off too, and the message callback says why.
    bool IsOn() const { return m_bOn; }
    const std::string& OffReason() const { return m_strOffReason; }
    // What the opening repaired, if anything (a damaged file moved aside).
    const std::string& OpenNotice() const { return m_strOpenNotice; }

    // Queues the record; does nothing while the history is off.
    void Record(CBuildRecord record);
    // Returns once every record queued so far is written (or has failed).
    void Flush();

private:
    void Run();

    CHistoryDatabase m_db;
    MessageFn m_fnMessage;
    std::atomic<bool> m_bOn {false};
    std::string m_strOffReason;
    std::string m_strOpenNotice;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CBuildRecord> m_queue;
    bool m_bWriting = false;
    bool m_bQuit = false;
    std::thread m_thread;
};

// The one line a front end shows when the history is off.
std::string HistoryOffLine(const std::string& strReason);
