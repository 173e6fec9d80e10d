#pragma once
// `--run --dry-run`: the steps a build of the plan would run, each with its
// header and command line, and nothing run.
#include "exec/BuildEngine.h"

#include <string>
#include <vector>

// The dry run's text: one header line per step the engine would run
// (PlannedSteps, FormatStepHeader) and a last line with the count.
std::string DryRunText(const BUILDPLAN& plan);
