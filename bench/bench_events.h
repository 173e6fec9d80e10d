#pragma once
// Waiting on the event loop in a benchmark without spinning: the overload of
// processEvents with a time does not wait for events at all, so a loop of it
// burns the CPU that the threads being measured need, and on one CPU the
// spinning is counted as their cost.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// Handles events until bDone() holds, sleeping while none come; it looks at
// least every 5 ms.
template <typename Done>
void HandleEventsUntil(Done bDone)
{
    QTimer wake;
    wake.start(5);
    while (!bDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
