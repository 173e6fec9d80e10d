#pragma once
// The headless run for programs: `--run --json` writes one JSON object per
// line for each event of the build, and `--list --json` the targets as one
// array. Every object has "event"; texts are JSON strings (UTF-8, bytes that
// are not UTF-8 become U+FFFD).
//
//   {"event":"build_start","project":P,"script":PATH,"steps":N}
//   {"event":"step_start","number":n,"count":N,"kind":"pre-build"|"target"|"post-build",
//    "name":NAME,"command":LINE}
//   {"event":"output","number":n,"text":TEXT}        as the step wrote it, in pieces
//   {"event":"step_end","number":n,"name":NAME,"result":"succeeded"|"failed"|"stopped"|"not run",
//    "exit_code":C,"duration_ms":MS,"errors":E,"warnings":W}   E, W: the step's lines that the
//                                                     window's log counts as errors and warnings
//   {"event":"build_end","result":"succeeded"|"failed","succeeded":n,"failed":n,"stopped":n,
//    "not_run":n,"stopped_by_request":B,"duration_ms":MS,"targets":[{"name","selected","result",
//    "exit_code","duration_ms"}...]}
#include "cli/LineSplitter.h"
#include "exec/BuildOutput.h"
#include "log/LineBuilder.h"
#include "session/BuildSession.h"

#include <QJsonObject>

#include <string>

class CBuildScript;
class CTerminalOutput;

// The --list --json text: an array of {"number","component","comments",
// "command","box","ticked"}, one per target in the script's order, and a
// line break.
std::string ListTargetsJson(const CBuildScript& script);

class CJsonEventWriter : public ISessionEvents, public IBuildOutput
{
public:
    // Lines go to sink (not owned), which must not be a terminal's styled
    // output.
    explicit CJsonEventWriter(CTerminalOutput& sink);

    // Before the build: its build_start.
    void BuildStarting(const CBuildScript& script, const BUILDPLAN& plan, int nSteps);

    void AppendText(const QString& strText) override;
    void OnStepStarting(const BUILDSTEP& step) override;
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;
    // The errors and warnings of the step that ended last.
    bool StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings) override;

private:
    void Write(const QJsonObject& object);
    void CountLine(QStringView line);

    CTerminalOutput& m_sink;
    int m_nStep = 0; // the running step's number; 0 between steps
    CLineSplitter m_lines;
    CLineBuilder m_shown; // a line as a terminal shows it, without its escapes
    int m_nErrors = 0;
    int m_nWarnings = 0;
    int m_nCountedStep = 0; // whose counts those are
};

// The words of the JSON forms for a step's result and kind.
const char* ResultName(EStepResult result);
const char* KindName(EStepKind kind);
