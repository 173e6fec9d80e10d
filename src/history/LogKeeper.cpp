/*
 * Stores compressed build logs in one folder per script and deletes old ones. Keep() opens the log
 * and queues the descriptor; Run() takes jobs out on the worker thread, and Compress() writes the
 * file and then prunes. The queue and its flags are guarded by m_lock, which is released during
 * compression so that Keep() does not wait for it. There is no index: listing, reading and pruning
 * go by the file names, which sort by build start.
 */
#include "history/LogKeeper.h"

#include "history/HistoryLocation.h"
#include "history/LogCompression.h"
#include "platform/write_all.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSuffix[] = ".log.zst";

// Requires something before the suffix and no leading dot, which also leaves out the compressor's
// temporary files.
bool IsKeptLogName(const char* pszName)
{
    const size_t nLen = std::strlen(pszName);
    // sizeof counts the closing zero byte, so 9 - 1 = 8.
    const size_t nSuffix = sizeof kSuffix - 1;
    return pszName[0] != '.' && nLen > nSuffix && std::strcmp(pszName + nLen - nSuffix, kSuffix) == 0;
}

// The names in a folder that pass the filter, sorted.
std::vector<std::string> NamesIn(const std::string& strDir, bool (*pfnKeep)(const std::string&, const char*))
{
    std::vector<std::string> names;
    if (DIR* pDir = ::opendir(strDir.c_str())) {
        while (const dirent* pEntry = ::readdir(pDir))
            if (pfnKeep(strDir, pEntry->d_name))
                names.emplace_back(pEntry->d_name);
        ::closedir(pDir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat() does not follow symbolic links, so a link to a folder is not entered and pruning stays
// inside the logs directory.
bool IsKeyFolder(const std::string& strParent, const char* pszName)
{
    struct stat st;
    return pszName[0] != '.' && ::lstat((strParent + "/" + pszName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsKeptLog(const std::string&, const char* pszName) { return IsKeptLogName(pszName); }

} // namespace

qint64 KeptLogsCap()
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kDefault = 500 * kMiB;
    const char* psz = std::getenv("FORGEKIT_HISTORY_MAX");
    if (!psz || !*psz)
        return kDefault;
    char* pEnd = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success.
    errno = 0;
    const long long n = std::strtoll(psz, &pEnd, 10);
    // Text after the number, as in "10x", falls back to the default. The upper bound of 2^40 MiB
    // keeps the product below at 2^60 at most, which fits in a qint64.
    if (errno != 0 || *pEnd != '\0' || n < 0 || n > (1LL << 40))
        return kDefault;
    return n * kMiB;
}

// The folder name is the first 16 hex digits of the path's SHA-256, so slashes and long paths do
// not matter. The caller must spell the path the same way each time: another spelling gives
// another folder.
std::string KeptLogsOf(const std::string& strHistoryDir, const std::string& strScript)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(strScript), QCryptographicHash::Sha256);
    return KeptLogsDirectory(strHistoryDir) + "/" + hash.toHex().left(16).toStdString();
}

std::vector<std::string> KeptLogFiles(const std::string& strHistoryDir, const std::string& strScript)
{
    const std::string strDir = KeptLogsOf(strHistoryDir, strScript);
    std::vector<std::string> names = NamesIn(strDir, IsKeptLog);
    std::vector<std::string> files;
    // The names come sorted oldest first, so walking them backwards puts the newest at index 0.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        files.push_back(strDir + "/" + *it);
    return files;
}

bool ReadKeptLog(const std::string& strHistoryDir, const std::string& strScript, int nNth, std::string* pBytes,
                 std::string* pstrError)
{
    const std::vector<std::string> files = KeptLogFiles(strHistoryDir, strScript);
    // nNth counts from 1, so 3 kept logs accept 1 to 3. A log pruned after this listing makes
    // DecompressFile() fail with its own reason.
    if (nNth < 1 || static_cast<size_t>(nNth) > files.size()) {
        *pstrError = files.empty() ? "no log of " + strScript + " is kept"
                                   : "only " + std::to_string(files.size()) + " logs of " + strScript + " are kept";
        return false;
    }
    return DecompressFile(files[static_cast<size_t>(nNth - 1)], pBytes, pstrError);
}

// Applies the limit per script first, then the byte cap across what is left of all scripts.
void PruneKeptLogs(const std::string& strHistoryDir, int nPerScript, qint64 nCapBytes)
{
    struct CKept
    {
        std::string strName; // orders by start: the name begins with it
        std::string strPath;
        qint64 nBytes;
    };
    std::vector<CKept> kept;
    const std::string strRoot = KeptLogsDirectory(strHistoryDir);
    for (const std::string& strKey : NamesIn(strRoot, IsKeyFolder)) {
        const std::string strDir = strRoot + "/" + strKey;
        const std::vector<std::string> names = NamesIn(strDir, IsKeptLog);
        // The comparison comes first because the unsigned subtraction would wrap. With 23 names
        // and a limit of 20, the 3 at the front, the oldest, go.
        const size_t nDrop = names.size() > static_cast<size_t>(nPerScript) ? names.size() - nPerScript : 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string strPath = strDir + "/" + names[i];
            struct stat st;
            if (i < nDrop)
                ::unlink(strPath.c_str());
            else if (::stat(strPath.c_str(), &st) == 0)
                kept.push_back({names[i], strPath, static_cast<qint64>(st.st_size)});
        }
    }
    qint64 nTotal = 0;
    for (const CKept& file : kept)
        nTotal += file.nBytes;
    // Compares names, not paths: paths would order by script folder before start time.
    std::sort(kept.begin(), kept.end(), [](const CKept& a, const CKept& b) { return a.strName < b.strName; });
    for (const CKept& file : kept) {
        // With 520 MiB kept and a cap of 500, dropping a 15 and then a 10 MiB log gives 505, then
        // 495, and stops. A single log above the cap is dropped even if it is the newest.
        if (nTotal <= nCapBytes)
            break;
        ::unlink(file.strPath.c_str());
        nTotal -= file.nBytes;
    }
}

CLogKeeper::CLogKeeper(const std::string& strHistoryDir, MessageFn fnMessage)
    : m_strHistoryDir(strHistoryDir)
    , m_fnMessage(std::move(fnMessage))
{
    m_thread = std::thread([this] { Run(); });
}

CLogKeeper::~CLogKeeper()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
    }
    m_wake.notify_one();
    // Run() leaves its loop when the queue is empty, so this waits for the jobs still in it.
    m_thread.join();
}

