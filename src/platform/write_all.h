#pragma once
// Writing a whole buffer to an open file handle of the process (a file, a
// pipe, a terminal; standard output is 1, standard error 2).
#include <cstddef>

// Writes all nSize bytes, going on after short writes and interruptions.
// FALSE as soon as the handle takes nothing more (a full disk, a reader that
// went away); what was written until then stays written.
bool WriteAll(int hFile, const char* pData, std::size_t nSize);
