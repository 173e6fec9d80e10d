/*
 * Turns the pane's log counts into text to append to a status or summary, after giving the index a
 * bounded time to catch up.
 */
#include "ui/PaneProblems.h"

#include "ui/MsgOutPut.h"

namespace {

constexpr int kWaitMs = 200;

QString CountsText(const CLogIndex::CCOUNTS& counts)
{
    QString strText;
    // Each part carries its own leading comma, so 1 error and 0 warnings give ", 1 error".
    if (counts.nErrors > 0)
        strText += QStringLiteral(", %1 %2").arg(counts.nErrors).arg(counts.nErrors == 1 ? QStringLiteral("error") : QStringLiteral("errors"));
    if (counts.nWarnings > 0)
        strText += QStringLiteral(", %1 %2").arg(counts.nWarnings).arg(counts.nWarnings == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"));
    return strText;
}

} // namespace

QString StepProblemsText(CMsgOutPut& pane, int nStep)
{
    pane.WaitForIndex(kWaitMs);
    return CountsText(pane.StepCounts(nStep));
}

QString BuildProblemsText(CMsgOutPut& pane)
{
    pane.WaitForIndex(kWaitMs);
    const CLogIndex::CCOUNTS counts = pane.TotalCounts();
    QString strText = CountsText(counts);
    // Warnings alone get no key hint.
    if (counts.nErrors > 0)
        strText += QStringLiteral(" (Ctrl+E: first error)");
    return strText;
}
