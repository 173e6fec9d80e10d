#pragma once
// Decodes a UTF-8 byte stream that arrives in reads of any size. A read may
// end inside a multi-byte character; those bytes are kept and lead the next
// read, so the character shows whole instead of as two replacement
// characters. One decoder serves one stream.
#include <QString>

#include <cstddef>

class CUtf8StreamDecoder
{
public:
    // Appends to strOut the characters that p[0..n) completes, keeping the
    // bytes of a character that is still cut for the next call. Bytes that
    // are not UTF-8 at all become replacement characters.
    void Feed(const char* p, size_t n, QString& strOut);
    // Appends what is still kept, a character that never got finished, as
    // replacement characters, and starts over. Called at the end of the
    // stream, and where a read's text is cut short and nothing of it may
    // join the next read.
    void Finish(QString& strOut);

    bool HasPending() const { return m_nCarry > 0; }

private:
    static void Decode(const char* p, size_t n, QString& strOut);

    char m_szCarry[4] = {};
    size_t m_nCarry = 0;
};
