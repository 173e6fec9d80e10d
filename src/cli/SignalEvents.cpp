/*
 * Carries signals out of the handler through a non-blocking pipe: OnSignal writes one byte, and
 * the notifier has ReadSignals pass it to the callback on the event loop. A handler gets no object
 * pointer, so the pipe and the saved actions are globals, owned by the one object that opened the
 * pipe.
 */
#include "cli/SignalEvents.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// One set of handlers per process.
int g_fdWrite = -1;
int g_fdRead = -1;
struct sigaction g_oldActions[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int nSignal)
{
    // write may change errno under the code the signal interrupted.
    const int nSavedErrno = errno;
    const unsigned char cSignal = static_cast<unsigned char>(nSignal);
    // A full pipe drops the signal; enough of them are already waiting.
    [[maybe_unused]] const ssize_t n = ::write(g_fdWrite, &cSignal, 1);
    errno = nSavedErrno;
}

} // namespace

CSignalEvents::CSignalEvents(std::function<void(int)> fnOnSignal)
    : m_fnOnSignal(std::move(fnOnSignal))
{
    // A second object stays not ready, and its destructor leaves the first one's handlers alone.
    if (g_fdWrite != -1)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_fdRead = fds[0];
    // Set before sigaction, as a signal may arrive at once.
    g_fdWrite = fds[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_bReady = true;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (::sigaction(kSignals[i], &action, &g_oldActions[i]) != 0)
            m_bReady = false;
    m_pNotifier = std::make_unique<QSocketNotifier>(g_fdRead, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
}

CSignalEvents::~CSignalEvents()
{
    if (!m_pNotifier)
        return;
    m_pNotifier.reset();
    // Handlers go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_oldActions[i], nullptr);
    ::close(g_fdRead);
    ::close(g_fdWrite);
    g_fdRead = g_fdWrite = -1;
}

void CSignalEvents::ReadSignals()
{
    unsigned char szSignals[16];
    ssize_t n;
    // O_NONBLOCK ends this loop once the pipe is empty; a blocking read would stall the event
    // loop.
    while ((n = ::read(g_fdRead, szSignals, sizeof szSignals)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            m_fnOnSignal(szSignals[i]);
}
