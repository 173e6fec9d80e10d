#pragma once
// One session, several listeners: what the session reports and every child's
// output go to each of them in the order they were added (the terminal or
// the JSON lines first, a report file after). Listeners are not owned.
#include "exec/BuildOutput.h"
#include "session/BuildSession.h"

#include <vector>

class CSessionTee : public ISessionEvents, public IBuildOutput
{
public:
    void AddEvents(ISessionEvents* pEvents) { m_events.push_back(pEvents); }
    void AddOutput(IBuildOutput* pOutput) { m_outputs.push_back(pOutput); }

    void AppendText(const QString& strText) override
    {
        for (IBuildOutput* pOutput : m_outputs)
            pOutput->AppendText(strText);
    }
    void OnStateChanged(ESessionState state) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnStateChanged(state);
    }
    void OnTargetsLoaded() override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnTargetsLoaded();
    }
    void OnTargetReached(int nItem) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnTargetReached(nItem);
    }
    void OnStepStarting(const BUILDSTEP& step) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnStepStarting(step);
    }
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnStepEnded(step, result, dwCode, nMilliseconds);
    }
    // The first listener answers; a headless run never asks.
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override
    {
        return m_events.empty() ? FALSE : m_events.front()->AskContinue(step, dwCode);
    }
    void OnBuildEnded(const BUILDSUMMARY& summary) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnBuildEnded(summary);
    }
    void OnEndRequested(int nExitCode) override
    {
        for (ISessionEvents* pEvents : m_events)
            pEvents->OnEndRequested(nExitCode);
    }

private:
    std::vector<ISessionEvents*> m_events;
    std::vector<IBuildOutput*> m_outputs;
};
