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
    , m_writer(fd)
{
    m_statusTimer.setInterval(kTickMs);
    QObject::connect(&m_statusTimer, &QTimer::timeout, [this] { ShowStatus(); });
}

void CTerminalOutput::AppendText(const QString& strText)
{
    if (strText.isEmpty())
        return;
    QString strClean = strText;
    strClean.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ClearStatus();
    const QByteArray bytes = strClean.toUtf8();
    Write(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    m_bAtLineStart = bytes.endsWith('\n');
    ShowStatus();
}

void CTerminalOutput::WriteLine(const std::string& strLine, EStyle style)
{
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
    m_strStatusName = strName;
    m_statusClock.start();
    m_statusTimer.start();
}

void CTerminalOutput::StopStatus()
{
    m_statusTimer.stop();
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

void CTerminalOutput::Write(const std::string& strBytes)
{
    // What could not be written is lost, and so is all that follows (the
    // output would have a hole); the build still runs to its end. An output
    // that stops taking bytes holds the run only until it is asked to end:
    // the rest is then dropped without a word, and the run ends as asked.
    if (m_bWriteFailed || m_writer.Write(strBytes.data(), strBytes.size(), HasEndBeenRequested))
        return;
    const int nError = errno;
    m_bWriteFailed = true;
    if (m_writeFailed && !HasEndBeenRequested())
        m_writeFailed(nError);
}
