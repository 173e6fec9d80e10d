#pragma once
// `--run --dry-run`: the steps a build of the plan would run, each with its
// header and command line, and nothing run.
#include "exec/BuildEngine.h"

#include <string>
#include <vector>

// The steps in the order the engine runs them, numbered and counted as the
// engine numbers them: pre-build and post-build only when they are steps
// (IsNoStep), the selected targets between.
std::vector<BUILDSTEP> PlannedSteps(const BUILDPLAN& plan);

// The dry run's text: one header line per step (FormatStepHeader) and a last
// line with the count.
std::string DryRunText(const BUILDPLAN& plan);
