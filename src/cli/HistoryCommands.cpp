/*
 * Answers from the stored history, either to print it or to choose what to build again.
 * RunHistoryCommand resolves the script to its real path, then reads either one kept log or a list
 * of builds from a database opened read-only. FailedTargetsToBuild goes through the session
 * instead and tells its caller whether the run goes on.
 */
#include "cli/HistoryCommands.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryText.h"
#include "history/LogKeeper.h"
#include "history/PlainLog.h"
#include "platform/write_all.h"
#include "script/BuildScript.h"
#include "session/BuildSession.h"

#include <algorithm>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;

int Fault(const std::string& strMessage)
{
    const std::string strLine = "forgekit: " + strMessage + "\n";
    WriteAll(STDERR_FILENO, strLine.data(), strLine.size());
    return kExitFault;
}

int Print(const std::string& strText)
{
    // WriteAll goes straight to the descriptor, so text still buffered in stdout has to leave
    // first or it would come out after this.
    std::fflush(stdout);
    return WriteAll(STDOUT_FILENO, strText.data(), strText.size()) ? kExitOk : kExitFault;
}

} // namespace

int RunHistoryCommand(const FKOPTIONS& options, const std::string& strScriptPath)
{
    const std::string strScript = RealScriptPath(strScriptPath);
    const std::string strDirectory = HistoryDirectory();
    std::string strError;
    if (options.mode == ERunMode::Log) {
        std::string strBytes;
        if (!ReadKeptLog(strDirectory, strScript, options.nLogIndex, &strBytes, &strError))
            return Fault(strError);
        return Print(options.bRaw ? strBytes : PlainLogText(strBytes));
    }
    CHistoryDatabase db;
    std::vector<CBuildRecord> builds;
    if (!db.Open(strDirectory, CHistoryDatabase::EMode::ReadOnly, &strError, nullptr)
        || !db.LastBuilds(strScript, options.nLimit, &builds, &strError))
        return Fault("cannot read the build history: " + strError);
    return Print(options.bJson ? FormatHistoryJson(strScript, builds) : FormatHistoryText(strScript, builds));
}

bool FailedTargetsToBuild(const CBuildSession& session, std::vector<std::string>* pOnly, int* pnExit)
{
    std::string strError;
    if (!session.FailedInLastBuild(HistoryDirectory(), pOnly, &strError)) {
        // Fault's own code, 1, is dropped here: a run that cannot read the history ends with 2.
        Fault("cannot read the build history: " + strError);
        *pnExit = 2;
        return false;
    }
    // An empty list must not reach MakePlan: RunHeadless also passes one when no --only was given,
    // and that stands for the ticked targets.
    if (pOnly->empty()) {
        Print(NothingFailedText(session.ScriptPath()) + "\n");
        *pnExit = 0;
        return false;
    }
    return true;
}
