#include "exec/ProcessRunner.h"

#include "exec/BuildOutput.h"
#include "exec/IdleWait.h"
#include "exec/OutputReader.h"
#include "exec/PaneDelivery.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/stop_grace.h"
#include "script/BuildScript.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kFailed = 0xFFFFFFFF;
// How often, during the grace period, the runner looks whether anything of
// the child is left: a step that ends when asked gives the buttons back
// within this.
constexpr DWORD kEndingPollMs = 10;
const char kCancelText[] = "\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n";

qint64 NowMs()
{
    static QElapsedTimer s_clock;
    if (!s_clock.isValid())
        s_clock.start();
    return s_clock.elapsed();
}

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

} // namespace

CProcessRunner::CProcessRunner(const char* pszCommand, IBuildOutput* pOutput, const char* pszDirectory)
    : m_bCancel(false)
    , m_dwPollInterval(100)
    , m_pOutput(pOutput)
    , m_pszCommand(pszCommand)
    , m_pszDirectory(pszDirectory)
    , m_dwExitCode(kFailed)
    , m_nGraceMs(StopGraceMilliseconds())
    , m_nEndSignal(SIGTERM)
{
}

CProcessRunner::~CProcessRunner() = default;

DWORD CProcessRunner::Run()
{
    m_dwExitCode = kFailed;
    CChildProcess child;
    const BOOL bOutput
        = m_nTerminalColumns > 0 ? child.CreateOutputTerminal(m_nTerminalColumns) : child.CreateOutputPipe();
    if (!bOutput) {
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
    {
        CPaneDelivery delivery(m_pOutput);
        COutputReader reader(child, delivery);
        if (reader.Start()) {
            PollChild(child, reader, delivery);
        } else {
            // Nothing reads the child: as for a read that failed, the child
            // is left running and the step fails.
            delivery.Close();
            ReportError("ReadFile fialed");
        }
        reader.Stop();
        delivery.Close();
    }
    CleanUp(child);
    return m_dwExitCode;
}

void CProcessRunner::PollChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery)
{
    // Without a handle for the child's output: the reader's batches wake the
    // wait, as queued calls.
    CIdleWait idle(-1, child.GetExitWaitHandle());
    for (;;) {
        // Looked at after every pass of the event loop, also while output
        // flows, or a child that never stops writing could never be stopped.
        if (m_bCancel) {
            if (WatchEnding(child, reader, delivery))
                return;
            continue;
        }
        const char* pszWhat = nullptr;
        DWORD dwError = 0;
        if (reader.HasFailed(&pszWhat, &dwError)) {
            AppendLastOutput(reader, delivery);
            SetLastErrorCode(dwError);
            ReportError(pszWhat);
            return;
        }
        if (child.HasEnded()) {
            // What the child wrote last may still wait in the pipe.
            reader.Drain();
            AppendLastOutput(reader, delivery);
            if (reader.HasFailed(&pszWhat, &dwError)) {
                SetLastErrorCode(dwError);
                ReportError(pszWhat);
            }
            return;
        }
        idle.Wait(m_dwPollInterval);
    }
}

void CProcessRunner::AppendLastOutput(COutputReader& reader, CPaneDelivery& delivery)
{
    reader.Stop();
    delivery.AppendBatch();
    // A character the child never finished shows as a replacement character.
    const QString strRest = reader.FinishText();
    if (!strRest.isEmpty() && m_pOutput)
        m_pOutput->AppendText(strRest);
}

bool CProcessRunner::WatchEnding(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery)
{
    if (!m_bEnding) {
        // A child that ended while the events were handled, or no grace to
        // give: as a kill.
        if (m_nGraceMs <= 0 || child.HasEnded()) {
            StopChild(child, reader, delivery, false);
            return true;
        }
        m_bEnding = true;
        m_nCancelsWhenAsked = m_nCancels;
        m_nEndDeadline = NowMs() + m_nGraceMs;
        child.RequestEnd(m_nEndSignal);
    } else if (m_nCancels > m_nCancelsWhenAsked || NowMs() >= m_nEndDeadline) {
        StopChild(child, reader, delivery, true);
        return true;
    }
    if (!child.IsAnythingLeft()) {
        FinishEnded(reader, delivery);
        return true;
    }
    // The child's end handle stays readable once it has ended, while what
    // it started may still clean up: a plain short wait, which the reader's
    // batches also end.
    CIdleWait wait(-1, -1);
    const qint64 nLeft = m_nEndDeadline - NowMs();
    wait.Wait(nLeft <= 0 ? 0 : static_cast<DWORD>(nLeft < kEndingPollMs ? nLeft : kEndingPollMs));
    return false;
}

void CProcessRunner::FinishEnded(COutputReader& reader, CPaneDelivery& delivery)
{
    reader.Drain();
    AppendLastOutput(reader, delivery);
    const char* pszWhat = nullptr;
    DWORD dwError = 0;
    if (reader.HasFailed(&pszWhat, &dwError)) {
        SetLastErrorCode(dwError);
        ReportError(pszWhat);
    }
    AppendText(kCancelText);
}

void CProcessRunner::StopChild(CChildProcess& child, COutputReader& reader, CPaneDelivery& delivery, bool bAsked)
{
    // Whatever the child wrote before it was ended shows, and before the
    // cancel text: first what the reader has taken from the pipe, then what
    // the pipe holds once nothing of the child's group can add to it.
    reader.Stop();
    delivery.AppendBatch();
    // A child that ended while the events were handled is not terminated;
    // the run still counts as cancelled.
    const bool bRunning = bAsked || !child.HasEnded();
    BOOL bTerminated = FALSE;
    DWORD dwTerminateError = 0;
    if (bRunning) {
        bTerminated = child.Terminate();
        dwTerminateError = GetLastErrorCode();
        // Asked before, it may have ended meanwhile, all or in part: what
        // was left is gone now either way.
        if (bAsked)
            bTerminated = TRUE;
    }
    // Never waits for the end of the pipe: a process that escaped the group
    // may still hold its other end.
    reader.ReadRest();
    AppendLastOutput(reader, delivery);
    const char* pszWhat = nullptr;
    DWORD dwError = 0;
    if (reader.HasFailed(&pszWhat, &dwError)) {
        SetLastErrorCode(dwError);
        ReportError(pszWhat);
    }
    if (!bRunning)
        return;
    if (bTerminated) {
        AppendText(kCancelText);
    } else {
        SetLastErrorCode(dwTerminateError);
        ReportError("Error terminating process.");
    }
}

void CProcessRunner::CleanUp(CChildProcess& child)
{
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
    ++m_nCancels;
}

void CProcessRunner::CancelWith(int nSignal)
{
    if (!m_bCancel)
        m_nEndSignal = nSignal;
    Cancel();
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
