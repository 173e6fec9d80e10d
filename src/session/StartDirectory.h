#pragma once
// Where a run of the tool starts: the directory given on the command line
// (-C DIR, or the one holding PATH) becomes the current directory, for the
// window and the headless run alike.
#include <string>

// Enters strDirectory; empty: stays where it is. FALSE, with the message to
// show in *pstrError ("DIR: cannot enter the directory: Permission denied"),
// when it cannot be entered.
bool EnterStartDirectory(const std::string& strDirectory, std::string* pstrError);
