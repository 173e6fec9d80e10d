// forgekit-log: sends text into the output pane of the running build, for
// scripts whose shell cannot open a socket by redirection.
//
//   forgekit-log TEXT...   sends the arguments joined by blanks, with a line end
//   forgekit-log           sends standard input as it comes, until its end
//
// The channel is the one named by FKPIPE, which every build step inherits;
// FKPIPE set but empty means the build has none. Without FKPIPE the user's
// usual directory (and the fresh ones beside it) is searched: the channel of
// the build this runs under, else the only build running. Exit code 0 when everything was sent, 1 when no
// build is found or the build ended while sending, 2 when standard input could
// not be read.
#include "platform/local_socket.h"
#include "platform/log_channel_dir.h"
#include "platform/process_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A connection to the channel of the program nOwner in strDir, or none.
LOCALSOCKET ConnectToOwner(const std::string& strDir, int nOwner)
{
    return LocalConnect(LogChannelPath(strDir, nOwner));
}

// Finds a build without being told where: its channel is in the usual
// directory, or in a fresh one beside it when the usual one was taken. A
// build this program was started from, however far up, comes first, so a
// step whose environment was cleared still reaches its own.
LOCALSOCKET FindChannel()
{
    const std::vector<std::string> vecDirs = LogChannelDirectories();
    std::vector<std::pair<std::string, int>> vecChannels;
    for (const std::string& strDir : vecDirs) {
        for (int nOwner : ListLogChannels(strDir))
            vecChannels.emplace_back(strDir, nOwner);
    }
    PROCESSINFO info;
    for (int nPid = ::getppid(), nDepth = 0; nPid > 1 && nDepth < 256; ++nDepth) {
        for (const auto& channel : vecChannels) {
            if (channel.second != nPid)
                continue;
            const LOCALSOCKET hSocket = ConnectToOwner(channel.first, nPid);
            if (hSocket != INVALID_LOCALSOCKET)
                return hSocket;
        }
        if (!ReadProcessInfo(nPid, info))
            break;
        nPid = info.nParent;
    }

    std::vector<LOCALSOCKET> vecLive;
    for (const auto& channel : vecChannels) {
        const LOCALSOCKET hSocket = ConnectToOwner(channel.first, channel.second);
        if (hSocket != INVALID_LOCALSOCKET)
            vecLive.push_back(hSocket);
    }
    if (vecLive.size() == 1)
        return vecLive.front();
    for (LOCALSOCKET hSocket : vecLive)
        LocalClose(hSocket);
    const std::string& strDir = vecDirs.front();
    if (vecLive.empty())
        std::fprintf(stderr, "forgekit-log: found no running build (FKPIPE is not set and no build listens in %s)\n",
                     strDir.c_str());
    else
        std::fprintf(stderr, "forgekit-log: %zu builds are running (in %s) and FKPIPE names none of them\n",
                     vecLive.size(), strDir.c_str());
    return INVALID_LOCALSOCKET;
}

// The channel to send to, or none (the reason is written).
LOCALSOCKET Connect()
{
    const char* pszPipe = std::getenv("FKPIPE");
    if (!pszPipe)
        return FindChannel();
    if (!*pszPipe) {
        std::fprintf(stderr, "forgekit-log: the build that started this has no log channel (its output says why)\n");
        return INVALID_LOCALSOCKET;
    }
    int nError = 0;
    const LOCALSOCKET hSocket = LocalConnect(pszPipe, &nError);
    if (hSocket == INVALID_LOCALSOCKET)
        std::fprintf(stderr, "forgekit-log: no build is running (cannot connect to %s: %s)\n", pszPipe,
                     LocalErrorText(nError).c_str());
    return hSocket;
}

std::string JoinArguments(int argc, char** argv)
{
    std::string strLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            strLine += ' ';
        strLine += argv[i];
    }
    strLine += '\n';
    return strLine;
}

// Passes standard input on piece by piece, so a slow producer's lines show
// as they are written. Returns the exit code.
int SendInput(LOCALSOCKET hSocket)
{
    char buffer[4096];
    for (;;) {
        const ssize_t nRead = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (nRead == 0)
            return 0;
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "forgekit-log: cannot read standard input: %s\n",
                         LocalErrorText(errno).c_str());
            return 2;
        }
        if (!LocalWriteAll(hSocket, buffer, static_cast<std::size_t>(nRead))) {
            std::fprintf(stderr, "forgekit-log: the build ended before all text was sent\n");
            return 1;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const LOCALSOCKET hSocket = Connect();
    if (hSocket == INVALID_LOCALSOCKET)
        return 1;

    int nExit = 0;
    if (argc > 1) {
        const std::string strLine = JoinArguments(argc, argv);
        if (!LocalWriteAll(hSocket, strLine.data(), strLine.size())) {
            std::fprintf(stderr, "forgekit-log: the build ended before all text was sent\n");
            nExit = 1;
        }
    } else {
        nExit = SendInput(hSocket);
    }
    LocalClose(hSocket);
    return nExit;
}
