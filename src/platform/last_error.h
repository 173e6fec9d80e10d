#pragma once
// The calling thread's last error code and the system's text for a code.
#include "platform/basic_types.h"

#include <string>

// The error code the last failing system call of this thread left behind.
DWORD GetLastErrorCode();
void SetLastErrorCode(DWORD dwError);

// The system's description of dwError, one line without a line break.
// FALSE, with strText empty, when the system has no text for it.
BOOL GetErrorText(DWORD dwError, std::string& strText);
