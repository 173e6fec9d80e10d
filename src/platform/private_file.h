#pragma once
// Files that hold what a build wrote (its output may carry secrets: tokens in
// a command's environment, keys in a log), made so that no other user can
// read them, take their name first or point it elsewhere.
#include <string>

// A new, empty file in strDirectory that only this user can read and write
// (mode 0600 whatever the umask), open for reading and writing, close-on-exec.
// It never is a file or link that was there before: a file without a name
// where the file system can make one, else a new name chosen at random and
// created exclusively, which is removed at once unless bKeepName. The
// directory itself is made (mode 0700) when it is missing.
// The descriptor, or -1 with the reason in *pstrError; *pstrPath, if given,
// is the kept name (empty for a file without one).
int CreatePrivateFile(const std::string& strDirectory, const std::string& strPrefix, bool bKeepName,
                      std::string* pstrPath, std::string* pstrError);

// The directory for files of this program that may be thrown away:
// "$XDG_CACHE_HOME/forgekit" when that is an absolute path, else
// "$HOME/.cache/forgekit"; empty when neither is known.
std::string PrivateCacheDirectory();

// The temporary root: $TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryDirectory();

// A path by which this process opens again the file that fd is open on,
// whether or not the file has a name (one made without a name, or removed
// since); empty for -1. Another open of it holds the file on its own.
std::string DescriptorPath(int fd);
