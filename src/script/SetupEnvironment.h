#pragma once
// Prepares the environment every later child process inherits: the script's include
// directories in front of INCLUDE and CPATH, its library directories in front of LIB
// and LIBRARY_PATH, its executable directories in front of PATH (or, when PATH is
// not set, of the system's default search path), the base directory as FKBASEDIR
// and as the current directory.
#include "script/BuildScript.h"

#include <string>

// Runs once, on the user-interface thread, before any child process is started.
// A base directory that cannot be entered writes "\nError! Base Directory is
// invalid." to the debug output channel; the current directory then stays.
void SetupEnvironment(const CBuildScript& script);

// The script's directory list put in front of the old value of a list variable.
// Entries of strList may be separated by ';' or ':' and are joined with ':';
// blanks around an entry are dropped. No empty entry is made: empty entries of the
// list are left out, and the list alone is the result when strOld is empty. Empty
// when the list holds no entry.
std::string PrependDirectoryList(const std::string& strList, const std::string& strOld);
