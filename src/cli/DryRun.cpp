/*
 * Works out which steps a build plan leads to and renders them as text, without starting any
 * command. PlannedSteps collects the steps first and numbers them in a second pass; DryRunText
 * prints a header for each one and closes with their count.
 */
#include "cli/DryRun.h"

#include "exec/BuildReport.h"

std::vector<BUILDSTEP> PlannedSteps(const BUILDPLAN& plan)
{
    // The engine makes its steps one by one as the build goes; a test holds
    // this list to the headers of a real run of the same plan.
    const auto MakeStep = [&](EStepKind kind, int nItem, const std::string& strName, const std::string& strCommand) {
        BUILDSTEP step;
        step.kind = kind;
        step.nItem = nItem;
        step.strName = strName;
        step.strCommand = strCommand;
        step.strBaseDir = plan.strBaseDir;
        return step;
    };
    std::vector<BUILDSTEP> steps;
    const BUILDSTEP preBuild = MakeStep(EStepKind::PreBuild, -1, "pre-build", plan.strPreBuild);
    if (!IsNoStep(preBuild))
        steps.push_back(preBuild);
    // The item number is the index in plan.targets, unselected targets included: if only the third
    // target is selected and there is no pre-build step, it gets item 2 but step number 1.
    for (size_t i = 0; i < plan.targets.size(); ++i)
        if (plan.targets[i].bSelected)
            steps.push_back(
                MakeStep(EStepKind::Target, static_cast<int>(i), plan.targets[i].strName, plan.targets[i].strCommand));
    const BUILDSTEP postBuild = MakeStep(EStepKind::PostBuild, -1, "post-build", plan.strPostBuild);
    if (!IsNoStep(postBuild))
        steps.push_back(postBuild);
    // Numbering waits for the full list because each step also carries the total.
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].nNumber = static_cast<int>(i + 1);
        steps[i].nCount = static_cast<int>(steps.size());
    }
    return steps;
}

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
