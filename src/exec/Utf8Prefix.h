#pragma once
// Output arrives in reads that may end inside a multi-byte UTF-8 character.
// Decoding such a read whole would show the cut character as two replacement
// characters; instead the incomplete tail is kept for the next read.
#include <cstddef>

// How many bytes at the start of p[0..n) are whole UTF-8 characters: a lead
// byte near the end still missing continuation bytes is left out, with the
// continuation bytes it has. Bytes that are not UTF-8 at all count as whole;
// the decoder shows them as replacement characters.
size_t CompleteUtf8Length(const char* p, size_t n);
