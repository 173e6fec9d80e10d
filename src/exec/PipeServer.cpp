#include "exec/PipeServer.h"

#include "exec/PaneDelivery.h"
#include "platform/environment.h"
#include "platform/log_channel_dir.h"

#include <QDeadlineTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

std::atomic<DWORD> g_nNextThreadId{1};

} // namespace

// ---------------------------------------------------------------------------
// CPipeWorker

std::atomic<int> CPipeWorker::s_nRunningThreads{0};

CPipeWorker::CPipeWorker(CPipeCore* pOwner, CLocalListener* pListener)
    : m_pOwner(pOwner)
    , m_pListener(pListener)
{
}

CPipeWorker::~CPipeWorker()
{
    CloseThreadHandle();
}

int CPipeWorker::RunningThreads()
{
    return s_nRunningThreads.load();
}

BOOL CPipeWorker::Start(std::shared_ptr<void> pOwnerLife)
{
    ++s_nRunningThreads;
    try {
        m_thread = std::thread([this, pLife = std::move(pOwnerLife)]() mutable {
            ThreadProc(this);
            // The record is gone by now; only the owner's life and the counter
            // are left to let go of.
            pLife.reset();
            --s_nRunningThreads;
        });
    } catch (const std::system_error&) {
        --s_nRunningThreads;
        return FALSE;
    }
    m_nSerial = g_nNextThreadId++;
    m_bStarted = true;
    return TRUE;
}

void CPipeWorker::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxConnection);
        m_bTerminated = true;
        LocalShutdown(m_hConnection);
    }
    CloseThreadHandle();
}

void CPipeWorker::CloseThreadHandle()
{
    if (m_thread.joinable())
        m_thread.detach();
}

DWORD CPipeWorker::ThreadProc(CPipeWorker* pWorker)
{
    pWorker->Listen();
    CPipeCore* pOwner = pWorker->m_pOwner;
    pOwner->OnWorkerEnded(pWorker);
    return 0;
}

DWORD CPipeWorker::Listen()
{
    const LOCALSOCKET hClient = m_pListener->Accept(&m_bTaking);
    if (hClient == INVALID_LOCALSOCKET)
        return 0; // the server is shutting down, or cannot accept any more
    const BOOL bAdopted = AdoptConnection(hClient);
    m_bTaking = false;
    if (!bAdopted)
        return 0;
    m_pOwner->StartListener();
    ReadUntilClosed(hClient);
    ReleaseConnection();
    return 0;
}

BOOL CPipeWorker::GetSentBytes(std::uint64_t* pnBytes)
{
    std::lock_guard<std::mutex> lock(m_mtxConnection);
    if (m_hConnection == INVALID_LOCALSOCKET)
        return FALSE;
    // The reader does not take the lock: read the count on both sides of
    // the queue's size until no read came between, so each byte is counted
    // exactly once, as read or as waiting.
    for (;;) {
        const std::uint64_t nBefore = m_nRead.load();
        const long long nQueued = LocalQueuedBytes(m_hConnection);
        if (m_nRead.load() != nBefore)
            continue;
        *pnBytes = nBefore + static_cast<std::uint64_t>(nQueued > 0 ? nQueued : 0);
        return TRUE;
    }
}

BOOL CPipeWorker::AdoptConnection(LOCALSOCKET hClient)
{
    std::lock_guard<std::mutex> lock(m_mtxConnection);
    if (m_bTerminated) {
        LocalClose(hClient);
        return FALSE;
    }
    m_hConnection = hClient;
    return TRUE;
}

void CPipeWorker::ReleaseConnection()
{
    std::lock_guard<std::mutex> lock(m_mtxConnection);
    LocalClose(m_hConnection);
    m_hConnection = INVALID_LOCALSOCKET;
}

void CPipeWorker::ReadUntilClosed(LOCALSOCKET hClient)
{
    std::unique_ptr<char[]> pBuffer(new char[kReadBytes]);
    QString strText;
    for (;;) {
        const int nRead = LocalRead(hClient, pBuffer.get(), kReadBytes);
        if (nRead <= 0)
            break;
        m_nRead += static_cast<std::uint64_t>(nRead);
        strText.resize(0);
        if (const void* pNul = std::memchr(pBuffer.get(), '\0', static_cast<size_t>(nRead))) {
            // A NUL ends this read's text; what follows it in the read is
            // dropped, and nothing of it joins the next read.
            m_decoder.Feed(pBuffer.get(), static_cast<size_t>(static_cast<const char*>(pNul) - pBuffer.get()), strText);
            m_decoder.Finish(strText);
        } else {
            m_decoder.Feed(pBuffer.get(), static_cast<size_t>(nRead), strText);
        }
        if (!strText.isEmpty())
            m_pOwner->OnText(strText);
        m_nHanded += static_cast<std::uint64_t>(nRead);
    }
    // The client ended inside a character: show what there is of it.
    strText.resize(0);
    m_decoder.Finish(strText);
    if (!strText.isEmpty())
        m_pOwner->OnText(strText);
}

// ---------------------------------------------------------------------------
// CPipeCore

CPipeCore::CPipeCore(IBuildOutput* pOutput, const std::string& strPath)
    : m_pOutput(pOutput)
    , m_pDelivery(new CPaneDelivery(pOutput))
    , m_strPath(strPath)
{
}

CPipeCore::~CPipeCore()
{
    // Every thread has ended (each held this core); what is left are records
    // whose thread could never be created.
    for (CPipeWorker* pWorker : m_Workers)
        delete pWorker;
    m_Listener.Close();
}

