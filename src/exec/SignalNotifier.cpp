/*
 * Passes queued signal events on to Qt: a socket notifier on the event handle wakes the event
 * loop, and its handler empties the queue, reaping ended children and announcing end requests.
 */
#include "exec/SignalNotifier.h"

#include "platform/process.h"
#include "platform/signal_events.h"

#include <QSocketNotifier>

#include <csignal>

CSignalNotifier::CSignalNotifier(QObject* pParent)
    : QObject(pParent)
{
    if (!StartSignalEvents())
        return;
    m_pNotifier = std::make_unique<QSocketNotifier>(GetSignalEventHandle(), QSocketNotifier::Read);
    connect(m_pNotifier.get(), &QSocketNotifier::activated, this, [this] { TakeEvents(); });
}

CSignalNotifier::~CSignalNotifier() = default;

void CSignalNotifier::TakeEvents()
{
    for (;;) {
        const SIGNALEVENT event = TakeSignalEvent();
        switch (event.eKind) {
        case ESignalEvent::None:
            return;
        case ESignalEvent::ChildEnded:
            ReapAdoptedProcesses();
            break;
        case ESignalEvent::EndRequested:
            // Zero means no request yet, so 130 followed by 143 still announces 130 both times.
            if (m_nExitCode == 0)
                m_nExitCode = event.nExitCode;
            emit endRequested(m_nExitCode);
            break;
        }
    }
}

int CSignalNotifier::StepSignalFor(int nExitCode)
{
    // 130 is 128 + 2 and gives SIGINT; 143 gives SIGTERM.
    return nExitCode == 128 + SIGINT ? SIGINT : SIGTERM;
}
