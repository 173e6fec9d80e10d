#include "exec/IdleWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

CIdleWait::CIdleWait(int fdOutput, int fdExit)
    : m_pTimer(std::make_unique<QTimer>())
{
    // The notifiers are only switched on during a wait: the pipe stays
    // readable while the runner reads it, and would fire in every pump.
    if (fdOutput >= 0) {
        m_pOutput = std::make_unique<QSocketNotifier>(fdOutput, QSocketNotifier::Read);
        m_pOutput->setEnabled(false);
    }
    if (fdExit >= 0) {
        m_pExit = std::make_unique<QSocketNotifier>(fdExit, QSocketNotifier::Read);
        m_pExit->setEnabled(false);
    }
    m_pTimer->setSingleShot(true);
    m_pTimer->setTimerType(Qt::PreciseTimer);
}

CIdleWait::~CIdleWait() = default;

void CIdleWait::Wait(DWORD dwMilliseconds)
{
    if (!m_pExit && dwMilliseconds > kBlindInterval)
        dwMilliseconds = kBlindInterval;
    if (m_pOutput)
        m_pOutput->setEnabled(true);
    if (m_pExit)
        m_pExit->setEnabled(true);
    m_pTimer->start(static_cast<int>(dwMilliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwMilliseconds));
    // Returns once at least one event (a notifier, the timer or any other)
    // has been handled.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_pTimer->stop();
    if (m_pExit)
        m_pExit->setEnabled(false);
    if (m_pOutput)
        m_pOutput->setEnabled(false);
}
