#include "cli/HeadlessRun.h"

#include "cli/TerminalOutput.h"
#include "exec/BuildReport.h"
#include "platform/debug_output.h"
#include "script/BuildScript.h"
#include "session/BuildSession.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// What the session reports, written to the terminal. Where the window asks
// after a failure, the options answer (the session's failure policy).
class CHeadlessEvents : public ISessionEvents
{
public:
    explicit CHeadlessEvents(CTerminalOutput& output)
        : m_output(output)
    {
    }

    void OnStepStarting(const BUILDSTEP& step) override
    {
        m_output.WriteLine(FormatStepHeader(step), CTerminalOutput::EStyle::Header);
        m_output.StartStatus(step.strName);
    }

    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override
    {
        m_output.StopStatus();
        m_output.WriteLine(FormatStepEnd(step, result, dwCode, nMilliseconds), StyleOf(result));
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
};

void IgnoreBrokenPipe(int) {}

} // namespace

std::string ListTargets(const CBuildScript& script)
{
    size_t nWidth = 0;
    for (const BUILDITEM& item : script.m_Items)
        nWidth = std::max(nWidth, std::string(item.szComponent).size());
    const int nDigits = static_cast<int>(std::to_string(script.m_Items.size()).size());
    std::string strOut;
    for (size_t i = 0; i < script.m_Items.size(); ++i) {
        const BUILDITEM& item = script.m_Items[i];
        const int nCheck = CheckStateFromSelect(item.szSelect.c_str());
        char szNumber[32];
        std::snprintf(szNumber, sizeof szNumber, "%*zu", nDigits, i + 1);
        std::string strLine = std::string(szNumber) + " " + (nCheck == 1 ? "[x]" : nCheck == 0 ? "[ ]" : "   ")
            + " " + item.szComponent;
        if (item.szComments[0] != '\0')
            strLine += std::string(nWidth - std::string(item.szComponent).size(), ' ') + "  " + item.szComments;
        strOut += strLine + "\n";
    }
    return strOut;
}

int RunHeadless(const FKOPTIONS& options)
{
    std::fflush(stdout);
    CTerminalOutput output(STDOUT_FILENO, UseColour(STDOUT_FILENO));
    CHeadlessEvents events(output);
    CBuildSession session(&events, &output);

    if (!options.strScript.empty())
        session.SetScriptPath(options.strScript);
    const QFileInfo info(QString::fromStdString(session.ScriptPath()));
    if (session.ScriptPath().empty() || !info.isFile() || !info.isReadable()) {
        PrintError("no readable " + std::string(kScriptName) + " in "
                   + (options.strDirectory.empty() ? std::string("the current directory") : options.strDirectory));
        return kExitUsage;
    }
    session.Load();

    if (options.mode == ERunMode::List) {
        const std::string strList = ListTargets(session.Script());
        std::fwrite(strList.data(), 1, strList.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitSucceeded : kExitFailed;
    }

    // From here on a request to end the run stops the build instead of the
    // process.
    session.Prepare();
    BUILDPLAN plan;
    std::string strUnknown;
    if (!session.MakePlan(options.only, &plan, &strUnknown)) {
        PrintError("no target named '" + strUnknown + "' (see forgekit --list)");
        return kExitUsage;
    }

    // The diagnostic lines of the build are meant for a debugger, not for the
    // user whose terminal standard error is.
    SetDebugOutputSink([](const std::string&) {});
    session.PrepareEnvironment();

    struct sigaction pipeAction = {};
    pipeAction.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&pipeAction.sa_mask);
    ::sigaction(SIGPIPE, &pipeAction, nullptr);

    session.SetFailurePolicy(options.bKeepGoing ? EFailurePolicy::KeepGoing : EFailurePolicy::Stop);
    const BUILDSUMMARY summary = session.Build(plan);
    SetDebugOutputSink({});
    // A request to end the run stopped the build as Stop does; the run then
    // ends with the first request's code.
    if (session.EndRequestCode() != 0)
        return session.EndRequestCode();
    return summary.bAnyStepFailed ? kExitFailed : kExitSucceeded;
}
