#pragma once
// A small process of our own that outlives this one by a moment: it is told
// the process group of every child step while the step runs, and when this
// process ends by any means (a crash, SIGKILL included) it asks those groups
// to end (SIGTERM), gives them the stop grace period and then kills what is
// left, so no build goes on running without the program that shows it.
//
// It learns of our end from a pipe whose other end only this process holds:
// the kernel closes it however we die. It ignores the terminal's signals
// (the interrupt key reaches the whole foreground group), so it is still
// there to act when we are not.
//
// Processes that left a step's group (a new session) are not its concern:
// while we live, CChildProcess ends those.

// Starts the watchdog unless it runs already; nGraceMs is how long a group
// that was asked to end has before it is killed. FALSE when it could not be
// started (the steps then run unwatched).
bool StartStepWatchdog(int nGraceMs);

// From now on, the group nGroup ends with this process; and no longer. Cheap
// (one small write); without a watchdog they do nothing.
void WatchProcessGroup(int nGroup);
void UnwatchProcessGroup(int nGroup);

// The watchdog's process id, 0 when none runs.
int GetStepWatchdogPid();
