#pragma once
// The headless front end: `--list` prints the script's targets, `--run` runs
// the same build as "&Build" (same script reader, environment, engine, runner
// and log channel) with its output on standard output. Needs a
// QCoreApplication and nothing of the window system.
#include "cli/CommandLineOptions.h"

class CBuildScript;

// Exit codes of a headless run.
constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The build ran to its end, but its output could not all be written.
constexpr int kExitOutputFailed = 2;

// The whole of --list and --run, once the start directory is entered: reads
// the script and lists or builds. Returns the process's exit code: 0 when every
// step succeeded, 1 when any failed, 2 for a script that cannot be read or a
// name that matches no target, 128 + N when ended by signal N.
int RunHeadless(const FKOPTIONS& options);

// The --list lines: number, box ("[x]", "[ ]", or blank for no box),
// Component and Comments, the Components padded to one width.
std::string ListTargets(const CBuildScript& script);
