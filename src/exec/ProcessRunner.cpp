#include "exec/ProcessRunner.h"

#include "exec/BuildOutput.h"
#include "exec/IdleWait.h"
#include "exec/Utf8Prefix.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "script/BuildScript.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char kPausePrompt[] = "Press any key to continue . . .";
constexpr DWORD kFailed = 0xFFFFFFFF;

std::string FormatText(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list argsCopy;
    va_copy(argsCopy, args);
    const int nLength = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    std::string strText;
    if (nLength > 0) {
        strText.resize(static_cast<size_t>(nLength));
        std::vsnprintf(&strText[0], strText.size() + 1, pszFormat, argsCopy);
    }
    va_end(argsCopy);
    return strText;
}

void ReplaceBackspaces(char* p, size_t n)
{
    char* pEnd = p + n;
    while ((p = static_cast<char*>(std::memchr(p, '\b', static_cast<size_t>(pEnd - p)))) != nullptr)
        *p++ = ' ';
}

// Where the text of a chunk ends: at its first NUL byte or where the pause
// prompt begins, whichever comes first. The prompt is plain ASCII and cannot
// match inside a multi-byte character.
size_t ShownLength(const char* p, size_t n)
{
    if (const void* pNul = std::memchr(p, '\0', n))
        n = static_cast<size_t>(static_cast<const char*>(pNul) - p);
    if (const void* pPrompt = ::memmem(p, n, kPausePrompt, sizeof(kPausePrompt) - 1))
        n = static_cast<size_t>(static_cast<const char*>(pPrompt) - p);
    return n;
}

} // namespace

CProcessRunner::CProcessRunner(const char* pszCommand, IBuildOutput* pOutput, const char* pszDirectory)
    : m_bCancel(false)
    , m_dwPollInterval(100)
    , m_pOutput(pOutput)
    , m_pszCommand(pszCommand)
    , m_pszDirectory(pszDirectory)
    , m_dwExitCode(kFailed)
{
}

CProcessRunner::~CProcessRunner() = default;

DWORD CProcessRunner::Run()
{
    m_dwExitCode = kFailed;
    m_nCarry = 0;
    CChildProcess child;
    if (!child.CreateOutputPipe()) {
        ReportError("Error creating pipe");
        return kFailed;
    }
    const char* pszMarker = m_pszBaseDir ? CBuildScript::BaseDirMarker() : nullptr;
    if (!child.Start(m_pszCommand, m_pszDirectory, pszMarker, m_pszBaseDir)) {
        const DWORD dwError = GetLastErrorCode();
        std::string strShown = m_pszCommand ? m_pszCommand : "";
        if (m_pszBaseDir)
            CBuildScript::ExpandBaseDir(strShown, m_pszBaseDir);
        const std::string strMessage = FormatText("Failed to create process: 0x%08X\r\n%s",
            static_cast<unsigned>(dwError), strShown.c_str());
        SetLastErrorCode(dwError);
        ReportError(strMessage.c_str());
        child.CloseReadEnd();
        child.CloseWriteEnd();
        return kFailed;
    }
    PollChild(child);
    CleanUp(child);
    return m_dwExitCode;
}

void CProcessRunner::PollChild(CChildProcess& child)
{
    CIdleWait idle(child.GetOutputWaitHandle(), child.GetExitWaitHandle());
    // Once the child has ended, what it wrote last may still wait in the
    // pipe: that is read, but no more than the pipe holds, since a process
    // the child left behind may keep writing.
    bool bEnded = false;
    size_t nAfterEnd = 0;
    size_t nDrainLimit = 0;
    for (;;) {
        const int nPeek = child.PeekOutput();
        if (nPeek < 0) {
            ReportError("PeekNamedPipe fialed");
            break;
        }
        if (nPeek > 0) {
            long nRead = 0;
            if (!ReadChunk(child, nRead)) {
                ReportError("ReadFile fialed");
                break;
            }
            PumpMessages();
            // Looked at after every chunk, or a child that never stops
            // writing could never be stopped.
            if (m_bCancel) {
                if (!bEnded && !child.HasEnded())
                    TerminateChild(child);
                break;
            }
            if (bEnded) {
                nAfterEnd += static_cast<size_t>(nRead);
                if (nAfterEnd >= nDrainLimit)
                    break;
            }
            continue;
        }
        if (bEnded)
            break;
        if (child.HasEnded()) {
            bEnded = true;
            nDrainLimit = child.GetOutputCapacity();
            continue;
        }
        PumpMessages();
        // A child that ended while the events were handled is not
        // terminated; the run still counts as cancelled.
        if (m_bCancel) {
            if (!child.HasEnded())
                TerminateChild(child);
            break;
        }
        idle.Wait(m_dwPollInterval);
    }
    FlushChildOutput();
}

