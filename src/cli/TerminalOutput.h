#pragma once
// The headless run's output: children's text written to a file descriptor
// (standard output) as it comes, and the tool's own lines (step headers,
// results, summary) between it. On a terminal the tool's lines are coloured
// and the running step's elapsed time ticks on one status line below the
// output; anywhere else (a CI log, a pipe) plain lines only, no escape codes
// and no carriage returns of its own. The children's bytes go through as
// they wrote them; to a pipe or a file they are moved there inside the
// kernel. Any thread may write: the writes are one after another.
#include "exec/BuildOutput.h"
#include "platform/interruptible_write.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class CTerminalOutput : public IBuildOutput
{
public:
    enum class EStyle { Header, Good, Bad, Plain };

    // bTerminal: colour and the status line. fd is not owned.
    CTerminalOutput(int fd, bool bTerminal);
    CTerminalOutput(const CTerminalOutput&) = delete;
    CTerminalOutput& operator=(const CTerminalOutput&) = delete;

    // IBuildOutput. Nothing is held back and nothing is dropped. Text (the
    // tool's and the log channel's) is written in UTF-8, "\r\n" as "\n";
    // bytes as they are.
    void AppendText(const QString& strText) override;
    bool AcceptsAnyThread() const override { return true; }
    bool TakesBytes() const override { return true; }
    void AppendBytes(const char* pBytes, size_t nBytes) override;
    CPipeMove MoveFrom(int fdPipe, size_t nMax) override;

    // One line of the tool's own, on a line of its own.
    void WriteLine(const std::string& strLine, EStyle style = EStyle::Plain);

    // Called once, with errno, when a write fails (a full disk, a reader that
    // went away): nothing more is written from then on, and the build goes on.
    void SetWriteFailedHandler(std::function<void(int)> handler) { m_writeFailed = std::move(handler); }
    bool HasWriteFailed() const { return m_bWriteFailed.load(); }

    // On a terminal: from now on, "strName  12.3 s" ticks on the status line
    // whenever the output is at the start of a line. Elsewhere nothing.
    void StartStatus(const std::string& strName);
    void StopStatus();

private:
    // With m_mtxWrite held.
    void WriteBytes(const char* pBytes, size_t nBytes);
    void Write(const std::string& strBytes) { WriteBytes(strBytes.data(), strBytes.size()); }
    // Once: nothing more is written, the handler is told.
    void FailWrite(int nError);
    void ClearStatus();
    void ShowStatus();

    const int m_fd;
    const bool m_bTerminal;
    // Not a terminal (whose status line needs every byte seen) and a pipe or
    // a file.
    const bool m_bMovable;
    CInterruptibleWriter m_writer;
    std::mutex m_mtxWrite;
    bool m_bAtLineStart = true;
    bool m_bStatusShown = false;
    std::string m_strStatusName;
    QElapsedTimer m_statusClock;
    QTimer m_statusTimer;
    std::atomic<bool> m_bWriteFailed { false };
    std::function<void(int)> m_writeFailed;
};
