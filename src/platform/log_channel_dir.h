#pragma once
// Where the log channels of this user live. Every running program has a
// channel of its own, "Forgekit-<pid>", in one directory that only the user
// can enter, so two windows never share one and nobody else can listen in or
// take the place away.
#include <string>
#include <vector>

// The usual directory: the session's runtime directory when it has one that
// is private (a directory of ours, closed to everyone else), else
// "forgekit-<user id>" under the temporary root ($TMPDIR when it is an
// absolute path, else /tmp). Only looks: nothing is created or changed.
// This is also where a client without a channel named to it looks.
std::string DefaultLogChannelDirectory();

// Where a client without a channel named to it looks: the usual directory,
// then the fresh private directories made beside it (see
// PrepareLogChannelDirectory) that are ours.
std::vector<std::string> LogChannelDirectories();

// "<dir>/Forgekit-<pid>"; nPid 0 names this program's own channel.
std::string LogChannelPath(const std::string& strDir, int nPid = 0);

// The program id in a channel's file name ("Forgekit-<pid>"), 0 for a name
// that is no channel's.
int LogChannelOwner(const std::string& strFileName);

// The ids of the programs whose channels are in strDir (sockets of ours named
// as above), whether anyone listens on them or not. Empty when the directory
// is missing or not ours and private.
std::vector<int> ListLogChannels(const std::string& strDir);

struct LOGCHANNELDIR
{
    std::string strDir;    // the directory to use; empty when there is none
    std::string strNotice; // why another directory than the asked one is used
    std::string strError;  // why there is none
};

// Makes strDir ready to hold channels: created (mode 0700) when missing;
// ours but open to others: closed again (0700). When it cannot be used, for
// it belongs to another user, is a symbolic link or no directory at all, a
// fresh private directory "<strDir>-XXXXXX" beside it is made instead
// (strNotice says why; RemoveLogChannelDirectory removes it when done).
LOGCHANNELDIR PrepareLogChannelDirectory(const std::string& strDir);

// The directory this program's channels go into: the runtime directory as
// it is, or the one under the temporary root made ready as above. A fresh
// directory made for it is kept while the usual one stays the same, so the
// notice is given once, on the call that chose it; it is removed at exit.
LOGCHANNELDIR OpenLogChannelDirectory();

// Removes a directory that PrepareLogChannelDirectory made fresh, once it is
// empty. Anything else is left alone.
void RemoveLogChannelDirectory(const std::string& strDir);

// Removes the channels in the directories of LogChannelDirectories() that
// nobody listens on any more, left by programs that crashed. A live program has a channel only
// while it builds, and then listens on it, so its channel stays. Creates
// nothing.
void RemoveStaleLogChannels();
