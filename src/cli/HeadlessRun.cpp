#include "cli/HeadlessRun.h"

#include "cli/CiMarkers.h"
#include "cli/DisplayWidth.h"
#include "cli/DryRun.h"
#include "cli/HistoryCommands.h"
#include "cli/JUnitReport.h"
#include "cli/JsonEvents.h"
#include "cli/SessionTee.h"
#include "cli/TerminalOutput.h"
#include "exec/BuildReport.h"
#include "history/HistoryLocation.h"
#include "script/BuildScript.h"
#include "session/BuildSession.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const char kScriptName[] = "Forgekit.ini";

void PrintError(const std::string& strMessage)
{
    const std::string strLine = "forgekit: " + strMessage + "\n";
    std::fwrite(strLine.data(), 1, strLine.size(), stderr);
}

bool UseColour(int fd)
{
    // The convention of https://no-color.org: any value turns colour off.
    return ::isatty(fd) == 1 && std::getenv("NO_COLOR") == nullptr;
}

// What the session reports, written to the terminal (the children's output
// goes there straight). Where the window asks after a failure, the options
// answer (the session's failure policy). Under a CI system each step is a
// section of its log (CCiMarkers).
class CHeadlessEvents : public ISessionEvents
{
public:
    CHeadlessEvents(CTerminalOutput& output, CCiMarkers& ci)
        : m_output(output)
        , m_ci(ci)
    {
    }

    void OnStepStarting(const BUILDSTEP& step) override
    {
        const std::string strHeader = FormatStepHeader(step);
        const std::string strSection = m_ci.StepStart(step, strHeader);
        if (strSection.empty())
            m_output.WriteLine(strHeader, CTerminalOutput::EStyle::Header);
        else
            m_output.WriteLine(strSection);
        m_output.StartStatus(step.strName);
    }

    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override
    {
        m_output.StopStatus();
        const std::string strSectionEnd = m_ci.StepEnd(step);
        if (!strSectionEnd.empty())
            m_output.WriteLine(strSectionEnd.substr(0, strSectionEnd.size() - 1));
        m_output.WriteLine(FormatStepEnd(step, result, dwCode, nMilliseconds), StyleOf(result));
        const std::string strHint = FormatShellHint(step, result);
        if (!strHint.empty())
            m_output.WriteLine(strHint);
    }

    void OnBuildEnded(const BUILDSUMMARY& summary) override
    {
        for (const TARGETRESULT& target : summary.targets)
            if (target.bSelected)
                m_output.WriteLine(FormatTargetSummary(target), StyleOf(target.result));
        m_output.WriteLine(FormatSummary(summary), summary.bAnyStepFailed ? CTerminalOutput::EStyle::Bad
                                                                          : CTerminalOutput::EStyle::Good);
    }

private:
    static CTerminalOutput::EStyle StyleOf(EStepResult result)
    {
        switch (result) {
        case EStepResult::Succeeded: return CTerminalOutput::EStyle::Good;
        case EStepResult::Failed:
        case EStepResult::Stopped: return CTerminalOutput::EStyle::Bad;
        case EStepResult::NotRun: break;
        }
        return CTerminalOutput::EStyle::Plain;
    }

    CTerminalOutput& m_output;
    CCiMarkers& m_ci;
};

// The width a step's terminal gets: our own terminal's, else the usual 80.
int TerminalColumns(int fd)
{
    winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void IgnoreBrokenPipe(int) {}

} // namespace

std::string ListTargets(const CBuildScript& script)
{
    // By the columns a terminal gives each name, not its bytes: "café" is
    // four columns and five bytes, a CJK name two columns a character.
    int nWidth = 0;
    for (const BUILDITEM& item : script.m_Items)
        nWidth = std::max(nWidth, DisplayWidth(item.szComponent));
    const int nDigits = static_cast<int>(std::to_string(script.m_Items.size()).size());
    std::string strOut;
    for (size_t i = 0; i < script.m_Items.size(); ++i) {
        const BUILDITEM& item = script.m_Items[i];
        const int nCheck = CheckStateFromSelect(item.szSelect.c_str());
        char szNumber[32];
        std::snprintf(szNumber, sizeof szNumber, "%*zu", nDigits, i + 1);
        std::string strLine = std::string(szNumber) + " " + (nCheck == 1 ? "[x]" : nCheck == 0 ? "[ ]" : "   ")
            + " ";
        if (item.szComments[0] != '\0')
            strLine += PadToWidth(item.szComponent, nWidth) + "  " + item.szComments;
        else
            strLine += item.szComponent;
        strOut += strLine + "\n";
    }
    return strOut;
}

