#include "cli/HeadlessRun.h"

#include "cli/TerminalOutput.h"
#include "exec/BuildEngine.h"
#include "exec/BuildReport.h"
#include "exec/SignalNotifier.h"
#include "platform/log_channel_dir.h"
#include "script/BuildScript.h"
#include "script/SetupEnvironment.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// What the engine reports, written to the terminal. Where the window asks
// after a failure, the options answer.
class CHeadlessEvents : public IBuildEvents
{
public:
    CHeadlessEvents(CTerminalOutput& output, bool bKeepGoing)
        : m_output(output)
        , m_bKeepGoing(bKeepGoing)
    {
    }

    void OnStepStarting(const BUILDSTEP& step, CProcessRunner*) override
    {
        m_output.WriteLine(FormatStepHeader(step), CTerminalOutput::EStyle::Header);
        m_output.StartStatus(step.strName);
    }

    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override
    {
        m_output.StopStatus();
        m_output.WriteLine(FormatStepEnd(step, result, dwCode, nMilliseconds), StyleOf(result));
        const std::string strHint = FormatShellHint(step, result);
        if (!strHint.empty())
            m_output.WriteLine(strHint);
    }

    BOOL AskContinue(const BUILDSTEP&, DWORD) override { return m_bKeepGoing ? TRUE : FALSE; }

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
    const bool m_bKeepGoing;
};

// The targets the build runs: the ticked ones, or the ones named by --only
// (in the script's order, whatever their box). FALSE, with the name, when a
// name matches no Component.
bool MakePlan(const CBuildScript& script, const std::vector<std::string>& only, BUILDPLAN& plan,
              std::string& strUnknown)
{
    for (const std::string& strName : only) {
        const bool bFound = std::any_of(script.m_Items.begin(), script.m_Items.end(),
                                        [&](const BUILDITEM& item) { return strName == item.szComponent; });
        if (!bFound) {
            strUnknown = strName;
            return false;
        }
    }
    plan.strBaseDir = script.m_szBaseDir;
    plan.strPreBuild = script.m_szPreCompile;
    plan.strPostBuild = script.m_szPostCompile;
    for (const BUILDITEM& item : script.m_Items) {
        const bool bSelected = only.empty()
            ? CheckStateFromSelect(item.szSelect.c_str()) == 1
            : std::find(only.begin(), only.end(), std::string(item.szComponent)) != only.end();
        plan.targets.push_back({item.szComponent, item.szCommand, bSelected});
    }
    return true;
}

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
    if (!options.strDirectory.empty() && ::chdir(options.strDirectory.c_str()) != 0) {
        PrintError(options.strDirectory + ": cannot enter the directory");
        return kExitUsage;
    }
    CBuildScript script;
    if (!options.strScript.empty())
        script.m_strPath = options.strScript;
    const QFileInfo info(QString::fromStdString(script.m_strPath));
    if (script.m_strPath.empty() || !info.isFile() || !info.isReadable()) {
        PrintError("no readable " + std::string(kScriptName) + " in "
                   + (options.strDirectory.empty() ? std::string("the current directory") : options.strDirectory));
        return kExitUsage;
    }
    script.Read();

    if (options.mode == ERunMode::List) {
        const std::string strList = ListTargets(script);
        std::fwrite(strList.data(), 1, strList.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitSucceeded : kExitFailed;
    }

    BUILDPLAN plan;
    std::string strUnknown;
    if (!MakePlan(script, options.only, plan, strUnknown)) {
        PrintError("no target named '" + strUnknown + "' (see forgekit --list)");
        return kExitUsage;
    }
    if (options.bTerminal || script.m_bTerminal)
        plan.nTerminalColumns = TerminalColumns(STDOUT_FILENO);

    SetupEnvironment(script);
    // Channels of earlier runs that crashed would pile up otherwise.
    RemoveStaleLogChannels();

    struct sigaction pipeAction = {};
    pipeAction.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&pipeAction.sa_mask);
    ::sigaction(SIGPIPE, &pipeAction, nullptr);

    std::fflush(stdout);
    CTerminalOutput output(STDOUT_FILENO, UseColour(STDOUT_FILENO));
    CHeadlessEvents events(output, options.bKeepGoing);
    CBuildEngine engine(&events, &output);
    // A request to end the run stops the build as Stop does; the run then
    // ends with the first request's code.
    CSignalNotifier endRequests;
    int nEndCode = 0;
    QObject::connect(&endRequests, &CSignalNotifier::endRequested, [&](int nExitCode) {
        nEndCode = nExitCode;
        engine.Stop(CSignalNotifier::StepSignalFor(nExitCode));
    });
    const BUILDSUMMARY summary = engine.Run(plan);
    if (nEndCode != 0)
        return nEndCode;
    return summary.bAnyStepFailed ? kExitFailed : kExitSucceeded;
}
