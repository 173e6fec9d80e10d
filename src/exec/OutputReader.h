#pragma once
// Reads a child's output pipe on a thread of its own, in reads of up to
// 64 KiB, and hands the text to the pane through a CPaneDelivery: the child
// is never held up by the pane, and the user-interface thread takes one
// batch per pass of its event loop instead of one read.
//
// Each read gets the runner's rules on its own before it joins the batch:
// backspaces show as blanks, and a NUL byte or the batch-file pause prompt
// ends the read's text there. A character cut between two reads shows whole.
//
// An output that takes bytes (a headless run's standard output) gets each
// read as it came instead, no rule and no decoding; where it can, what the
// pipe holds is moved on to it inside the kernel and only the last byte is
// read.
#include "exec/Utf8StreamDecoder.h"
#include "platform/basic_types.h"
#include "platform/wake_signal.h"

#include <QString>
#include <atomic>
#include <thread>

class CChildProcess;
class CPaneDelivery;

class COutputReader
{
public:
    // The largest read.
    static constexpr size_t kReadBytes = 64 * 1024;

    // The child's read end must stay open until the reader has stopped.
    COutputReader(CChildProcess& child, CPaneDelivery& delivery);
    // Stops the thread if it still runs.
    ~COutputReader();
    COutputReader(const COutputReader&) = delete;
    COutputReader& operator=(const COutputReader&) = delete;

    // Starts the thread; FALSE when it could not be created.
    BOOL Start();

    // The child has ended: what the pipe still holds is read, but no more
    // than the pipe's capacity, since a process the child left behind may
    // go on writing. Returns once the thread has ended and its last text is
    // in the batch.
    void Drain();
    // Ends the thread at once. Every read it made is handed on first; what
    // the pipe still holds stays there.
    void Stop();
    // After Stop, on the caller's thread: reads what the pipe holds now and
    // hands it on as Drain would, never waiting for more and with the same
    // bound, since whatever still holds the pipe's other end may write on.
    // A character cut between the thread's last read and these shows whole.
    void ReadRest();

    // TRUE once a wait or a read on the pipe has failed; the thread has then
    // ended. *ppszWhat names the failing step, *pdwError the system's code.
    BOOL HasFailed(const char** ppszWhat, DWORD* pdwError) const;

    // After Drain or Stop: the characters still cut at the end of the
    // output, as replacement characters.
    QString FinishText();

private:
    enum EMode { kReading, kDraining, kStopping };

    void ThreadMain();
    // Reads until the pipe is empty or its capacity has been read.
    void ReadUntilEmpty(char* pBuffer);
    // Takes what the pipe holds now, moved on or read: the bytes taken, 0
    // for none, -1 once a read failed or the output takes no more.
    long TakeOnce(char* pBuffer);
    // Applies the rules to one read and hands its text on; FALSE once the
    // pane takes no more.
    bool HandleRead(char* pBuffer, size_t nRead);
    void Fail(const char* pszWhat, DWORD dwError);
    void Join();

    CChildProcess& m_child;
    CPaneDelivery& m_delivery;
    CWakeSignal m_wake;
    std::thread m_thread;
    std::atomic<int> m_nMode { kReading };
    std::atomic<bool> m_bFailed { false };
    // The output takes bytes; and it can be handed them inside the kernel,
    // until a move says otherwise.
    const bool m_bBytes;
    bool m_bMove;
    // Written by the thread before m_bFailed is set.
    const char* m_pszFailure = nullptr;
    DWORD m_dwFailure = 0;
    // The thread's own while it runs; the caller's after Drain or Stop.
    CUtf8StreamDecoder m_decoder;
    QString m_strText;
};
