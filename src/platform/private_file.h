#pragma once
// A file only this user can read, that nobody can open or replace before we
// do, and that vanishes with its last open handle: for text a build wrote,
// which may hold anything its programs printed.
#include <string>

// Creates such a file in strDir (made, mode 0700, when missing) and returns
// its handle, open for reading and writing, close-on-exec; -1 with the reason
// in *pstrError when it cannot be made there. The file has no name while it
// is open (or has lost it at once), so nothing is left behind by a crash and
// the next build's file never meets the last one's.
int CreatePrivateFile(const std::string& strDir, std::string* pstrError);

// The directory for files of this program that may be thrown away:
// "$XDG_CACHE_HOME/forgekit" when that is an absolute path, else
// "$HOME/.cache/forgekit"; empty when neither is known.
std::string PrivateCacheDirectory();

// The temporary root: $TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryDirectory();
