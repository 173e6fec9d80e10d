#include "platform/local_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

BOOL MakeAddress(const std::string& strPath, sockaddr_un* pAddress)
{
    std::memset(pAddress, 0, sizeof(*pAddress));
    pAddress->sun_family = AF_UNIX;
    // The name must fit with its terminating NUL.
    if (strPath.empty() || strPath.size() >= sizeof(pAddress->sun_path))
        return FALSE;
    std::memcpy(pAddress->sun_path, strPath.c_str(), strPath.size() + 1);
    return TRUE;
}

std::string ParentOf(const std::string& strPath)
{
    const std::string::size_type nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return std::string();
    if (nSlash == 0)
        return "/";
    return strPath.substr(0, nSlash);
}

// Opens the directory that is to hold the channel, creating it private when it
// is missing and bCreate is set. Refuses a directory another user could tamper with: one that is
// not ours, is reached through a symbolic link or lets group or others in.
// The returned descriptor doubles as the lock that serialises servers
// starting at the same time.
int OpenPrivateDirectory(const std::string& strDir, bool bCreate, std::string* pstrError)
{
    if (bCreate && ::mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST) {
        *pstrError = "cannot create " + strDir + ": " + std::strerror(errno);
        return -1;
    }
    const int fdDir = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fdDir < 0) {
        *pstrError = "cannot open " + strDir + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fdDir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        *pstrError = strDir + " is no directory of this user's alone";
        ::close(fdDir);
        return -1;
    }
    return fdDir;
}

// Takes the lock of an open private directory; FALSE (and the descriptor
// closed) when it cannot be had.
BOOL LockDirectory(int fdDir, const std::string& strDir, std::string* pstrError)
{
    if (::flock(fdDir, LOCK_EX) == 0)
        return TRUE;
    *pstrError = "cannot lock " + strDir + ": " + std::strerror(errno);
    ::close(fdDir);
    return FALSE;
}

enum class ExistingName { None, Stale, Busy };

// What is at the channel's path now. Only a socket of ours that nobody
// accepts on counts as stale; anything else there is left alone.
ExistingName ProbeExisting(const std::string& strPath, const sockaddr_un& address)
{
    struct stat st;
    if (::lstat(strPath.c_str(), &st) != 0)
        return errno == ENOENT ? ExistingName::None : ExistingName::Busy;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return ExistingName::Busy;
    const int fdProbe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fdProbe < 0)
        return ExistingName::Busy;
    const int nResult = ::connect(fdProbe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int nError = errno;
    ::close(fdProbe);
    if (nResult == 0)
        return ExistingName::Busy;
    // A full backlog (EAGAIN) still means a live server.
    return nError == ECONNREFUSED ? ExistingName::Stale : ExistingName::Busy;
}

BOOL PeerIsSameUser(int fdConnection)
{
    struct ucred cred;
    socklen_t nSize = sizeof(cred);
    if (::getsockopt(fdConnection, SOL_SOCKET, SO_PEERCRED, &cred, &nSize) != 0)
        return FALSE;
    return cred.uid == ::geteuid();
}

} // namespace

CLocalListener::~CLocalListener()
{
    Close();
}

BOOL CLocalListener::Open(const std::string& strPath)
{
    if (m_hSocket != INVALID_LOCALSOCKET) {
        m_strError = "the channel is open already";
        return FALSE;
    }
    m_strError.clear();
    sockaddr_un address;
    const std::string strDir = ParentOf(strPath);
    if (strDir.empty()) {
        m_strError = "the channel's path " + strPath + " names no directory";
        return FALSE;
    }
    if (!MakeAddress(strPath, &address)) {
        m_strError = "the channel's path " + strPath + " is too long for a local socket";
        return FALSE;
    }

    const int fdDir = OpenPrivateDirectory(strDir, true, &m_strError);
    // Two servers starting at once must not both judge the old name stale
    // and remove each other's socket.
    if (fdDir < 0 || !LockDirectory(fdDir, strDir, &m_strError))
        return FALSE;

    BOOL bOk = FALSE;
    const ExistingName existing = ProbeExisting(strPath, address);
    if (existing == ExistingName::Busy) {
        m_strError = strPath + " is in use by another program";
    } else if (existing == ExistingName::Stale && ::unlink(strPath.c_str()) != 0) {
        m_strError = "cannot remove the stale channel " + strPath + ": " + std::strerror(errno);
    } else {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_strError = std::string("cannot make a local socket: ") + std::strerror(errno);
        } else {
            // The mode of the socket's inode is what bind gives the new name,
            // so the name never exists with wider access.
            ::fchmod(fd, 0600);
            struct stat st;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                && ::chmod(strPath.c_str(), 0600) == 0 && ::lstat(strPath.c_str(), &st) == 0
                && ::listen(fd, SOMAXCONN) == 0) {
                m_hSocket = fd;
                m_strPath = strPath;
                m_nDevice = st.st_dev;
                m_nInode = st.st_ino;
                m_bNameRemoved = false;
                bOk = TRUE;
            } else {
                m_strError = "cannot create " + strPath + ": " + std::strerror(errno);
                ::unlink(strPath.c_str());
                ::close(fd);
            }
        }
    }
    ::close(fdDir); // also releases the lock
    return bOk;
}

