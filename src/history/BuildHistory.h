#pragma once
// The history as a front end (or the build session) uses it: opened once per
// run, it records each build through CHistoryRecorder and CHistoryWriter,
// keeps its log through CLogKeeper, and answers what the window and the
// headless run ask (a target's trend words and tooltip, what failed last
// time, the total against the last build of the same targets). Everything it
// does on the caller's thread is bounded: the writing and compressing happen
// on threads of their own.
//
// Off (read-only, full or wrong state directory, a newer schema), it records
// nothing and answers nothing, and OffLine() is the one line to show.
#include "history/HistoryDatabase.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "history/LogKeeper.h"
#include "history/TrendWords.h"

#include <memory>
#include <string>
#include <vector>

class CBuildHistory
{
public:
    using MessageFn = std::function<void(const std::string& strLine)>;

    // strDirectory: usually HistoryDirectory(). fnMessage gets the lines
    // that come up while builds are recorded, on a thread of the history.
    CBuildHistory(const std::string& strDirectory, MessageFn fnMessage);
    ~CBuildHistory();

    bool IsOn() const { return m_writer.IsOn(); }
    // The lines to show once, when the history opened: that it is off and
    // why, or that a damaged file was moved aside. Empty when all is well,
    // and on every call after the first.
    std::vector<std::string> TakeOpenLines();

    // The events of a build, forwarded as the engine reports them.
    CHistoryRecorder& Recorder() { return m_recorder; }
    // The build has ended: its record is queued for writing and its log
    // (when strLogFile is not empty) for keeping. Its total is compared with
    // the last build of the same targets first, while that is still the
    // last: see TotalTrendOfLastBuild.
    void BuildEnded(const BUILDSUMMARY& summary, const std::string& strLogFile);
    // Keeps strLogFile as the log of the build that ended last (its
    // BuildEnded came first): for a front end whose log is whole only once
    // it has said the build's end.
    void KeepLog(const std::string& strLogFile);
    // For the summary line of the build that ended last: "▲3 s against the
    // last build", or empty.
    const std::string& TotalTrendOfLastBuild() const { return m_strTotalTrend; }
    // Waits until what is queued is written and kept.
    void Flush();

    // What the window shows for a target that just finished.
    CTrendWords TargetTrend(const std::string& strScript, const std::string& strTarget, qint64 nMilliseconds);
    std::string TargetTooltip(const std::string& strScript, const std::string& strTarget);
    // The targets that failed or were stopped in the script's last build.
    std::vector<std::string> FailedLastTime(const std::string& strScript);
    // The summary line's comparison of the build's total with the last build
    // of the same targets; empty when there is nothing to say.
    std::string TotalTrend(const std::string& strScript, const std::vector<std::string>& targets, qint64 nMilliseconds);

private:
    CHistoryDatabase* Reader();

    const std::string m_strDirectory;
    CHistoryRecorder m_recorder;
    CHistoryWriter m_writer;
    std::unique_ptr<CLogKeeper> m_pKeeper;
    CHistoryDatabase m_reader;
    bool m_bReaderTried = false;
    bool m_bOpenLinesTaken = false;
    std::string m_strTotalTrend;
    std::string m_strLastScript; // of the build that ended last, for KeepLog
    qint64 m_nLastStartMs = 0;
};
