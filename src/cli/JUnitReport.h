#pragma once
// `--run --junit FILE`: the build as a JUnit XML report, which CI systems'
// test-report readers take. The build is one <testsuite> (named after the
// script's project) inside <testsuites>; each step that ran is a <testcase>
// (classname "forgekit.pre-build", "forgekit.target", "forgekit.post-build")
// with its time in seconds; a failed or stopped step has a <failure> whose
// message gives the exit code and whose text is the step's last 50 lines of
// output; a selected target that never ran is <skipped/>. Every step's last
// lines are also its <system-out>.
#include "cli/LineSplitter.h"
#include "exec/BuildOutput.h"
#include "session/BuildSession.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

class CJUnitReport : public ISessionEvents, public IBuildOutput
{
public:
    static constexpr int kTailLines = 50;

    // The suite's name: the script's project.
    void SetSuiteName(const std::string& strName) { m_strSuiteName = strName; }

    void AppendText(const QString& strText) override;
    void OnStepStarting(const BUILDSTEP& step) override;
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;

    // The report as XML.
    QByteArray Xml() const;
    // Writes it to strPath at once (a whole new file or none). FALSE, with the
    // reason in *pstrReason, when it cannot be written.
    bool Write(const std::string& strPath, std::string* pstrReason) const;

private:
    struct CASE
    {
        std::string strName;
        EStepKind kind = EStepKind::Target;
        EStepResult result = EStepResult::NotRun;
        DWORD dwCode = 0;
        qint64 nMilliseconds = 0;
        bool bRan = false;
        QStringList tail;
    };
    void AddLine(QStringView line);

    std::string m_strSuiteName;
    std::vector<CASE> m_cases;
    CASE* m_pRunning = nullptr;
    CLineSplitter m_lines;
    qint64 m_nMilliseconds = 0;
};