BOOL CPipeCore::Open()
{
    CSyncGuard guard(&m_ListLock);
    return OpenLocked();
}

BOOL CPipeCore::OpenLocked()
{
    if (m_Listener.IsOpen())
        return TRUE;
    if (m_bClosed)
        return FALSE;
    std::string strPath = m_strPath;
    if (strPath.empty()) {
        const LOGCHANNELDIR dir = OpenLogChannelDirectory();
        // Whoever took the usual place should not go unnoticed; the pane is
        // told only when there is no channel at all.
        if (!dir.strNotice.empty())
            std::fprintf(stderr, "forgekit: %s\n", dir.strNotice.c_str());
        if (dir.strDir.empty()) {
            m_strError = dir.strError;
            return FALSE;
        }
        strPath = LogChannelPath(dir.strDir);
    }
    if (!m_Listener.Open(strPath)) {
        m_strError = m_Listener.GetError();
        return FALSE;
    }
    m_strError.clear();
    m_strOpenedPath = strPath;
    return TRUE;
}

std::string CPipeCore::GetPath()
{
    CSyncGuard guard(&m_ListLock);
    return m_strOpenedPath;
}

std::string CPipeCore::GetError()
{
    CSyncGuard guard(&m_ListLock);
    return m_strError;
}

BOOL CPipeCore::StartListener()
{
    CSyncGuard guard(&m_ListLock);
    if (m_bClosed || !OpenLocked())
        return FALSE;
    CPipeWorker* pWorker = new CPipeWorker(this, &m_Listener);
    m_Workers.push_back(pWorker);
    return pWorker->Start(shared_from_this());
}

void CPipeCore::OnWorkerEnded(CPipeWorker* pWorker)
{
    m_ListLock.Lock();
    m_Workers.erase(std::remove(m_Workers.begin(), m_Workers.end(), pWorker), m_Workers.end());
    m_ListLock.Unlock();
    if (pWorker) {
        pWorker->CloseThreadHandle();
        delete pWorker;
    }
}

void CPipeCore::OnText(const QString& strText)
{
    if (!m_pOutput)
        return;
    CSyncGuard guard(&m_TextLock);
    m_pDelivery->Deliver(strText);
}

void CPipeCore::Flush()
{
    const QDeadlineTimer deadline(kFlushLimitMs);
    std::map<DWORD, std::uint64_t> nTargets;
    for (;;) {
        m_pDelivery->AppendBatch();
        if (IsFlushed(nTargets) || deadline.hasExpired())
            break;
        m_pDelivery->AppendWaiting(1);
    }
    m_pDelivery->AppendBatch();
}

bool CPipeCore::IsFlushed(std::map<DWORD, std::uint64_t>& nTargets)
{
    CSyncGuard guard(&m_ListLock);
    // A peer that connected before the flush but has no worker yet has sent
    // what it has sent; it is looked at once a worker holds it. In this
    // order: a worker marks itself as taking a peer before the peer leaves
    // the listener's queue.
    bool bFlushed = !m_Listener.HasWaitingPeer();
    for (CPipeWorker* pWorker : m_Workers) {
        if (pWorker->IsTakingPeer()) {
            bFlushed = false;
            continue;
        }
        auto it = nTargets.find(pWorker->m_nSerial);
        if (it == nTargets.end()) {
            std::uint64_t nSent = 0;
            // A worker without a connection has nothing on its way.
            if (!pWorker->GetSentBytes(&nSent))
                continue;
            it = nTargets.emplace(pWorker->m_nSerial, nSent).first;
        }
        if (pWorker->GetHandedBytes() < it->second)
            bFlushed = false;
    }
    return bFlushed;
}

void CPipeCore::Shutdown()
{
    // First, so a worker waiting for the user-interface thread (this one)
    // returns, and nothing is appended from here on.
    m_pDelivery->Close();

    CSyncGuard guard(&m_ListLock);
    m_bClosed = true;
    // Removes the name and wakes the waiting worker.
    m_Listener.Shutdown();
    auto itKeep = m_Workers.begin();
    for (CPipeWorker* pWorker : m_Workers) {
        if (pWorker->IsStarted()) {
            // Its thread frees the record itself through OnWorkerEnded.
            pWorker->Terminate();
            *itKeep++ = pWorker;
        } else {
            delete pWorker;
        }
    }
    m_Workers.erase(itKeep, m_Workers.end());
}

// ---------------------------------------------------------------------------
// CPipeServer

CPipeServer::CPipeServer(IBuildOutput* pOutput, const std::string& strPath)
    : m_pCore(std::make_shared<CPipeCore>(pOutput, strPath))
{
}

BOOL CPipeServer::Open()
{
    return m_pCore->Open();
}

std::string CPipeServer::GetPath() const
{
    return m_pCore->GetPath();
}

std::string CPipeServer::GetError() const
{
    return m_pCore->GetError();
}

BOOL CPipeServer::StartListener()
{
    return m_pCore->StartListener();
}

void CPipeServer::Flush()
{
    m_pCore->Flush();
}

CPipeServer::~CPipeServer()
{
    m_pCore->Shutdown();
}

void PublishLogChannel(const CPipeServer& server)
{
    // Empty when the build has none: a client then says so instead of
    // looking for some other build's channel.
    SetEnvironmentText(kLogChannelVariable, server.GetPath().c_str());
}
