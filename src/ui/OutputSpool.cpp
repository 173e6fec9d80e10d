#include "ui/OutputSpool.h"

#include "platform/private_file.h"
#include "platform/user_dirs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <chrono>
#include <unistd.h>

namespace {

// Beyond this many characters waiting, a hand-over waits a little for the
// writer, so memory stays bounded while the disk keeps up...
constexpr qsizetype kMaxQueued = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kMaxWait { 4 };
// ...and beyond this many, as long as it takes: the disk has stalled.
constexpr qsizetype kMaxQueuedStalled = 16 * 1024 * 1024;
// Text is handed to the writer in pieces of at least this many characters,
// so a flood of small appends costs no lock, wake-up or allocation each.
constexpr qsizetype kHandOver = 256 * 1024;

} // namespace

COutputSpool::COutputSpool()
    : m_thread([this] { Run(); })
{
}

COutputSpool::~COutputSpool()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bStop = true;
    }
    m_cv.notify_all();
    m_thread.join();
    if (m_pFile)
        std::fclose(m_pFile);
}

void COutputSpool::Reset()
{
    m_vecPending.clear();
    m_nPending = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_queue.clear();
        m_nQueued = 0;
        ITEM item;
        item.bReset = true;
        m_queue.push_back(std::move(item));
    }
    m_cv.notify_all();
}

void COutputSpool::Write(const QString& strText)
{
    if (strText.isEmpty())
        return;
    // Kept as handed in (shared, not copied) until there is enough of it.
    m_vecPending.push_back(strText);
    m_nPending += strText.size();
    if (m_nPending >= kHandOver)
        HandOver();
}

void COutputSpool::HandOver()
{
    if (m_vecPending.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        // A short stall of the disk (the kernel throttling dirty pages)
        // must not stall the window.
        if (!m_cv.wait_for(lock, kMaxWait, [this] { return m_nQueued < kMaxQueued || m_bStop; }))
            m_cv.wait(lock, [this] { return m_nQueued < kMaxQueuedStalled || m_bStop; });
        m_nQueued += m_nPending;
        ITEM item;
        item.vecTexts.swap(m_vecPending);
        item.nLength = m_nPending;
        m_queue.push_back(std::move(item));
    }
    m_vecPending.clear();
    m_nPending = 0;
    m_cv.notify_all();
}

bool COutputSpool::OpenFile()
{
    // The output may hold secrets: a file no other user can read, take the
    // name of first or point elsewhere, in whichever place it goes.
    QStringList dirs;
    // The cache directory as the base directory rules have it: a relative
    // XDG_CACHE_HOME would put the spool into the project.
    const QString strCache = QFile::decodeName(UserCacheHome().c_str());
    if (!strCache.isEmpty())
        dirs << strCache + QStringLiteral("/forgekit");
    dirs << QDir::tempPath();
    for (const QString& strDir : dirs) {
        const int fd = CreatePrivateFile(QFile::encodeName(strDir).toStdString(), "output-", false, nullptr, nullptr);
        if (fd < 0)
            continue;
        if (std::FILE* pFile = ::fdopen(fd, "w+")) {
            m_pFile = pFile;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void COutputSpool::Run()
{
    for (;;) {
        ITEM item;
        {
            std::unique_lock<std::mutex> lock(m_mtx);
            m_bBusy = false;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_bStop)
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_nQueued -= item.nLength;
            m_bBusy = true;
            if (item.bReset)
                m_bFailed = false;
        }
        m_cv.notify_all();
        if (item.bReset) {
            if (m_pFile && (std::fflush(m_pFile) != 0 || ::ftruncate(::fileno(m_pFile), 0) != 0)) {
                std::fclose(m_pFile);
                m_pFile = nullptr;
            }
            if (m_pFile)
                std::rewind(m_pFile);
            continue;
        }
        if (!m_pFile && !OpenFile()) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_bFailed = true;
            continue;
        }
        bool bWritten = true;
        for (const QString& strText : item.vecTexts) {
            const QByteArray bytes = strText.toUtf8();
            bWritten = bWritten && std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_pFile) == static_cast<size_t>(bytes.size());
        }
        if (!bWritten) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_bFailed = true;
        }
    }
}

bool COutputSpool::SaveTo(const QString& strPath, const QString& strTail, QString& strError)
{
    HandOver();
    QFile out(strPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        strError = out.errorString();
        return false;
    }
    bool bOk = true;
    {
        // Everything handed over is written before it is copied; the writer
        // stays idle while this holds the lock.
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait(lock, [this] { return m_queue.empty() && !m_bBusy; });
        if (m_bFailed) {
            strError = QStringLiteral("Part of the output that left the pane could not be kept.");
            bOk = false;
        }
        if (m_pFile) {
            std::fflush(m_pFile);
            std::rewind(m_pFile);
            char buffer[65536];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_pFile)) > 0) {
                if (out.write(buffer, static_cast<qint64>(n)) != static_cast<qint64>(n))
                    bOk = false;
            }
            std::fseek(m_pFile, 0, SEEK_END);
        }
    }
    const QByteArray tail = strTail.toUtf8();
    if (out.write(tail) != tail.size())
        bOk = false;
    if (!out.flush())
        bOk = false;
    out.close();
    if (!bOk && strError.isEmpty())
        strError = out.errorString();
    return bOk;
}
