#pragma once
// Splits a command line into a program and its arguments the way a POSIX shell
// splits words, with nothing expanded: no shell ever sees the line, so ';', '|',
// '&', '$', '*' and '~' are ordinary characters.
//
//  - blanks, tabs and newlines separate words; several count as one;
//  - '...' keeps everything up to the next single quote as it stands;
//  - "..." groups; inside, a backslash escapes only '"', '\', '$' and '`'
//    and is kept as it stands before anything else;
//  - outside quotes a backslash keeps the next character, whatever it is;
//  - quoted and unquoted pieces that touch form one word ('' alone is an
//    empty word).
#include "platform/basic_types.h"

#include <string>
#include <vector>

// TRUE with the words in vecWords (none for a line of blanks). FALSE, with
// vecWords empty, when a quote is not closed or the line ends in a lone
// backslash. A null pointer counts as an empty line.
BOOL SplitCommandLine(const char* pszCommandLine, std::vector<std::string>& vecWords);
