#include "cli/DryRun.h"

#include "exec/BuildReport.h"

std::string DryRunText(const BUILDPLAN& plan)
{
    const std::vector<BUILDSTEP> steps = PlannedSteps(plan);
    std::string strText;
    for (const BUILDSTEP& step : steps)
        strText += FormatStepHeader(step) + "\n";
    strText += "==> Dry run: " + std::to_string(steps.size()) + (steps.size() == 1 ? " step" : " steps")
        + ", nothing was run\n";
    return strText;
}
