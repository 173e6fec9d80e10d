#pragma once
// The process's own environment variables and current directory, which every child
// process started later inherits. Values have no length limit. Not thread-safe: the
// environment is changed on the user-interface thread before any worker exists.
#include "platform/basic_types.h"

#include <string>

// The variable's value; a variable that is not set reads as empty text.
std::string GetEnvironmentText(const char* pszName);

// TRUE when the variable is set, even to empty text.
BOOL IsEnvironmentSet(const char* pszName);

// Sets the variable (to empty text when pszValue is NULL). FALSE for an empty name
// or one holding '='.
BOOL SetEnvironmentText(const char* pszName, const char* pszValue);

// Removes the variable; FALSE for an invalid name.
BOOL UnsetEnvironmentText(const char* pszName);

// The system's default program search path, the one used when PATH is not set
// (for example "/bin:/usr/bin"); empty when the system names none.
std::string GetDefaultSearchPath();

// The current directory as an absolute path; empty when it cannot be found (for
// example when it was removed).
std::string GetCurrentDirectoryPath();

// Makes pszPath the current directory; FALSE when it cannot be entered.
BOOL SetCurrentDirectoryPath(const char* pszPath);
