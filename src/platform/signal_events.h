#pragma once
// Requests from outside to end the program (the terminal it runs in hangs
// up, the interrupt key, a request to terminate) and the news that a child
// process has ended arrive at any moment, on any thread. Here they are caught
// and turned into events on a handle that an event loop watches, so the
// program handles them on that loop's thread, between two other events,
// like a click.
//
// Once started, the handlers stay for the rest of the process; child
// processes start with every signal at its default action all the same.
#include "platform/basic_types.h"

enum class ESignalEvent { None, EndRequested, ChildEnded };

struct SIGNALEVENT
{
    ESignalEvent eKind = ESignalEvent::None;
    // For EndRequested: the exit code of a program that the request ended,
    // as a shell reports it (128 + the signal's number).
    int nExitCode = 0;
};

// Catches the requests and the news from now on. The first call does the
// work; later calls return its result. FALSE when nothing could be set up
// (the requests then keep their default action: the program ends at once).
BOOL StartSignalEvents();

// Readable while an event waits; -1 before StartSignalEvents succeeded.
int GetSignalEventHandle();

// TRUE once any end request has arrived, taken or not: from then on the
// program is ending, and nothing may hold it up.
bool HasEndBeenRequested();

// Takes the next waiting event, or one of kind None when nothing waits.
// Never blocks. Every end request is one event; the news that children
// ended is one event however many did.
SIGNALEVENT TakeSignalEvent();
