#pragma once
// Where the history lives: the tool's state directory (StateDirectory:
// $XDG_STATE_HOME/forgekit, or ~/.local/state/forgekit).
#include <string>

// Empty only when there is neither an absolute XDG_STATE_HOME nor a home
// directory.
std::string HistoryDirectory();

// The database file in a history directory.
std::string HistoryDatabasePath(const std::string& strDirectory);

// The folder of kept logs in a history directory.
std::string KeptLogsDirectory(const std::string& strDirectory);

// Makes the directory and every missing one above it (mode 0700: what a
// build ran and printed is the user's own). FALSE with the reason when it
// cannot be made, is no directory, or cannot be written.
bool MakeHistoryDirectory(const std::string& strDirectory, std::string* pstrReason);
