#pragma once
// How long a step that was asked to end (Stop, or a signal to the program)
// has to clean up before it is killed: FORGEKIT_STOP_GRACE in seconds (a
// decimal fraction allowed, 0 kills at once), 2 seconds when it is unset or
// not a number. Read anew at each call, so a test can change it.
constexpr int kDefaultStopGraceMs = 2000;

int StopGraceMilliseconds();
