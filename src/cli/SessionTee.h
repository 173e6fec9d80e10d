#pragma once
// One session, several listeners: what the session reports and every child's
// output go to each of them in the order they were added (the terminal or
// the JSON lines first, a report file after). Listeners are not owned.
//
// Any thread may hand the tee output (a step's reader, the log channel's
// workers) while the session reports on its own: one lock keeps every
// listener to one call at a time. A listener that takes bytes gets the
// children's bytes as they came; the others get them as text, decoded once
// here, a character cut between two pieces whole.
#include "exec/BuildOutput.h"
#include "exec/Utf8StreamDecoder.h"
#include "session/BuildSession.h"

#include <mutex>
#include <vector>

class CSessionTee : public ISessionEvents, public IBuildOutput
{
public:
    void AddEvents(ISessionEvents* pEvents);
    void AddOutput(IBuildOutput* pOutput);

    void AppendText(const QString& strText) override;
    bool AcceptsAnyThread() const override { return true; }
    bool TakesBytes() const override { return true; }
    void AppendBytes(const char* pBytes, size_t nBytes) override;
    // Only when the one listener takes bytes and nothing else looks at them.
    CPipeMove MoveFrom(int fdPipe, size_t nMax) override;

    void OnStateChanged(ESessionState state) override;
    void OnTargetsLoaded() override;
    void OnTargetReached(int nItem) override;
    void OnStepStarting(const BUILDSTEP& step) override;
    // A character the step never finished reaches the text listeners first,
    // as a replacement character.
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    // The first listener answers; a headless run never asks.
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override;
    // The first listener that counts a step's problems gives them.
    bool StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;
    void OnEndRequested(int nExitCode) override;

private:
    // With m_mtx held.
    void AppendTextToAll(const QString& strText);
    template <typename Call>
    void EachEvents(Call call);

    std::recursive_mutex m_mtx;
    std::vector<ISessionEvents*> m_events;
    std::vector<IBuildOutput*> m_outputs;
    bool m_bAnyText = false; // a listener takes text
    CUtf8StreamDecoder m_decoder;
    QString m_strDecoded;
};
