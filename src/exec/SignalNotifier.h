#pragma once
// The program's end requests (hang-up, interrupt, terminate) as a Qt signal
// of the thread that makes the notifier, delivered by its event loop, also
// by the runner's event handling while a child runs. Whoever connects to
// endRequested stops the build as "&Stop" does, lets it unwind, and then
// ends the program with the exit code it was given.
//
// It also collects adopted processes whenever a child ends, so none is left
// a zombie between builds.
#include <QObject>

#include <memory>

class QSocketNotifier;

class CSignalNotifier : public QObject
{
    Q_OBJECT
public:
    // Starts catching the requests (see StartSignalEvents). One notifier at
    // a time per process.
    explicit CSignalNotifier(QObject* pParent = nullptr);
    ~CSignalNotifier() override;
    CSignalNotifier(const CSignalNotifier&) = delete;
    CSignalNotifier& operator=(const CSignalNotifier&) = delete;

    // FALSE when the requests could not be caught; they then end the
    // program at once, as they would without a notifier.
    bool IsWatching() const { return m_pNotifier != nullptr; }

    // The exit code of the first request so far (128 + the signal's
    // number), 0 when none has come.
    int ExitCode() const { return m_nExitCode; }

    // The signal a running step is asked to end with for a request that
    // ends the program with nExitCode: the interrupt key's own, as a
    // terminal passes it on; SIGTERM for the others.
    static int StepSignalFor(int nExitCode);

signals:
    // One per request that arrives; nExitCode is the first request's.
    void endRequested(int nExitCode);

private:
    void TakeEvents();

    std::unique_ptr<QSocketNotifier> m_pNotifier;
    int m_nExitCode = 0;
};
