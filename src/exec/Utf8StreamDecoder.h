#pragma once
// Decodes a UTF-8 byte stream that arrives in reads of any size. A read may
// end inside a multi-byte character; those bytes are kept and lead the next
// read, so the character shows whole instead of as two replacement
// characters. One decoder serves one stream.
//
// A stream may also be passed on as bytes, undecoded (FeedBytes): the same
// characters are held back and rejoined, and a character cut for good is
// the bytes of one replacement character, so whatever decodes the bytes
// later shows what Feed would have.
#include <QString>

#include <cstddef>
#include <functional>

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

    // Hands put the bytes of p[0..n) that make whole characters or are no
    // UTF-8 at all, in order, keeping a cut character as Feed does; FALSE
    // as soon as put does.
    using CPut = std::function<bool(const char*, size_t)>;
    bool FeedBytes(const char* p, size_t n, const CPut& put);
    // What is still kept, as Finish gives it, in bytes.
    bool FinishBytes(const CPut& put);

    bool HasPending() const { return m_nCarry > 0; }

private:
    static void Decode(const char* p, size_t n, QString& strOut);
    // Adds the continuation bytes at the start of p[0..n) to the kept
    // character and steps past them; FALSE when it is still cut (all of p
    // was taken). Then the kept bytes are to be shown and dropped.
    bool JoinCarry(const char*& p, size_t& n);
    // The kept bytes as bytes of their own: one replacement character for a
    // cut character.
    bool PutCarry(const CPut& put);

    char m_szCarry[4] = {};
    size_t m_nCarry = 0;
};
