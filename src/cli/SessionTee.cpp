/*
 * Hands each session event and each piece of output to the registered listeners while holding one
 * mutex. Bytes go unchanged to outputs that take them, and through one shared decoder to those
 * that want text. The decoder keeps an unfinished character until the next piece or the step's
 * end. Calls that need an answer are not spread: AskContinue goes to the first listener, and
 * StepProblems stops at the first that returns true.
 */
#include "cli/SessionTee.h"

void CSessionTee::AddEvents(ISessionEvents* pEvents)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    m_events.push_back(pEvents);
}

void CSessionTee::AddOutput(IBuildOutput* pOutput)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    m_outputs.push_back(pOutput);
    if (!pOutput->TakesBytes())
        m_bAnyText = true;
}

void CSessionTee::AppendText(const QString& strText)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    // This is text already, so it bypasses m_decoder and leaves a half-received character there
    // undisturbed.
    AppendTextToAll(strText);
}

void CSessionTee::AppendTextToAll(const QString& strText)
{
    for (IBuildOutput* pOutput : m_outputs)
        pOutput->AppendText(strText);
}

void CSessionTee::AppendBytes(const char* pBytes, size_t nBytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    if (m_bAnyText) {
        // resize(0) keeps the allocated buffer for the next piece.
        m_strDecoded.resize(0);
        m_decoder.Feed(pBytes, nBytes, m_strDecoded);
    }
    for (IBuildOutput* pOutput : m_outputs) {
        // If "é" arrives as C3 and then A9, a byte listener gets both pieces, while a text
        // listener is skipped for the first and gets the whole character with the second.
        if (pOutput->TakesBytes())
            pOutput->AppendBytes(pBytes, nBytes);
        else if (!m_strDecoded.isEmpty())
            pOutput->AppendText(m_strDecoded);
    }
}

CPipeMove CSessionTee::MoveFrom(int fdPipe, size_t nMax)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    // Moved bytes never pass through AppendBytes, so a second output would miss them. The size
    // test also keeps front() off an empty list.
    if (m_outputs.size() != 1 || !m_outputs.front()->TakesBytes())
        return CPipeMove();
    return m_outputs.front()->MoveFrom(fdPipe, nMax);
}

template <typename Call>
void CSessionTee::EachEvents(Call call)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    for (ISessionEvents* pEvents : m_events)
        call(pEvents);
}

void CSessionTee::OnStateChanged(ESessionState state)
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnStateChanged(state); });
}

void CSessionTee::OnTargetsLoaded()
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnTargetsLoaded(); });
}

void CSessionTee::OnTargetReached(int nItem)
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnTargetReached(nItem); });
}

void CSessionTee::OnStepStarting(const BUILDSTEP& step)
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnStepStarting(step); });
}

void CSessionTee::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    // EachEvents locks again below, which works only because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    // The remainder must go out before the listeners hear of the end: CJsonEventWriter, for one,
    // would otherwise file it under number 0 and leave it out of the counts.
    if (m_decoder.HasPending()) {
        QString strRest;
        m_decoder.Finish(strRest);
        for (IBuildOutput* pOutput : m_outputs)
            if (!pOutput->TakesBytes())
                pOutput->AppendText(strRest);
    }
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnStepEnded(step, result, dwCode, nMilliseconds); });
}

BOOL CSessionTee::AskContinue(const BUILDSTEP& step, DWORD dwCode)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    return m_events.empty() ? FALSE : m_events.front()->AskContinue(step, dwCode);
}

bool CSessionTee::StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtx);
    for (ISessionEvents* pEvents : m_events)
        if (pEvents->StepProblems(step, pnErrors, pnWarnings))
            return true;
    return false;
}

void CSessionTee::OnBuildEnded(const BUILDSUMMARY& summary)
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnBuildEnded(summary); });
}

void CSessionTee::OnEndRequested(int nExitCode)
{
    EachEvents([&](ISessionEvents* pEvents) { pEvents->OnEndRequested(nExitCode); });
}
