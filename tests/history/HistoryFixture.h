#pragma once
// A history directory of the test's own: XDG_STATE_HOME points into a
// temporary directory for the test's life, and records are made the way the
// build session makes them, through CHistoryRecorder from engine events.
#include "history/HistoryRecorder.h"
#include "history/HistoryLocation.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HistoryFixture : public ::testing::Test
{
public:
    struct STEPPLAN
    {
        EStepKind kind;
        const char* pszName;
        EStepResult result;
        DWORD dwCode;
        qint64 nMilliseconds;
        bool bReported = true; // FALSE: the build ended before it (counted as not run)
    };

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_strBase = m_temp.path().toStdString();
        m_pState = std::make_unique<CScopedEnv>("XDG_STATE_HOME", (m_strBase + "/state").c_str());
        m_strDir = HistoryDirectory();
        ASSERT_EQ(m_strDir, m_strBase + "/state/forgekit");
        m_strScript = m_strBase + "/project/Forgekit.ini";
        ASSERT_TRUE(WriteTextFile(m_strScript, "[Common]\nItems=0\n"));
    }

    // A build as the engine reports it: each step started and ended in order
    // (a NotRun step is one refused by a stop request: it never starts), the
    // summary made from the steps, the question's wait added.
    CBuildRecord MakeBuild(const std::vector<STEPPLAN>& steps, bool bStopped, qint64 nQuestionMs = 0)
    {
        CHistoryRecorder recorder;
        recorder.BuildStarting(m_strScript);
        BUILDSUMMARY summary;
        int nNumber = 0;
        for (const STEPPLAN& plan : steps) {
            BUILDSTEP step;
            step.kind = plan.kind;
            step.strName = plan.pszName;
            step.strCommand = std::string("sh steps/") + plan.pszName + ".sh %basedir%";
            step.nItem = plan.kind == EStepKind::Target ? static_cast<int>(summary.targets.size()) : -1;
            step.nNumber = ++nNumber;
            step.nCount = static_cast<int>(steps.size());
            if (plan.bReported && plan.result != EStepResult::NotRun)
                recorder.StepStarting(step);
            if (plan.bReported)
                recorder.StepEnded(step, plan.result, plan.dwCode, plan.nMilliseconds);
            if (plan.bReported && plan.result == EStepResult::Failed)
                recorder.StepProblems(2, 1);
            if (plan.kind == EStepKind::Target) {
                summary.targets.push_back({plan.pszName, true, plan.result, plan.dwCode, plan.nMilliseconds});
                switch (plan.result) {
                case EStepResult::Succeeded: ++summary.nSucceeded; break;
                case EStepResult::Failed: ++summary.nFailed; break;
                case EStepResult::Stopped: ++summary.nStopped; break;
                case EStepResult::NotRun: ++summary.nNotRun; break;
                }
            }
            if (plan.result == EStepResult::Failed || plan.result == EStepResult::Stopped)
                summary.bAnyStepFailed = true;
            summary.nMilliseconds += plan.nMilliseconds;
        }
        summary.bStopped = bStopped;
        summary.nWaitMilliseconds = nQuestionMs;
        return recorder.BuildEnded(summary);
    }

    QTemporaryDir m_temp;
    std::string m_strBase;
    std::string m_strDir;
    std::string m_strScript;
    std::unique_ptr<CScopedEnv> m_pState;
};
