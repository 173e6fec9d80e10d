#include "platform/signal_events.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

const int kEndSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The handler's only ways out: flags a handler may set, and one byte into a
// pipe to wake whoever watches it. A full pipe is already awake.
int g_fdWake[2] = { -1, -1 };
volatile std::sig_atomic_t g_nEndRequests = 0;
volatile std::sig_atomic_t g_nLastEndSignal = 0;
volatile std::sig_atomic_t g_bChildEnded = 0;
int g_nEndRequestsTaken = 0; // on the taking thread only
// Whoever watched children ending before us (a library that starts processes
// of its own) still hears of it.
struct sigaction g_previousChildAction {};

void PassOnChildEnded(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const struct sigaction& previous = g_previousChildAction;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(nSignal, pInfo, pContext);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(nSignal);
    }
}

void OnSignal(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const int nSavedErrno = errno;
    if (nSignal == SIGCHLD) {
        g_bChildEnded = 1;
        PassOnChildEnded(nSignal, pInfo, pContext);
    } else {
        g_nLastEndSignal = nSignal;
        g_nEndRequests = g_nEndRequests + 1;
    }
    const char cWake = static_cast<char>(nSignal);
    (void)!::write(g_fdWake[1], &cWake, 1);
    errno = nSavedErrno;
}

BOOL Install()
{
    if (::pipe2(g_fdWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return FALSE;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarting keeps every blocking call in the program unaware of them.
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int nSignal : kEndSignals)
        ::sigaction(nSignal, &action, nullptr);
    action.sa_flags = SA_RESTART | SA_SIGINFO | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, &g_previousChildAction);
    return TRUE;
}

} // namespace

BOOL StartSignalEvents()
{
    static std::once_flag s_once;
    static BOOL s_bStarted = FALSE;
    std::call_once(s_once, [] { s_bStarted = Install(); });
    return s_bStarted;
}

int GetSignalEventHandle()
{
    return g_fdWake[0];
}

bool HasEndBeenRequested()
{
    return g_nEndRequests != 0;
}

SIGNALEVENT TakeSignalEvent()
{
    SIGNALEVENT event;
    if (g_fdWake[0] < 0)
        return event;
    // Empty the pipe first: whatever arrives after the flags are read below
    // leaves a byte behind and wakes the watcher again.
    char buffer[64];
    while (::read(g_fdWake[0], buffer, sizeof(buffer)) > 0) {
    }
    if (g_nEndRequests != g_nEndRequestsTaken) {
        ++g_nEndRequestsTaken;
        event.eKind = ESignalEvent::EndRequested;
        event.nExitCode = 128 + g_nLastEndSignal;
        return event;
    }
    if (g_bChildEnded) {
        g_bChildEnded = 0;
        event.eKind = ESignalEvent::ChildEnded;
    }
    return event;
}
