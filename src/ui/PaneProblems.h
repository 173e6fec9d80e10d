#pragma once
// The problems the pane's log counted, as the Status cell, a step's result
// line and the summary say them: ", 2 errors, 1 warning", nothing when there
// are none.
#include <QString>

class CMsgOutPut;

// Of step nStep, once the log has been indexed up to now (waited for a
// moment at most, so a flood cannot hold up the build).
QString StepProblemsText(CMsgOutPut& pane, int nStep);
// Of the whole build, with the key that jumps to the first error.
QString BuildProblemsText(CMsgOutPut& pane);
