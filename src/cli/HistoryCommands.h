#pragma once
// The history on the command line: `--history` (with --limit and --json),
// `--log [N]` (with --raw), and the target list of `--run --failed`. Each
// reads the history of the script at strScriptPath (any way of naming it:
// the history keeps real paths) and writes nothing to it.
#include "cli/CommandLineOptions.h"

#include <string>
#include <vector>

// Prints what --history or --log asks for; the process's exit code: 0, or 1
// when the history cannot be read or holds no such log (standard error says
// why).
int RunHistoryCommand(const FKOPTIONS& options, const std::string& strScriptPath);

class CBuildSession;

// For `--run --failed`: puts into *pOnly the targets of the script that
// failed or were stopped in its last build. FALSE when the run ends here
// with *pnExit: 0 after saying that nothing failed last time, 2 when the
// history cannot be read (standard error says why).
bool FailedTargetsToBuild(const CBuildSession& session, std::vector<std::string>* pOnly, int* pnExit);
