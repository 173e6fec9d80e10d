// The history as the session uses it: builds recorded from the engine's
// events, and the questions of the window answered from earlier builds only.
#include "HistoryFixture.h"

#include "history/BuildHistory.h"

namespace {

using K = EStepKind;
using R = EStepResult;

class BuildHistoryTest : public HistoryFixture
{
protected:
    // One build of the targets with these durations, all succeeded, reported
    // through the history's recorder as the session reports it.
    void Build(CBuildHistory& history, const std::vector<std::pair<const char*, qint64>>& targets,
               R result = R::Succeeded)
    {
        history.Recorder().BuildStarting(m_strScript);
        BUILDSUMMARY summary;
        for (size_t i = 0; i < targets.size(); ++i) {
            BUILDSTEP step;
            step.kind = K::Target;
            step.nItem = static_cast<int>(i);
            step.strName = targets[i].first;
            step.strCommand = std::string("make ") + targets[i].first;
            history.Recorder().StepStarting(step);
            history.Recorder().StepEnded(step, result, result == R::Failed ? 2 : 0, targets[i].second);
            summary.targets.push_back({targets[i].first, true, result, 0, targets[i].second});
            summary.nMilliseconds += targets[i].second;
        }
        summary.bAnyStepFailed = result != R::Succeeded;
        history.BuildEnded(summary, std::string());
        // Written within a millisecond or so of the build's end, long before
        // a next build could end.
        history.Flush();
    }
};

} // namespace

TEST_F(BuildHistoryTest, AnswersFromEarlierBuilds)
{
    const std::string strScript = RealScriptPath(m_strScript);
    CBuildHistory history(m_strDir, [](const std::string& strLine) { ADD_FAILURE() << strLine; });
    ASSERT_TRUE(history.IsOn());
    EXPECT_TRUE(history.TakeOpenLines().empty());
    EXPECT_EQ(history.TargetTrend(strScript, "app", 12000).strShown, "12 s");

    Build(history, {{"app", 9000}, {"lib", 1000}});
    EXPECT_EQ(history.TotalTrendOfLastBuild(), "");
    Build(history, {{"app", 9000}, {"lib", 1000}});
    // Compared with the build before it, not with itself.
    EXPECT_EQ(history.TotalTrendOfLastBuild(), "");
    Build(history, {{"app", 15000}, {"lib", 1000}});
    EXPECT_EQ(history.TotalTrendOfLastBuild(), "\u25B26 s against the last build");
    Build(history, {{"app", 15000}}); // other targets: nothing to compare with
    EXPECT_EQ(history.TotalTrendOfLastBuild(), "");
    Build(history, {{"app", 100}, {"lib", 1}}, R::Failed);
    history.Flush();

    // The median of the last five successful runs of app: 9, 9, 15, 15 s.
    const CTrendWords words = history.TargetTrend(strScript, "app", 16000);
    EXPECT_EQ(words.strShown, "16 s \u25B24 s");
    EXPECT_EQ(words.strSpoken, "16 s, 4 s slower than usual");
    const std::string strTip = history.TargetTooltip(strScript, "app");
    EXPECT_EQ(std::count(strTip.begin(), strTip.end(), '\n'), 4);
    EXPECT_EQ(strTip.rfind(strTip.substr(0, 16) + "  failed (exit code 2)  0.1 s\n", 0), 0u) << strTip;
    EXPECT_EQ(history.FailedLastTime(strScript), (std::vector<std::string> {"app", "lib"}));
}

// Off, it records nothing and answers with the time alone.
TEST_F(BuildHistoryTest, OffAnswersNothing)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/state", "not a directory\n"));
    CBuildHistory history(m_strDir, {});
    EXPECT_FALSE(history.IsOn());
    const std::vector<std::string> lines = history.TakeOpenLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "The build history is off: cannot make " + m_strDir + ": Not a directory.");
    EXPECT_TRUE(history.TakeOpenLines().empty());
    Build(history, {{"app", 9000}});
    history.Flush();
    EXPECT_EQ(history.TargetTrend(RealScriptPath(m_strScript), "app", 12000).strShown, "12 s");
    EXPECT_EQ(history.TargetTooltip(RealScriptPath(m_strScript), "app"), "No earlier builds of this target.");
    EXPECT_TRUE(history.FailedLastTime(RealScriptPath(m_strScript)).empty());
}
