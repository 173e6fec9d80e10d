#pragma once
// The log server of one build: while it lives, any program of the user can
// connect to this program's own local channel (see log_channel_dir.h) and
// whatever it writes is appended to the output pane. One worker thread always
// waits for the next client and each connected client has a worker of its
// own. Every read of a client (up to 64 KiB) is appended whole and in order;
// the workers add their reads to one batch and never wait for the
// user-interface thread, which takes the batch in one append per pass of its
// event loop.
//
// The server is a local object of the engine's Run (BuildEngine.h) on the
// user-interface thread, so it lives exactly as long as one build. Its workers share a core object with it instead of pointing at the
// server, so destroying the server never waits for a worker and no worker
// ever touches freed memory: see CPipeCore::Shutdown.
#include "exec/SyncLock.h"
#include "exec/Utf8StreamDecoder.h"
#include "platform/basic_types.h"
#include "platform/local_socket.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IBuildOutput;
class CPaneDelivery;
class CPipeCore;

// The record of one worker thread. It first waits for a client on the shared
// listener, then reads that client until it closes.
class CPipeWorker
{
public:
    // The largest read.
    static constexpr int kReadBytes = 64 * 1024;

    CPipeWorker(CPipeCore* pOwner, CLocalListener* pListener);
    ~CPipeWorker();
    CPipeWorker(const CPipeWorker&) = delete;
    CPipeWorker& operator=(const CPipeWorker&) = delete;

    // Creates the thread, which holds pOwnerLife until it has reported its
    // end, so the owner outlives every thread it started. FALSE when the
    // thread could not be created.
    BOOL Start(std::shared_ptr<void> pOwnerLife);
    // Any thread: ends the worker without waiting for it. Its connection is
    // cut (a blocked read returns), a client it has not adopted yet is turned
    // away, and the thread handle is let go; the thread then finishes alone
    // and still frees its record through OnWorkerEnded.
    void Terminate();
    // Lets go of the thread handle unless Terminate already did.
    void CloseThreadHandle();
    // The thread's work: wait for a client, start a successor, read until the
    // client closes. Returns 0.
    DWORD Listen();
    // The thread entry: Listen, then OnWorkerEnded. The record is not touched
    // after that call, which frees it.
    static DWORD ThreadProc(CPipeWorker* pWorker);

    BOOL IsStarted() const { return m_bStarted ? TRUE : FALSE; }

    // Any thread, under the owner's list lock. TRUE from the moment the
    // worker takes a peer from the listener until it holds the connection.
    BOOL IsTakingPeer() const { return m_bTaking ? TRUE : FALSE; }
    // Any thread. How many bytes of its peer the worker must have handed on
    // to have handed on everything the peer has sent so far: what it has
    // read plus what waits in the connection. FALSE when it holds no
    // connection.
    BOOL GetSentBytes(std::uint64_t* pnBytes);
    // Any thread. Bytes read from the peer whose text is in the batch.
    std::uint64_t GetHandedBytes() const { return m_nHanded.load(); }

    // Worker threads of all servers that have not finished yet.
    static int RunningThreads();

    DWORD m_nSerial = 0;        // a serial number of this process; 0 until started
    std::thread m_thread;       // empty until started, let go by Terminate
    CPipeCore* m_pOwner;

private:
    BOOL AdoptConnection(LOCALSOCKET hClient);
    void ReleaseConnection();
    void ReadUntilClosed(LOCALSOCKET hClient);

    CLocalListener* const m_pListener;
    bool m_bStarted = false;

    // Guards the connection against being cut while it is being closed, so a
    // cut never reaches a descriptor the system has handed out again.
    std::mutex m_mtxConnection;
    LOCALSOCKET m_hConnection = INVALID_LOCALSOCKET;
    bool m_bTerminated = false;
    std::atomic<bool> m_bTaking { false };
    std::atomic<std::uint64_t> m_nRead { 0 };
    std::atomic<std::uint64_t> m_nHanded { 0 };
    // The worker thread's own.
    CUtf8StreamDecoder m_decoder;

    static std::atomic<int> s_nRunningThreads;
};

