#pragma once
// Keeps the lines that left the output pane, so the whole output of a build
// can still be saved. The text goes to a file in the user's cache directory,
// written by a thread of its own: the user-interface thread only hands it
// over. The file is this user's alone and has no name in the directory (see
// CreatePrivateFile), so nothing is left behind, whatever way the tool ends.
#include <QString>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class COutputSpool
{
public:
    COutputSpool();
    // Ends the writer thread; what it had not written yet is dropped.
    ~COutputSpool();
    COutputSpool(const COutputSpool&) = delete;
    COutputSpool& operator=(const COutputSpool&) = delete;

    // User-interface thread. Forgets everything handed over so far.
    void Reset();
    // User-interface thread. Keeps the text, after what came before. Waits
    // only when the writer is far behind, so memory stays bounded.
    void Write(const QString& strText);
    // User-interface thread. Writes all that was kept, then strTail, to the
    // file strPath as UTF-8. FALSE with a message when any of it failed.
    bool SaveTo(const QString& strPath, const QString& strTail, QString& strError);

private:
    struct ITEM
    {
        std::vector<QString> vecTexts;
        qsizetype nLength = 0;
        bool bReset = false;
    };

    void Run();
    bool OpenFile();
    // Queues the pending texts for the writer.
    void HandOver();

    std::vector<QString> m_vecPending; // user-interface thread's, not yet handed over
    qsizetype m_nPending = 0;          // characters in m_vecPending
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<ITEM> m_queue;
    qsizetype m_nQueued = 0;        // characters waiting in m_queue
    bool m_bBusy = false;           // the writer holds an item
    bool m_bStop = false;
    bool m_bFailed = false;         // some kept text could not be written
    std::FILE* m_pFile = nullptr;   // the writer's, or the saver's while it holds m_mtx and the writer is idle
    std::thread m_thread;
};