int RunHeadless(const FKOPTIONS& options)
{
    std::fflush(stdout);
    // JSON lines are for a program: never coloured, never a status line.
    CTerminalOutput output(STDOUT_FILENO, !options.bJson && UseColour(STDOUT_FILENO));
    output.SetWriteFailedHandler([](int nError) { PrintError(std::string("cannot write to standard output: ") + std::strerror(nError)); });
    CCiMarkers ci(options.bJson ? CCiMarkers::ESystem::None : CCiMarkers::SystemFromEnvironment());
    CHeadlessEvents events(output, ci);
    CJsonEventWriter json(output);
    CJUnitReport junit;
    // The terminal's lines or the JSON events first, the report after.
    CSessionTee tee;
    tee.AddEvents(options.bJson ? static_cast<ISessionEvents*>(&json) : &events);
    tee.AddOutput(options.bJson ? static_cast<IBuildOutput*>(&json) : &output);
    // The error locations of a step are found in its text.
    if (ci.ObservesOutput())
        tee.AddOutput(&ci);
    if (!options.strJUnit.empty()) {
        tee.AddEvents(&junit);
        tee.AddOutput(&junit);
    }
    CBuildSession session(&tee, &tee);

    if (!options.strScript.empty())
        session.SetScriptPath(options.strScript);
    const QFileInfo info(QString::fromStdString(session.ScriptPath()));
    if (session.ScriptPath().empty() || !info.isFile() || !info.isReadable()) {
        // A script given by its path is named by it; else the directory.
        if (!options.strScript.empty())
            PrintError(options.strScript + ": not a readable build script");
        else
            PrintError("no readable " + std::string(kScriptName) + " in "
                       + (options.strDirectory.empty() ? std::string("the current directory") : options.strDirectory));
        return kExitUsage;
    }
    if (options.mode == ERunMode::History || options.mode == ERunMode::Log)
        return RunHistoryCommand(options, session.ScriptPath());
    session.Load();
    if (!session.RestoreNotice().empty())
        PrintError(session.RestoreNotice());

    if (options.mode == ERunMode::List) {
        const std::string strList = options.bJson ? ListTargetsJson(session.Script()) : ListTargets(session.Script());
        std::fwrite(strList.data(), 1, strList.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitSucceeded : kExitFailed;
    }

    // From here on a request to end the run stops the build instead of the
    // process.
    session.Prepare();
    std::vector<std::string> only = options.only;
    int nFailedExit = 0;
    if (options.bFailed && !FailedTargetsToBuild(session, &only, &nFailedExit))
        return nFailedExit;
    BUILDPLAN plan;
    std::string strUnknown;
    if (!session.MakePlan(only, &plan, &strUnknown)) {
        PrintError("no target named '" + strUnknown + "' (see forgekit --list)");
        return kExitUsage;
    }
    if (options.bTerminal || session.Script().m_bTerminal)
        plan.nTerminalColumns = TerminalColumns(STDOUT_FILENO);

    if (options.bDryRun) {
        if (options.bJson) {
            for (const BUILDSTEP& step : PlannedSteps(plan))
                json.OnStepStarting(step);
        } else {
            const std::string strText = DryRunText(plan);
            std::fwrite(strText.data(), 1, strText.size(), stdout);
        }
        return std::fflush(stdout) == 0 && !output.HasWriteFailed() ? kExitSucceeded : kExitOutputFailed;
    }

    session.PrepareEnvironment();

    struct sigaction pipeAction = {};
    pipeAction.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&pipeAction.sa_mask);
    ::sigaction(SIGPIPE, &pipeAction, nullptr);

    session.OpenHistory(HistoryDirectory(), [](const std::string& strLine) { PrintError(strLine); });
    for (const std::string& strLine : session.History()->TakeOpenLines())
        PrintError(strLine);
    session.SetFailurePolicy(options.bKeepGoing ? EFailurePolicy::KeepGoing : EFailurePolicy::Stop);
    if (options.bJson)
        json.BuildStarting(session.Script(), plan, static_cast<int>(PlannedSteps(plan).size()));
    junit.SetSuiteName(session.Script().m_szProject);
    const BUILDSUMMARY summary = session.Build(plan);
    std::string strReportError;
    if (!options.strJUnit.empty() && !junit.Write(options.strJUnit, &strReportError)) {
        PrintError(options.strJUnit + ": cannot write the report: " + strReportError);
        if (session.EndRequestCode() == 0)
            return kExitOutputFailed;
    }
    // A request to end the run stopped the build as Stop does; the run then
    // ends with the first request's code.
    if (session.EndRequestCode() != 0)
        return session.EndRequestCode();
    if (output.HasWriteFailed())
        return kExitOutputFailed;
    return summary.bAnyStepFailed ? kExitFailed : kExitSucceeded;
}
