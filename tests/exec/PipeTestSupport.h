#pragma once
// Helpers for the tests of the log channel, its server and its client.
#include "platform/local_socket.h"
#include "platform/log_channel_dir.h"
#include "ui/MsgOutPut.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <linux/sockios.h>
#include <spawn.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// A client of the channel as a build script would be.
class CTestClient
{
public:
    explicit CTestClient(const std::string& strPath) { m_hSocket = LocalConnect(strPath, &m_nError); }
    ~CTestClient() { Close(); }
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    bool IsConnected() const { return m_hSocket != INVALID_LOCALSOCKET; }
    int Error() const { return m_nError; }
    LOCALSOCKET Handle() const { return m_hSocket; }

    bool Write(const std::string& strData) { return LocalWriteAll(m_hSocket, strData.data(), strData.size()); }

    // Whether the server has read everything written so far; once it has,
    // the next write cannot be joined to it in one read.
    bool IsAllRead() const
    {
        int nQueued = 0;
        return ::ioctl(m_hSocket, SIOCOUTQ, &nQueued) == 0 && nQueued == 0;
    }

    void Close()
    {
        LocalClose(m_hSocket);
        m_hSocket = INVALID_LOCALSOCKET;
    }

private:
    LOCALSOCKET m_hSocket = INVALID_LOCALSOCKET;
    int m_nError = 0;
};

// Records the pane's text length after every change, so each append shows
// as one slice of the final text.
class CAppendRecorder
{
public:
    explicit CAppendRecorder(CMsgOutPut* pPane)
        : m_pPane(pPane)
    {
        m_nStart = pPane->GetTextLength();
        m_connection = QObject::connect(pPane, &CMsgOutPut::TextChanged,
                                        [this] { m_Lengths.push_back(m_pPane->GetTextLength()); });
    }
    ~CAppendRecorder() { QObject::disconnect(m_connection); }
    CAppendRecorder(const CAppendRecorder&) = delete;
    CAppendRecorder& operator=(const CAppendRecorder&) = delete;

    // The appended pieces in order, as UTF-8.
    std::vector<std::string> Slices() const
    {
        const QString strText = m_pPane->toPlainText();
        std::vector<std::string> slices;
        int nFrom = m_nStart;
        for (int nTo : m_Lengths) {
            if (nTo > nFrom)
                slices.push_back(strText.mid(nFrom, nTo - nFrom).toStdString());
            nFrom = nTo;
        }
        return slices;
    }

private:
    CMsgOutPut* m_pPane;
    int m_nStart = 0;
    std::vector<int> m_Lengths;
    QMetaObject::Connection m_connection;
};

// Handles the user-interface thread's events until pred() holds, as the
// tool's event loop does during a build: waiting for the next event, so a
// queued delivery is handled as soon as it is posted. False after the time-out.
template <typename Pred>
bool PumpUntil(Pred pred, int nTimeoutMs = 10000)
{
    QTimer tick; // wakes the wait now and then, so the deadline is seen
    tick.start(10);
    const QDeadlineTimer deadline(nTimeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline bool WaitForLength(CMsgOutPut& pane, int nLength, int nTimeoutMs = 60000)
{
    return PumpUntil([&] { return pane.GetTextLength() >= nLength; }, nTimeoutMs);
}

inline std::string PaneText(const CMsgOutPut& pane)
{
    return pane.toPlainText().toStdString();
}

// A process that stands for another running program, so its id can name a
// channel that is not this program's.
class CStandIn
{
public:
    CStandIn()
    {
        char* argv[] = { const_cast<char*>("sleep"), const_cast<char*>("300"), nullptr };
        if (::posix_spawnp(&m_nPid, "sleep", nullptr, nullptr, argv, environ) != 0)
            m_nPid = 0;
    }
    ~CStandIn()
    {
        if (m_nPid > 0) {
            ::kill(m_nPid, SIGKILL);
            ::waitpid(m_nPid, nullptr, 0);
        }
    }
    CStandIn(const CStandIn&) = delete;
    CStandIn& operator=(const CStandIn&) = delete;

    int Pid() const { return m_nPid; }

private:
    pid_t m_nPid = 0;
};
