#pragma once
// Finds a text (or a regular expression) in the whole log on a thread of its
// own, so the window never waits for it: the matches found so far (line,
// column, length) can be asked for at any time while the count grows.
#include "log/LogFile.h"
#include "log/LogIndex.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CLogSearch
{
public:
    struct CMATCH
    {
        std::int64_t nLine;
        int nColumn;
        int nLength;
    };
    // Matches kept; beyond, they are still counted.
    static constexpr size_t kMaxMatches = 1000000;

    CLogSearch(const CLogFile& file, const CLogIndex& index);
    ~CLogSearch();
    CLogSearch(const CLogSearch&) = delete;
    CLogSearch& operator=(const CLogSearch&) = delete;

    // Starts a search anew (stopping the one going on); an empty needle or
    // an invalid expression finds nothing (*pstrError says why).
    void Start(const QString& strNeedle, bool bCaseSensitive, bool bRegex, QString* pstrError = nullptr);
    void Stop();

    // TRUE while the search still reads the log.
    bool IsRunning() const { return m_bRunning.load(); }
    std::int64_t Count() const;
    // The match at index i of the ones kept.
    bool MatchAt(std::int64_t i, CMATCH* pMatch) const;
    // The index of the first match at or after (line, column), or -1.
    std::int64_t IndexAtOrAfter(std::int64_t nLine, int nColumn) const;
    // The matches of lines [nFrom, nTo).
    std::vector<CMATCH> MatchesInLines(std::int64_t nFrom, std::int64_t nTo) const;
    // How far the search has read, in lines.
    std::int64_t LinesRead() const { return m_nLinesRead.load(); }

    // The matches of one line's text, as the thread finds them.
    static void FindInText(const QString& strText, const QString& strNeedle, bool bCaseSensitive,
                           const void* pRegex, std::vector<std::pair<int, int>>& vecOut);

private:
    void Run(QString strNeedle, bool bCaseSensitive, bool bRegex);

    const CLogFile& m_file;
    const CLogIndex& m_index;
    std::thread m_thread;
    std::atomic<bool> m_bStop { false };
    std::atomic<bool> m_bRunning { false };
    std::atomic<std::int64_t> m_nLinesRead { 0 };
    mutable std::mutex m_mtx;
    std::vector<CMATCH> m_vecMatches;
    std::int64_t m_nCount = 0;
};
