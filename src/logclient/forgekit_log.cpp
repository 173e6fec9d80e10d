// forgekit-log: sends text into the output pane of the running build, for
// scripts whose shell cannot open a socket by redirection.
//
//   forgekit-log TEXT...   sends the arguments joined by blanks, with a line end
//   forgekit-log           sends standard input as it comes, until its end
//
// The channel is the one named by FKPIPE, which every build step inherits,
// else the user's default one. Exit code 0 when everything was sent, 1 when
// no build is running or the build ended while sending, 2 when standard
// input could not be read.
#include "platform/local_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ChannelPath()
{
    const char* pszPipe = std::getenv("FKPIPE");
    if (pszPipe && *pszPipe)
        return pszPipe;
    return LogSocketPath();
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
    const std::string strPath = ChannelPath();
    int nError = 0;
    const LOCALSOCKET hSocket = LocalConnect(strPath, &nError);
    if (hSocket == INVALID_LOCALSOCKET) {
        std::fprintf(stderr, "forgekit-log: no build is running (cannot connect to %s: %s)\n",
                     strPath.c_str(), LocalErrorText(nError).c_str());
        return 1;
    }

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
