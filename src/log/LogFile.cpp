/*
 * Stores a build's log as one run of byte offsets over two places: a file, then a memory string
 * for what the file did not take. Appends go through AppendLocked, which stays with memory until
 * the next Reset once a write fails; TrimMemory drops old bytes there without renumbering the
 * rest. Read maps an offset back to the file, the kept first line or the memory tail. One mutex
 * guards the shared state, and the growth listener is copied under it but called after its
 * release.
 */
#include "log/LogFile.h"

#include "platform/private_file.h"
#include "platform/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

CLogFile::CLogFile() = default;

// Takes no lock, so no other thread may still be using the log.
CLogFile::~CLogFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CLogFile::Reset()
{
    Reset(PrivateCacheDirectory(), TemporaryDirectory());
}

void CLogFile::Reset(const std::string& strCacheDir, const std::string& strTempDir)
{
    std::string strCacheError, strTempError;
    int fd = CreatePrivateFile(strCacheDir, "log-", false, nullptr, &strCacheError);
    std::string strDir = strCacheDir;
    QString strNotice;
    if (fd < 0) {
        fd = CreatePrivateFile(strTempDir, "log-", false, nullptr, &strTempError);
        strDir = strTempDir;
        if (fd >= 0)
            strNotice = QStringLiteral("The build log is kept in %1: %2")
                            .arg(QString::fromStdString(strTempDir), QString::fromStdString(strCacheError));
        else
            strNotice = QStringLiteral("The build log is kept in memory, only its newest part: %1; %2")
                            .arg(QString::fromStdString(strCacheError), QString::fromStdString(strTempError));
    }
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        m_strDirectory = fd >= 0 ? strDir : std::string();
        m_strNotice = strNotice;
        m_nFileSize = m_nSize = m_nMemoryBase = m_nKeep = 0;
        m_strMemory.clear();
        m_strMemory.shrink_to_fit();
        m_chLast = '\n';
        m_vecTool.clear();
        m_vecSteps.clear();
        listener = m_listener;
    }
    // Without a file the user learns so on the log's first line.
    if (fd < 0) {
        // AppendToolLine locks the mutex itself, which is not recursive, so it is called outside
        // the lock. It also calls the listener, which is why the other branch notifies only when
        // there is a file.
        AppendToolLine(strNotice);
        std::lock_guard<std::mutex> lock(m_mtx);
        // Marks the notice as kept: TrimMemory erases only behind it.
        m_nKeep = m_nMemoryBase = m_nSize;
    } else if (listener)
        listener();
}

void CLogFile::AppendLocked(const char* p, size_t n)
{
    if (n == 0)
        return;
    // The sizes differ once anything has gone to memory, so after a failure the file is not
    // written again before a Reset and its bytes stay an unbroken beginning of the log.
    if (m_fd >= 0 && m_nSize == m_nFileSize) {
        if (WriteAll(m_fd, p, n)) {
            m_nFileSize += static_cast<std::int64_t>(n);
            m_nSize = m_nFileSize;
            m_chLast = p[n - 1];
            return;
        }
        // The disk is full or gone: what the file holds stays readable, and
        // the rest is kept in memory, which the log says at the point where
        // it happened. A write cut short leaves part of it in the file.
        const int nError = errno;
        // errno was saved first because these calls may change it.
        const off_t nEnd = ::lseek(m_fd, 0, SEEK_END);
        // Drops the part of p that did get written; all of p goes to memory below, so that part
        // would otherwise be held twice.
        if (nEnd > m_nFileSize)
            (void)::ftruncate(m_fd, m_nFileSize);
        m_nMemoryBase = m_nFileSize;
        const std::string strWhy = std::string(m_chLast == '\n' ? "" : "\n")
            + "The build log file could not be written (" + std::strerror(nError)
            + "); the rest of the log is kept in memory, only its newest part.\n";
        m_vecTool.push_back({ m_nSize, m_nSize + static_cast<std::int64_t>(strWhy.size()) });
        m_strMemory.append(strWhy);
        m_nSize += static_cast<std::int64_t>(strWhy.size());
    }
    m_strMemory.append(p, n);
    m_nSize += static_cast<std::int64_t>(n);
    m_chLast = p[n - 1];
    TrimMemory();
}

void CLogFile::TrimMemory()
{
    const std::int64_t nLimit = std::max<std::int64_t>(m_nMemoryLimit, 4096);
    const size_t nKeep = static_cast<size_t>(m_nKeep);
    if (static_cast<std::int64_t>(m_strMemory.size() - nKeep) <= nLimit)
        return;
    // The oldest bytes go, to a line's start where one is near, so the
    // newest half is held.
    size_t nCut = m_strMemory.size() - static_cast<size_t>(nLimit / 2);
    // With a limit of 4096, 100 kept bytes and 5000 in the string, 4900 is too many and nCut is
    // 5000 - 2048 = 2952. A line break at 2960 moves it to 2961, so 2861 bytes go and
    // m_nMemoryBase grows by as much. With no break near, the cut can fall inside a line.
    const size_t nBreak = m_strMemory.find('\n', nCut);
    if (nBreak != std::string::npos && nBreak - nCut < 4096)
        nCut = nBreak + 1;
    m_strMemory.erase(nKeep, nCut - nKeep);
    m_nMemoryBase += static_cast<std::int64_t>(nCut - nKeep);
}

