/*
 * Copies a raw log character by character, skipping escape sequences and acting on carriage
 * returns and backspaces. The state carried along is nLineStart, the point in the output to which
 * a lone carriage return cuts back.
 */
#include "history/PlainLog.h"

std::string PlainLogText(const std::string& strRaw)
{
    std::string strOut;
    strOut.reserve(strRaw.size());
    size_t nLineStart = 0; // where the current line began in strOut
    const size_t n = strRaw.size();
    for (size_t i = 0; i < n; ++i) {
        const char ch = strRaw[i];
        if (ch == '\x1b' && i + 1 < n) {
            const char next = strRaw[i + 1];
            if (next == '[') {
                // Parameters and intermediates up to the final byte (0x40-0x7E).
                size_t j = i + 2;
                // For ESC [31m this stops on the m, and the loop's ++i steps past it. An
                // unfinished sequence swallows the rest of the text.
                while (j < n && !(strRaw[j] >= 0x40 && strRaw[j] <= 0x7e))
                    ++j;
                i = j;
            } else if (next == ']' || next == 'P' || next == '_' || next == '^') {
                // A string up to BEL or ST (ESC \).
                size_t j = i + 2;
                while (j < n && strRaw[j] != '\a' && !(strRaw[j] == '\x1b' && j + 1 < n && strRaw[j + 1] == '\\'))
                    ++j;
                i = (j < n && strRaw[j] == '\x1b') ? j + 1 : j;
            } else {
                i += 1;
            }
            continue;
        }
        if (ch == '\r') {
            // The line feed that follows is copied, so CR LF becomes LF.
            if (i + 1 < n && strRaw[i + 1] == '\n')
                continue;
            // "10%", CR, "20%" leaves "20%".
            strOut.resize(nLineStart);
            continue;
        }
        if (ch == '\b') {
            strOut += ' ';
            continue;
        }
        strOut += ch;
        if (ch == '\n')
            nLineStart = strOut.size();
    }
    return strOut;
}
