#pragma once
// How many terminal columns a UTF-8 text takes: a wide (East Asian) character
// two, a combining mark none, others one. Used to line up columns of names a
// user wrote in any script.
#include <string>

// Invalid UTF-8 counts one column per byte that cannot be decoded, as a
// terminal shows a replacement for each. Control characters take none.
int DisplayWidth(const std::string& strUtf8);

// strUtf8 followed by blanks up to nColumns columns (nothing added when it is
// as wide or wider already).
std::string PadToWidth(const std::string& strUtf8, int nColumns);
