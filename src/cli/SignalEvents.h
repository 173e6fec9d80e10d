#pragma once
// Turns the signals that end a run (SIGINT, SIGTERM, SIGHUP) into a call on
// the event loop's thread: the handler only writes the signal's number into a
// pipe, which a socket notifier reads. While the object lives the signals do
// not end the process; the previous handlers come back when it goes.
#include <QSocketNotifier>

#include <functional>
#include <memory>

class CSignalEvents
{
public:
    // fnOnSignal runs on the event loop with the signal's number, once per
    // signal delivered.
    explicit CSignalEvents(std::function<void(int)> fnOnSignal);
    ~CSignalEvents();
    CSignalEvents(const CSignalEvents&) = delete;
    CSignalEvents& operator=(const CSignalEvents&) = delete;

    // FALSE when the pipe or a handler could not be set up.
    bool IsReady() const { return m_bReady; }

private:
    void ReadSignals();

    std::function<void(int)> m_fnOnSignal;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bReady = false;
};
