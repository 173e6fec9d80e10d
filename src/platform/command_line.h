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
// backslash. A null pointer counts as an empty line. With pvecQuoted given,
// it gets one entry per word: whether any of it was quoted or escaped.
BOOL SplitCommandLine(const char* pszCommandLine, std::vector<std::string>& vecWords,
                      std::vector<bool>* pvecQuoted = nullptr);

// SplitCommandLine, then every pszMarker in each word, matched without regard to
// ASCII case, scanning left to right without overlap, replaced by pszText. The
// text is put in after splitting, so whatever it holds (blanks, quotes,
// backslashes) stays characters of the word where the marker stood.
BOOL SplitCommandLine(const char* pszCommandLine, const char* pszMarker, const char* pszText,
                      std::vector<std::string>& vecWords);

// Every pszMarker in str, matched without regard to ASCII case, scanning left to
// right without overlap, replaced by pszText; the inserted text is not scanned
// again and the rest of str keeps its case. A null or empty marker changes nothing.
void ReplaceMarker(std::string& str, const char* pszMarker, const char* pszText);
