#pragma once
// Keeps the logs of the last builds beside the history: each finished
// build's log is compressed on the keeper's own thread (never the window's)
// into logs/<script key>/<start>-<pid>.log.zst, where the key stands for the
// script's real path. At most kKeptLogsPerScript logs per script are kept and
// all of them together stay under the cap (FORGEKIT_HISTORY_MAX MiB, 500 by
// default); the oldest go first.
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int kKeptLogsPerScript = 20;

// The cap on all kept logs in bytes: FORGEKIT_HISTORY_MAX in MiB (0 keeps
// none), 500 MiB when it is unset or not a whole number.
qint64 KeptLogsCap();

// The folder of one script's kept logs under the history directory.
std::string KeptLogsOf(const std::string& strHistoryDir, const std::string& strScript);

// The kept log files of the script, newest first.
std::vector<std::string> KeptLogFiles(const std::string& strHistoryDir, const std::string& strScript);

// The bytes of the script's nNth last kept log (1: the last), as received.
bool ReadKeptLog(const std::string& strHistoryDir, const std::string& strScript, int nNth, std::string* pBytes,
                 std::string* pstrError);

// Drops what is over the limits, oldest first. Other programs may prune at
// the same time: a file already gone is no fault.
void PruneKeptLogs(const std::string& strHistoryDir, int nPerScript, qint64 nCapBytes);

class CLogKeeper
{
public:
    using MessageFn = std::function<void(const std::string& strLine)>;

    // fnMessage gets, on the keeper's thread, a line for each log that could
    // not be kept; it may be empty.
    CLogKeeper(const std::string& strHistoryDir, MessageFn fnMessage);
    // Finishes what is queued.
    ~CLogKeeper();
    CLogKeeper(const CLogKeeper&) = delete;
    CLogKeeper& operator=(const CLogKeeper&) = delete;

    // Opens the log at once (so the next build may remove or replace the
    // file) and queues it; FALSE with the reason when it cannot be opened.
    // nStartMs: the build's start, which orders the kept logs.
    bool Keep(const std::string& strLogFile, const std::string& strScript, qint64 nStartMs, std::string* pstrError);
    // Returns once everything queued so far is kept (or has failed).
    void Flush();

private:
    struct CJob
    {
        int fd = -1;
        std::string strScript;
        qint64 nStartMs = 0;
    };
    void Run();
    void Compress(const CJob& job);

    const std::string m_strHistoryDir;
    MessageFn m_fnMessage;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CJob> m_queue;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::thread m_thread;
};