bool CLogKeeper::Keep(const std::string& strLogFile, const std::string& strScript, qint64 nStartMs,
                      std::string* pstrError)
{
    const int fd = ::open(strLogFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *pstrError = strLogFile + ": " + std::strerror(errno);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The descriptor now belongs to the job; Run() closes it after Compress().
        m_queue.push_back({fd, strScript, nStartMs});
    }
    m_wake.notify_one();
    return true;
}

void CLogKeeper::Flush()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_queue.empty() && !m_bBusy; });
}

void CLogKeeper::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_bQuit || !m_queue.empty(); });
        if (m_queue.empty())
            break;
        const CJob job = m_queue.front();
        m_queue.pop_front();
        // Tells Flush() that a job is under way although the queue may be empty.
        m_bBusy = true;
        guard.unlock();
        Compress(job);
        ::close(job.fd);
        guard.lock();
        m_bBusy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

void CLogKeeper::Compress(const CJob& job)
{
    const qint64 nCap = KeptLogsCap();
    std::string strError;
    const std::string strDir = KeptLogsOf(m_strHistoryDir, job.strScript);
    // A cap of 0 counts as kept, so nothing is written and no message is sent; the pruning at the
    // end then removes the logs already there.
    bool bKept = nCap == 0;
    if (!bKept && MakeHistoryDirectory(strDir, &strError)) {
        // Which script the folder is for, for a person looking at it.
        const std::string strNote = strDir + "/script";
        if (::access(strNote.c_str(), F_OK) != 0) {
            // O_EXCL lets one process create the note if two try at once. Its name lacks the log
            // suffix, so pruning leaves it alone.
            const int fd = ::open(strNote.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const std::string strLine = job.strScript + "\n";
                WriteAll(fd, strLine.data(), strLine.size());
                ::close(fd);
            }
        }
        char szName[64];
        // Zero padding makes text order equal time order: start 5000 in process 42 gives
        // "0000000005000-42.log.zst". The process id separates builds that start in the same
        // millisecond.
        std::snprintf(szName, sizeof szName, "%013lld-%d%s", static_cast<long long>(job.nStartMs),
                      static_cast<int>(::getpid()), kSuffix);
        bKept = CompressToFile(job.fd, strDir + "/" + szName, kKeptLogLevel, &strError);
    }
    if (!bKept && m_fnMessage)
        m_fnMessage("The build's log was not kept: " + strError + ".");
    PruneKeptLogs(m_strHistoryDir, kKeptLogsPerScript, nCap);
}