// What the server and its workers share. It lives as long as the server or
// any of its worker threads, whichever is last, and is what the workers
// report to.
class CPipeCore : public std::enable_shared_from_this<CPipeCore>
{
public:
    // Create through std::make_shared; workers keep it alive. An empty
    // strPath stands for this program's own channel.
    CPipeCore(IBuildOutput* pOutput, const std::string& strPath);
    ~CPipeCore();
    CPipeCore(const CPipeCore&) = delete;
    CPipeCore& operator=(const CPipeCore&) = delete;

    // See CPipeServer.
    BOOL Open();
    std::string GetPath();
    std::string GetError();

    // Makes sure a new worker waits for the next client; TRUE when its
    // thread was created.
    BOOL StartListener();
    // A worker has finished: remove and free its record.
    void OnWorkerEnded(CPipeWorker* pWorker);
    // A client has sent text: the characters of one read.
    void OnText(const QString& strText);

    // User-interface thread: appends the text that clients had sent when
    // the call began, also of clients that have closed since, and returns
    // as soon as that is in the pane. Never waits for a client to write or
    // to close, and takes nothing a client sends after the call began, so a
    // client that goes on sending holds nothing up. No other event is
    // handled meanwhile.
    void Flush();

    // User-interface thread, once: nothing more reaches the pane, the
    // channel's name is removed, every worker is ended without waiting.
    // Returns at once; the threads finish on their own, touching only this
    // core, which the last of them frees.
    void Shutdown();

private:
    // Only a stream of clients that keep connecting anew could hold a flush
    // up; past this it ends anyway. Ample, since on a busy machine a worker
    // that holds the last lines may wait that long for its turn to run.
    static constexpr int kFlushLimitMs = 500;

    BOOL OpenLocked();
    // Whether everything clients had sent when the flush began is in the
    // batch. nTargets holds, per worker serial number, what the worker had
    // to hand on when the flush first saw it.
    bool IsFlushed(std::map<DWORD, std::uint64_t>& nTargets);

    std::vector<CPipeWorker*> m_Workers; // records of the live workers
    CSyncLock m_TextLock;                // makes deliveries to the pane one at a time
    CSyncLock m_ListLock;                // guards m_Workers, m_bClosed, m_Listener's opening
    IBuildOutput* const m_pOutput;         // not owned; reached only through m_pDelivery
    std::unique_ptr<CPaneDelivery> m_pDelivery;
    CLocalListener m_Listener;
    const std::string m_strPath;   // as asked; empty for the program's own
    std::string m_strOpenedPath;   // the channel's path once it is open
    std::string m_strError;        // why the last opening failed
    bool m_bClosed = false;
};

class CPipeServer
{
public:
    // Stores the pane; starts no thread and creates no channel yet. Without
    // strPath the channel is this program's own, "Forgekit-<pid>" in the
    // user's private directory, so every running program has one apart.
    explicit CPipeServer(IBuildOutput* pOutput, const std::string& strPath = std::string());

    // Creates the channel unless it is open already. FALSE when it cannot
    // be made (GetError says why), e.g. because no private directory could
    // be had or a live server holds the name.
    BOOL Open();
    // The path of the open channel, the one clients are to be given; empty
    // while there is none.
    std::string GetPath() const;
    // Why the channel could not be opened, one line naming the place; empty
    // when it is open or was never tried.
    std::string GetError() const;

    // Opens the channel if needed, then starts a worker waiting for the
    // next client. TRUE when the worker's thread was created; FALSE (and no
    // listener for this build) when the channel could not be made.
    BOOL StartListener();

    // Appends what clients have already sent; see CPipeCore::Flush. The end
    // of a build calls it before the server goes, so the last step's own
    // messages are not lost.
    void Flush();

    // Returns at once, leaves no channel behind, and after it nothing more
    // reaches the pane. Clients still connected are cut off.
    virtual ~CPipeServer();

    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

private:
    std::shared_ptr<CPipeCore> m_pCore;
};

// The variable that tells the processes of a build where its channel is.
constexpr char kLogChannelVariable[] = "FKPIPE";

// Gives the processes started from now on the server's channel: FKPIPE holds
// its path, or is empty when the server has none.
void PublishLogChannel(const CPipeServer& server);
