#pragma once
// The bytes of one build's log, in the order they arrived: what the steps
// and the log channel's clients wrote, and the tool's own lines between them.
// They go to a private file in the user's cache directory (see
// platform/private_file.h), which no one else can read and which vanishes
// when the next build starts or the program ends; where no file can be made
// (a full or unwritable cache directory and temporary directory), they are
// kept in memory instead, the newest up to a bound, and the log's first line
// says why.
//
// Besides the bytes the log knows where the tool's own lines lie (shown in
// the tool's style and taken literally) and where each step began, with the
// directory it ran in.
//
// Any thread may append and read; appends are whole and in order.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CLogFile
{
public:
    // Bytes of the tool's own: [nFrom, nTo).
    struct CTOOLRANGE
    {
        std::int64_t nFrom;
        std::int64_t nTo;
    };
    // Where a step began, and the directory its relative paths name.
    struct CSTEPMARK
    {
        std::int64_t nOffset;
        QString strDirectory;
    };

    // Kept in memory when there is no file: the most bytes, which are then
    // trimmed to the newest half.
    static constexpr std::int64_t kDefaultMemoryLimit = 1024 * 1024;

    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Starts an empty log: the old one's file is closed and so gone. The
    // directories tried are strCacheDir, then strTempDir; empty ones count
    // as unusable.
    void Reset(const std::string& strCacheDir, const std::string& strTempDir);
    // The same with the user's cache directory and the temporary one.
    void Reset();

    // Appends what a step or a client wrote.
    void Append(const char* p, size_t n);
    // Appends one line of the tool's own on a line of its own: a line break
    // goes first when the log does not end in one. Control characters other
    // than line breaks and tabs are dropped.
    void AppendToolLine(const QString& strLine);
    // A step begins here, running in strDirectory. Returns its number, 0 for
    // the first step of the log.
    int MarkStep(const QString& strDirectory);

    // Bytes appended since the last Reset.
    std::int64_t Size() const;
    // Reads up to n bytes at nOffset into out (replacing it). Bytes no
    // longer held (trimmed from memory) read as nothing: the result starts
    // at the first held byte at or after nOffset, *pnAt tells where.
    void Read(std::int64_t nOffset, size_t n, std::string& out, std::int64_t* pnAt = nullptr) const;

    // Copies of the tool ranges and step marks.
    std::vector<CTOOLRANGE> ToolRanges() const;
    std::vector<CSTEPMARK> StepMarks() const;

    // TRUE when the bytes live in a file; the file's directory then.
    bool InFile() const;
    std::string Directory() const;
    // A path that opens the log's file again (it has no name of its own), to
    // keep a copy of the build's log; empty when the log is in memory.
    std::string FilePath() const;
    // Why the log lives in memory or in the temporary directory; empty when
    // in the cache directory.
    QString Notice() const;
    // The memory bound (bytes) when there is no file; 0 or less: the default.
    void SetMemoryLimit(std::int64_t nBytes);

    // Called on the appending thread after every append, outside the lock.
    void SetGrowthListener(std::function<void()> listener);

private:
    void AppendLocked(const char* p, size_t n);
    void TrimMemory();

    mutable std::mutex m_mtx;
    int m_fd = -1;
    std::string m_strDirectory;
    QString m_strNotice;
    // Bytes past the file (all of them without one): m_strMemory holds its
    // first m_nKeep bytes (the line that says why there is no file), then
    // [m_nMemoryBase, m_nSize).
    std::int64_t m_nFileSize = 0;
    std::int64_t m_nSize = 0;
    std::int64_t m_nMemoryBase = 0;
    std::int64_t m_nKeep = 0;
    std::string m_strMemory;
    std::int64_t m_nMemoryLimit = kDefaultMemoryLimit;
    char m_chLast = '\n';
    std::vector<CTOOLRANGE> m_vecTool;
    std::vector<CSTEPMARK> m_vecSteps;
    std::function<void()> m_listener;
};
