#include "exec/OutputReader.h"

#include "exec/PaneDelivery.h"
#include "platform/last_error.h"
#include "platform/process.h"

#include <cstring>
#include <memory>
#include <pthread.h>
#include <system_error>

namespace {

const char kPausePrompt[] = "Press any key to continue . . .";

void ReplaceBackspaces(char* p, size_t n)
{
    char* pEnd = p + n;
    while ((p = static_cast<char*>(std::memchr(p, '\b', static_cast<size_t>(pEnd - p)))) != nullptr)
        *p++ = ' ';
}

// Where the text of a read ends: at its first NUL byte or where the pause
// prompt begins, whichever comes first. The prompt is plain ASCII and cannot
// match inside a multi-byte character.
size_t ShownLength(const char* p, size_t n)
{
    if (const void* pNul = std::memchr(p, '\0', n))
        n = static_cast<size_t>(static_cast<const char*>(pNul) - p);
    // Looked for by its first letter, which is rare in build output: far
    // quicker over a flood than a general substring search.
    const size_t nPrompt = sizeof(kPausePrompt) - 1;
    const char* pAt = p;
    const char* const pEnd = p + n;
    while (static_cast<size_t>(pEnd - pAt) >= nPrompt
           && (pAt = static_cast<const char*>(std::memchr(pAt, kPausePrompt[0], static_cast<size_t>(pEnd - pAt) - nPrompt + 1))) != nullptr) {
        if (std::memcmp(pAt, kPausePrompt, nPrompt) == 0)
            return static_cast<size_t>(pAt - p);
        ++pAt;
    }
    return n;
}

} // namespace

COutputReader::COutputReader(CChildProcess& child, CPaneDelivery& delivery)
    : m_child(child)
    , m_delivery(delivery)
    , m_bBytes(delivery.TakesBytes())
    , m_bShownBytes(delivery.TakesShownBytes())
    , m_bMove(m_bBytes)
{
}

COutputReader::~COutputReader()
{
    Stop();
}

BOOL COutputReader::Start()
{
    if (!m_wake.IsValid())
        return FALSE;
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

void COutputReader::Drain()
{
    int nMode = kReading;
    m_nMode.compare_exchange_strong(nMode, kDraining);
    m_wake.Raise();
    // The thread may wait for room in a full batch, and the caller (the
    // user-interface thread) is the one that would make it.
    m_delivery.StopWaiting();
    Join();
}

void COutputReader::Stop()
{
    m_nMode = kStopping;
    m_wake.Raise();
    m_delivery.StopWaiting();
    Join();
}

void COutputReader::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

BOOL COutputReader::HasFailed(const char** ppszWhat, DWORD* pdwError) const
{
    if (!m_bFailed.load())
        return FALSE;
    *ppszWhat = m_pszFailure;
    *pdwError = m_dwFailure;
    return TRUE;
}

QString COutputReader::FinishText()
{
    QString strText;
    m_decoder.Finish(strText);
    return strText;
}

void COutputReader::Fail(const char* pszWhat, DWORD dwError)
{
    m_pszFailure = pszWhat;
    m_dwFailure = dwError;
    m_bFailed = true;
}

void COutputReader::ThreadMain()
{
    pthread_setname_np(pthread_self(), "fk-output");
    std::unique_ptr<char[]> pBuffer(new char[kReadBytes]);
    const int fdOutput = m_child.GetOutputWaitHandle();
    // While output flows, reads follow one another without a wait between:
    // the wait comes only once a read finds the pipe empty.
    bool bWait = false;
    for (;;) {
        const int nMode = m_nMode.load();
        if (nMode == kStopping)
            return;
        if (nMode == kDraining) {
            ReadUntilEmpty(pBuffer.get());
            return;
        }
        if (bWait) {
            const int nReady = m_wake.WaitReadable(fdOutput, -1);
            if (nReady < 0) {
                Fail("PeekNamedPipe fialed", GetLastErrorCode());
                return;
            }
            if (nReady == 0)
                continue; // woken: the mode has changed
        }
        const long nTaken = TakeOnce(pBuffer.get());
        if (nTaken < 0)
            return;
        bWait = nTaken == 0;
    }
}

long COutputReader::TakeOnce(char* pBuffer)
{
    if (m_bMove) {
        const CPipeMove move = m_delivery.MoveBytes(m_child.GetOutputWaitHandle(), kReadBytes);
        // The byte a move leaves is read once the pipe holds no more: while
        // output flows, the next move takes it along.
        if (move.result == EPipeMove::Moved)
            return static_cast<long>(move.nMoved);
        if (move.result == EPipeMove::Unsupported || move.result == EPipeMove::Failed)
            m_bMove = false; // the read below hands the output its bytes, and its failure
    }
    const long nRead = m_child.ReadOutput(pBuffer, kReadBytes);
    if (nRead < 0) {
        Fail("ReadFile fialed", GetLastErrorCode());
        return -1;
    }
    // A read is handed on whatever the mode has become meanwhile, so
    // nothing taken from the pipe is lost by a Stop.
    if (nRead > 0 && !HandleRead(pBuffer, static_cast<size_t>(nRead)))
        return -1;
    return nRead;
}

void COutputReader::ReadRest()
{
    Join();
    std::unique_ptr<char[]> pBuffer(new char[kReadBytes]);
    ReadUntilEmpty(pBuffer.get());
}

void COutputReader::ReadUntilEmpty(char* pBuffer)
{
    const size_t nLimit = m_child.GetOutputCapacity();
    size_t nDrained = 0;
    while (nDrained < nLimit) {
        const long nTaken = TakeOnce(pBuffer);
        if (nTaken <= 0)
            return;
        nDrained += static_cast<size_t>(nTaken);
    }
}

bool COutputReader::DeliverShown(const char* pBytes, size_t nShown, bool bCut)
{
    const CUtf8StreamDecoder::CPut put = [this](const char* p, size_t n) {
        return m_delivery.DeliverBytes(p, n) ? true : false;
    };
    // A read cut short keeps nothing for the next one, as for text.
    return m_decoder.FeedBytes(pBytes, nShown, put) && (!bCut || m_decoder.FinishBytes(put));
}

bool COutputReader::HandleRead(char* pBuffer, size_t nRead)
{
    if (m_bBytes)
        return m_delivery.DeliverBytes(pBuffer, nRead) ? true : false;
    ReplaceBackspaces(pBuffer, nRead);
    const size_t nShown = ShownLength(pBuffer, nRead);
    if (m_bShownBytes)
        return DeliverShown(pBuffer, nShown, nShown < nRead);
    // Kept between reads, so a flood does not allocate per read.
    QString& strText = m_strText;
    strText.resize(0);
    m_decoder.Feed(pBuffer, nShown, strText);
    // A read cut short keeps nothing for the next one: what followed the
    // cut is dropped, a character it cut shows as a replacement.
    if (nShown < nRead)
        m_decoder.Finish(strText);
    if (strText.isEmpty())
        return true;
    return m_delivery.DeliverAndClear(strText) ? true : false;
}