BOOL RemoveStaleLocalChannel(const std::string& strPath)
{
    sockaddr_un address;
    const std::string strDir = ParentOf(strPath);
    if (strDir.empty() || !MakeAddress(strPath, &address))
        return FALSE;
    std::string strError;
    const int fdPrivate = OpenPrivateDirectory(strDir, false, &strError);
    // Under the lock a server that is just starting has either not made its
    // socket yet or listens on it already.
    if (fdPrivate < 0 || !LockDirectory(fdPrivate, strDir, &strError))
        return FALSE;
    const BOOL bRemoved = ProbeExisting(strPath, address) == ExistingName::Stale && ::unlink(strPath.c_str()) == 0;
    ::close(fdPrivate);
    return bRemoved;
}

LOCALSOCKET CLocalListener::Accept(std::atomic<bool>* pbTaking)
{
    for (;;) {
        // Waiting in poll first lets pbTaking mark the moment a peer is seen.
        // A shut-down listener reports a hang-up.
        pollfd pfd { m_hSocket, POLLIN, 0 };
        const int nReady = ::poll(&pfd, 1, -1);
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return INVALID_LOCALSOCKET;
        if (!(pfd.revents & POLLIN))
            continue;
        if (pbTaking)
            *pbTaking = true;
        const int fd = ::accept4(m_hSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 && PeerIsSameUser(fd))
            return fd;
        if (pbTaking)
            *pbTaking = false;
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        return INVALID_LOCALSOCKET;
    }
}

BOOL CLocalListener::HasWaitingPeer() const
{
    if (m_hSocket == INVALID_LOCALSOCKET)
        return FALSE;
    pollfd pfd { m_hSocket, POLLIN, 0 };
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN) && !(pfd.revents & POLLHUP);
}

void CLocalListener::Shutdown()
{
    if (m_hSocket == INVALID_LOCALSOCKET)
        return;
    // The name goes first: while this socket still accepts, no other server
    // judges it stale, so the name checked here is still ours when removed.
    if (!m_bNameRemoved) {
        struct stat st;
        if (::lstat(m_strPath.c_str(), &st) == 0 && st.st_dev == m_nDevice && st.st_ino == m_nInode)
            ::unlink(m_strPath.c_str());
        m_bNameRemoved = true;
    }
    // Wakes every accept() on it; the descriptor itself stays valid.
    ::shutdown(m_hSocket, SHUT_RDWR);
}

void CLocalListener::Close()
{
    if (m_hSocket == INVALID_LOCALSOCKET)
        return;
    Shutdown();
    ::close(m_hSocket);
    m_hSocket = INVALID_LOCALSOCKET;
}

LOCALSOCKET LocalConnect(const std::string& strPath, int* pnError)
{
    sockaddr_un address;
    if (!MakeAddress(strPath, &address)) {
        if (pnError)
            *pnError = ENAMETOOLONG;
        return INVALID_LOCALSOCKET;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (pnError)
            *pnError = errno;
        return INVALID_LOCALSOCKET;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (pnError)
            *pnError = errno;
        ::close(fd);
        return INVALID_LOCALSOCKET;
    }
    return fd;
}

int LocalRead(LOCALSOCKET hSocket, char* pBuffer, int nSize)
{
    for (;;) {
        const ssize_t nRead = ::recv(hSocket, pBuffer, static_cast<size_t>(nSize), 0);
        if (nRead >= 0)
            return static_cast<int>(nRead);
        if (errno == EINTR)
            continue;
        // A peer that vanished without closing cleanly ends the stream too.
        return errno == ECONNRESET ? 0 : -1;
    }
}

BOOL LocalWaitReadable(LOCALSOCKET hSocket)
{
    for (;;) {
        pollfd pfd { hSocket, POLLIN, 0 };
        const int nReady = ::poll(&pfd, 1, -1);
        if (nReady > 0)
            return (pfd.revents & POLLNVAL) ? FALSE : TRUE;
        if (nReady < 0 && errno != EINTR)
            return FALSE;
    }
}

BOOL LocalIsReadable(LOCALSOCKET hSocket)
{
    if (hSocket == INVALID_LOCALSOCKET)
        return FALSE;
    pollfd pfd { hSocket, POLLIN, 0 };
    return ::poll(&pfd, 1, 0) == 1 ? TRUE : FALSE;
}

long long LocalQueuedBytes(LOCALSOCKET hSocket)
{
    int nQueued = 0;
    if (hSocket == INVALID_LOCALSOCKET || ::ioctl(hSocket, FIONREAD, &nQueued) != 0)
        return -1;
    return nQueued;
}

BOOL LocalWriteAll(LOCALSOCKET hSocket, const char* pData, std::size_t nSize)
{
    while (nSize > 0) {
        const ssize_t nSent = ::send(hSocket, pData, nSize, MSG_NOSIGNAL);
        if (nSent < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        pData += nSent;
        nSize -= static_cast<std::size_t>(nSent);
    }
    return TRUE;
}

void LocalShutdown(LOCALSOCKET hSocket)
{
    if (hSocket != INVALID_LOCALSOCKET)
        ::shutdown(hSocket, SHUT_RDWR);
}

void LocalClose(LOCALSOCKET hSocket)
{
    if (hSocket != INVALID_LOCALSOCKET)
        ::close(hSocket);
}

std::string LocalErrorText(int nError)
{
    return std::strerror(nError);
}
