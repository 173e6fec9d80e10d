#include "cli/TerminalOutput.h"

#include "exec/BuildReport.h"
#include "platform/signal_events.h"

#include <cerrno>

namespace {

constexpr int kTickMs = 200;

const char* StyleStart(CTerminalOutput::EStyle style)
{
    switch (style) {
    case CTerminalOutput::EStyle::Header: return "\x1b[1;34m";
    case CTerminalOutput::EStyle::Good: return "\x1b[1;32m";
    case CTerminalOutput::EStyle::Bad: return "\x1b[1;31m";
    case CTerminalOutput::EStyle::Plain: break;
    }
    return "\x1b[1m";
}

} // namespace

CTerminalOutput::CTerminalOutput(int fd, bool bTerminal)
    : m_fd(fd)
    , m_bTerminal(bTerminal)
    , m_bMovable(!bTerminal && CanMovePipeBytesTo(fd))
    , m_writer(fd)
{
    m_statusTimer.setInterval(kTickMs);
    QObject::connect(&m_statusTimer, &QTimer::timeout, [this] {
        std::lock_guard<std::mutex> lock(m_mtxWrite);
        ShowStatus();
    });
}

void CTerminalOutput::AppendText(const QString& strText)
{
    if (strText.isEmpty())
        return;
    QString strClean = strText;
    strClean.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray bytes = strClean.toUtf8();
    AppendBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void CTerminalOutput::AppendBytes(const char* pBytes, size_t nBytes)
{
    if (nBytes == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mtxWrite);
    ClearStatus();
    WriteBytes(pBytes, nBytes);
    m_bAtLineStart = pBytes[nBytes - 1] == '\n';
    ShowStatus();
}

CPipeMove CTerminalOutput::MoveFrom(int fdPipe, size_t nMax)
{
    if (!m_bMovable || m_bWriteFailed.load())
        return CPipeMove();
    std::lock_guard<std::mutex> lock(m_mtxWrite);
    const CPipeMove move = m_writer.MoveFrom(fdPipe, nMax, HasEndBeenRequested);
    // The byte the move leaves goes through AppendBytes, which tells where
    // the line stands. A failed output is said as a failed write is.
    if (move.result == EPipeMove::Failed)
        FailWrite(move.nError);
    return move;
}

void CTerminalOutput::WriteLine(const std::string& strLine, EStyle style)
{
    std::lock_guard<std::mutex> lock(m_mtxWrite);
    ClearStatus();
    std::string strOut = m_bAtLineStart ? "" : "\n";
    if (m_bTerminal)
        strOut += StyleStart(style) + strLine + "\x1b[0m\n";
    else
        strOut += strLine + "\n";
    Write(strOut);
    m_bAtLineStart = true;
}

void CTerminalOutput::StartStatus(const std::string& strName)
{
    if (!m_bTerminal)
        return;
    std::lock_guard<std::mutex> lock(m_mtxWrite);
    m_strStatusName = strName;
    m_statusClock.start();
    m_statusTimer.start();
}

void CTerminalOutput::StopStatus()
{
    m_statusTimer.stop();
    std::lock_guard<std::mutex> lock(m_mtxWrite);
    ClearStatus();
    m_strStatusName.clear();
}

void CTerminalOutput::ClearStatus()
{
    if (!m_bStatusShown)
        return;
    Write("\r\x1b[K");
    m_bStatusShown = false;
}

void CTerminalOutput::ShowStatus()
{
    // A line the child has begun is left alone: the status would be written
    // into it.
    if (!m_bTerminal || m_strStatusName.empty() || !m_bAtLineStart)
        return;
    Write("\r\x1b[K\x1b[2m... " + m_strStatusName + "  " + FormatDuration(m_statusClock.elapsed()) + "\x1b[0m");
    m_bStatusShown = true;
}

void CTerminalOutput::WriteBytes(const char* pBytes, size_t nBytes)
{
    // What could not be written is lost, and so is all that follows (the
    // output would have a hole); the build still runs to its end. An output
    // that stops taking bytes holds the run only until it is asked to end:
    // the rest is then dropped without a word, and the run ends as asked.
    if (m_bWriteFailed.load() || m_writer.Write(pBytes, nBytes, HasEndBeenRequested))
        return;
    FailWrite(errno);
}

void CTerminalOutput::FailWrite(int nError)
{
    if (m_bWriteFailed.exchange(true))
        return;
    if (m_writeFailed && !HasEndBeenRequested())
        m_writeFailed(nError);
}
