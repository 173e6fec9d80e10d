#pragma once
// The sections of a CI system's log around each step of a headless run, and
// its annotations for the error locations in a step's output. Under
// GITHUB_ACTIONS=true a step's output is a ::group:: titled with the step's
// header, and each "file:line:col: error: text" (or warning) line of it
// becomes an ::error (::warning) command after the group; under
// GITLAB_CI=true each step is a section_start/section_end section with the
// header as its title; elsewhere nothing is added.
#include "cli/LineSplitter.h"
#include "exec/BuildEngine.h"
#include "exec/BuildOutput.h"

#include <QString>

#include <string>
#include <vector>

class CCiMarkers : public IBuildOutput
{
public:
    enum class ESystem { None, GitHub, GitLab };

    // From the environment; GitHub wins when both are set.
    static ESystem SystemFromEnvironment();

    explicit CCiMarkers(ESystem system);
    ESystem System() const { return m_system; }

    // The line that opens the step's section, with strHeader as its title;
    // empty for none (then the header is written as usual).
    std::string StepStart(const BUILDSTEP& step, const std::string& strHeader);
    // Every piece of the step's output as text, to find its error
    // locations. Only GitHub's needs to look: ObservesOutput.
    void Observe(const QString& strText);
    bool ObservesOutput() const { return m_system == ESystem::GitHub; }
    void AppendText(const QString& strText) override { Observe(strText); }
    // The lines that close the step's section and annotate it; empty for
    // none. Each line ends in "\n".
    std::string StepEnd(const BUILDSTEP& step);

    // A compiler's location line as a GitHub command, or empty when the line
    // names no location ("src/a.c:12:5: error: x" and "a.c:3: warning: y").
    static std::string GitHubAnnotation(const QString& strLine);

private:
    void ObserveLine(QStringView line);

    const ESystem m_system;
    CLineSplitter m_lines;
    std::vector<std::string> m_annotations;
};
