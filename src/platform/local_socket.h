#pragma once
// The local channel through which build scripts send text to the output pane:
// a byte stream that any program of the same user can connect to by path
// while a build runs. The server side is private to the user: the directory
// that holds it must belong to the user and be closed to everyone else, the
// channel itself is open to its owner only, and a peer running as another
// user is turned away.
//
// Handles are plain integers; INVALID_LOCALSOCKET marks none. Every call
// reports failure through its result and never throws.
#include "platform/basic_types.h"

#include <atomic>
#include <cstddef>
#include <string>

typedef int LOCALSOCKET;
constexpr LOCALSOCKET INVALID_LOCALSOCKET = -1;

// The server side of one channel, bound to one path. Open, Accept and
// Shutdown may be called from different threads; Close only once nobody is
// blocked in Accept any more.
class CLocalListener
{
public:
    CLocalListener() = default;
    ~CLocalListener();
    CLocalListener(const CLocalListener&) = delete;
    CLocalListener& operator=(const CLocalListener&) = delete;

    // Creates the channel at strPath. The directory that holds it is created
    // (mode 0700) when missing; it is refused when it belongs to another
    // user, is a symbolic link or is open to group or others. A channel left
    // behind by a crashed server is replaced; one that a live server listens
    // on is left alone and Open fails. FALSE on any failure; GetError then
    // says what went wrong, naming the path.
    BOOL Open(const std::string& strPath);

    // Waits for the next peer of this user and returns its connection; peers
    // of other users are closed at once and waiting goes on. Returns
    // INVALID_LOCALSOCKET once Shutdown was called or the wait failed.
    // pbTaking, when given, is set from the moment a waiting peer is seen
    // until Accept returns, and cleared again for a peer that is turned
    // away: together with HasWaitingPeer it tells whether a peer that has
    // already connected is still on its way to its reader.
    LOCALSOCKET Accept(std::atomic<bool>* pbTaking = nullptr);

    // TRUE when a peer has connected and is not taken by Accept yet. Never
    // blocks.
    BOOL HasWaitingPeer() const;

    // Removes the channel's name (only if it is still the one this listener
    // created), so no one can connect any more, and wakes every thread
    // blocked in Accept. Never blocks. Safe to call more than once.
    void Shutdown();

    // Shutdown, then releases the handle.
    void Close();

    BOOL IsOpen() const { return m_hSocket != INVALID_LOCALSOCKET; }
    const std::string& GetPath() const { return m_strPath; }
    // Why the last Open failed, one line; empty after a success.
    const std::string& GetError() const { return m_strError; }

private:
    LOCALSOCKET m_hSocket = INVALID_LOCALSOCKET;
    std::string m_strPath;
    std::string m_strError;
    unsigned long long m_nDevice = 0;
    unsigned long long m_nInode = 0;
    bool m_bNameRemoved = true;
};

// Removes the channel at strPath when it is a socket of this user that
// nobody listens on (its server has gone without removing it). TRUE when it
// was removed; anything else at the path is left alone.
BOOL RemoveStaleLocalChannel(const std::string& strPath);

// Connects to the channel at strPath as a client. INVALID_LOCALSOCKET on
// failure; *pnError (when given) then holds the system's error number.
LOCALSOCKET LocalConnect(const std::string& strPath, int* pnError = nullptr);

// Reads up to nSize bytes, waiting for at least one. Returns the count, 0
// when the peer has closed its end or the connection was shut down, -1 on
// error.
int LocalRead(LOCALSOCKET hSocket, char* pBuffer, int nSize);

// Waits until LocalRead would not block: data is waiting, the peer has
// closed its end, or the connection was shut down. FALSE on error.
BOOL LocalWaitReadable(LOCALSOCKET hSocket);

// TRUE when LocalRead would return at once (see LocalWaitReadable). Never
// blocks.
BOOL LocalIsReadable(LOCALSOCKET hSocket);

// How many bytes the peer has sent that are waiting to be read; -1 on
// error. Never blocks.
long long LocalQueuedBytes(LOCALSOCKET hSocket);

// Writes all nSize bytes. FALSE when the peer has gone (no signal is raised).
BOOL LocalWriteAll(LOCALSOCKET hSocket, const char* pData, std::size_t nSize);

// Ends both directions of a connection from any thread, waking a thread
// blocked in LocalRead on it; the handle stays valid until LocalClose.
void LocalShutdown(LOCALSOCKET hSocket);

void LocalClose(LOCALSOCKET hSocket);

// The system's text for an error number from LocalConnect.
std::string LocalErrorText(int nError);