BOOL CProcessRunner::ReadChunk(CChildProcess& child, long& nRead)
{
    // One byte stays free for the terminating NUL.
    nRead = child.ReadOutput(m_szBuffer + m_nCarry, kBufferSize - 1 - m_nCarry);
    if (nRead < 0)
        return FALSE;
    const size_t nNew = static_cast<size_t>(nRead);
    m_szBuffer[m_nCarry + nNew] = '\0';
    ReplaceBackspaces(m_szBuffer + m_nCarry, nNew);
    AppendChildOutput(m_nCarry + nNew);
    return TRUE;
}

void CProcessRunner::AppendChildOutput(size_t nLength)
{
    const size_t nShown = ShownLength(m_szBuffer, nLength);
    // A chunk cut short keeps nothing for the next one: what followed the
    // cut is dropped.
    const size_t nComplete = nShown < nLength ? nShown : CompleteUtf8Length(m_szBuffer, nShown);
    if (nComplete > 0 && m_pOutput)
        m_pOutput->AppendText(QString::fromUtf8(m_szBuffer, static_cast<qsizetype>(nComplete)));
    m_nCarry = nShown - nComplete;
    if (m_nCarry > 0)
        std::memmove(m_szBuffer, m_szBuffer + nComplete, m_nCarry);
}

void CProcessRunner::FlushChildOutput()
{
    // A character the child never finished shows as a replacement character.
    if (m_nCarry > 0 && m_pOutput)
        m_pOutput->AppendText(QString::fromUtf8(m_szBuffer, static_cast<qsizetype>(m_nCarry)));
    m_nCarry = 0;
}

void CProcessRunner::TerminateChild(CChildProcess& child)
{
    if (child.Terminate())
        AppendText("\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n");
    else
        ReportError("Error terminating process.");
}

void CProcessRunner::CleanUp(CChildProcess& child)
{
    // There is no separate thread handle to close here: the process handle
    // is the only one.
    if (m_bCancel) {
        m_dwExitCode = EXIT_CODE_CANCELLED;
    } else {
        DWORD dwExitCode = kFailed;
        if (child.GetExitCode(&dwExitCode))
            m_dwExitCode = dwExitCode;
    }
    if (!child.CloseProcess())
        ReportError("Error closing process handle.");
    if (!child.CloseReadEnd())
        ReportError("Error closing pipe read handle.");
    if (!child.CloseWriteEnd())
        ReportError("Error closing pipe write handle.");
}

void CProcessRunner::Cancel()
{
    m_bCancel = true;
}

void CProcessRunner::AppendText(const char* pszText)
{
    if (!m_pOutput || !pszText || !*pszText)
        return;
    m_pOutput->AppendText(QString::fromUtf8(pszText));
}

void CProcessRunner::ReportError(const char* pszMessage)
{
    const DWORD dwError = GetLastErrorCode();
    std::string strText = pszMessage ? pszMessage : "";
    strText += "\r\n";
    std::string strSystem;
    if (GetErrorText(dwError, strSystem)) {
        strText += strSystem;
        strText += "\r\n";
    } else {
        strText += "No status because FormatMessage failed.\r\n";
    }
    AppendText(strText.c_str());
}

void CProcessRunner::PumpMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