void CLogFile::Append(const char* p, size_t n)
{
    if (n == 0)
        return;
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        AppendLocked(p, n);
        listener = m_listener;
    }
    // Called unlocked, so the listener may itself call Size or Read.
    if (listener)
        listener();
}

void CLogFile::AppendToolLine(const QString& strLine)
{
    QString strClean;
    strClean.reserve(strLine.size() + 2);
    for (const QChar ch : strLine) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\t') || ch.unicode() >= 0x20)
            strClean += ch;
    }
    strClean += QLatin1Char('\n');
    const QByteArray bytes = strClean.toUtf8();
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // After "ab" the break makes the size 3, so the tool line "x" gets the range [3, 5) and
        // the break stays outside it.
        if (m_chLast != '\n')
            AppendLocked("\n", 1);
        const std::int64_t nFrom = m_nSize;
        AppendLocked(bytes.constData(), static_cast<size_t>(bytes.size()));
        m_vecTool.push_back({ nFrom, m_nSize });
        listener = m_listener;
    }
    if (listener)
        listener();
}

int CLogFile::MarkStep(const QString& strDirectory)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_vecSteps.push_back({ m_nSize, strDirectory });
    return static_cast<int>(m_vecSteps.size()) - 1;
}

std::int64_t CLogFile::Size() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nSize;
}

void CLogFile::Read(std::int64_t nOffset, size_t n, std::string& out, std::int64_t* pnAt) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mtx);
    nOffset = std::max<std::int64_t>(nOffset, 0);
    // Bytes trimmed from memory are skipped.
    if (nOffset >= std::max(m_nFileSize, m_nKeep) && nOffset < m_nMemoryBase)
        nOffset = m_nMemoryBase;
    if (pnAt)
        *pnAt = nOffset;
    if (nOffset >= m_nSize)
        return;
    n = static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), m_nSize - nOffset));
    out.resize(n);
    size_t nDone = 0;
    if (nOffset < m_nFileSize) {
        const size_t nFromFile = static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), m_nFileSize - nOffset));
        while (nDone < nFromFile) {
            const ssize_t nRead = ::pread(m_fd, &out[nDone], nFromFile - nDone, static_cast<off_t>(nOffset) + static_cast<off_t>(nDone));
            if (nRead < 0 && errno == EINTR)
                continue;
            if (nRead <= 0)
                break;
            nDone += static_cast<size_t>(nRead);
        }
        // Stops here when the file gives less than expected, since memory bytes added after the
        // gap would sit at the wrong offsets.
        if (nDone < nFromFile) {
            out.resize(nDone);
            return;
        }
        nOffset += static_cast<std::int64_t>(nDone);
    }
    if (nDone < n && nOffset < m_nKeep) {
        // The kept first line, and nothing after it in this read when the
        // bytes that followed it have gone.
        const size_t nTake = std::min(n - nDone, static_cast<size_t>(m_nKeep - nOffset));
        std::memcpy(&out[nDone], m_strMemory.data() + nOffset, nTake);
        nDone += nTake;
        nOffset += static_cast<std::int64_t>(nTake);
        if (m_nMemoryBase > m_nKeep) {
            out.resize(nDone);
            return;
        }
    }
    if (nDone < n && nOffset >= m_nMemoryBase) {
        // With 100 kept bytes and m_nMemoryBase at 2961, offset 3000 is found at 139. A read that
        // leaves the file where the next bytes were trimmed skips this and ends there; the
        // following read jumps to m_nMemoryBase.
        const size_t nAt = static_cast<size_t>(m_nKeep + nOffset - m_nMemoryBase);
        const size_t nTake = std::min(n - nDone, m_strMemory.size() - nAt);
        std::memcpy(&out[nDone], m_strMemory.data() + nAt, nTake);
        nDone += nTake;
    }
    out.resize(nDone);
}

std::vector<CLogFile::CTOOLRANGE> CLogFile::ToolRanges() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecTool;
}

std::vector<CLogFile::CSTEPMARK> CLogFile::StepMarks() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecSteps;
}

bool CLogFile::InFile() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // Stays TRUE after a failed write, since the descriptor is kept open for the bytes the file
    // holds.
    return m_fd >= 0;
}

std::string CLogFile::FilePath() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return DescriptorPath(m_fd);
}

std::string CLogFile::Directory() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_strDirectory;
}

QString CLogFile::Notice() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_strNotice;
}

void CLogFile::SetMemoryLimit(std::int64_t nBytes)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // TrimMemory treats a limit under 4096 as 4096. A lower limit takes effect at once; a higher
    // one brings nothing back.
    m_nMemoryLimit = nBytes > 0 ? nBytes : kDefaultMemoryLimit;
    TrimMemory();
}

void CLogFile::SetGrowthListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // An append that has already copied the old listener still calls it after this returns, so
    // what it captures must live that long.
    m_listener = std::move(listener);
}
