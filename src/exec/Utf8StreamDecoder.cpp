#include "exec/Utf8StreamDecoder.h"

#include "exec/Utf8Prefix.h"

#include <QStringDecoder>

#include <cstring>

namespace {

// How many bytes the character led by b takes; 1 for a byte that leads none.
size_t SequenceLength(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether p[0..n) is the start of a character that was cut short: a lead
// byte and fewer continuation bytes than it needs, each of them one that
// the character could have. Such a start shows as one replacement
// character, as the Unicode standard recommends, not one per byte.
bool IsCutCharacter(const char* p, size_t n)
{
    if (n == 0 || n >= SequenceLength(static_cast<unsigned char>(p[0])))
        return false;
    for (size_t i = 1; i < n; ++i) {
        if (!IsContinuation(p[i]))
            return false;
    }
    if (n >= 2) {
        // The second byte's range is narrower after these leads: no overlong
        // form, no surrogate, nothing beyond U+10FFFF.
        const unsigned char b0 = static_cast<unsigned char>(p[0]);
        const unsigned char b1 = static_cast<unsigned char>(p[1]);
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F) || (b0 == 0xF0 && b1 < 0x90)
            || (b0 == 0xF4 && b1 > 0x8F))
            return false;
    }
    return true;
}

void DecodeCarry(const char* p, size_t n, QString& strOut, void (*decode)(const char*, size_t, QString&))
{
    if (IsCutCharacter(p, n))
        strOut += QChar(QChar::ReplacementCharacter);
    else
        decode(p, n, strOut);
}

} // namespace

void CUtf8StreamDecoder::Decode(const char* p, size_t n, QString& strOut)
{
    if (n == 0)
        return;
    // Decoded straight into the output: UTF-16 never needs more units than
    // the UTF-8 bytes it comes from.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype nOld = strOut.size();
    strOut.resize(nOld + static_cast<qsizetype>(n));
    QChar* pBegin = strOut.data();
    QChar* pEnd = decoder.appendToBuffer(pBegin + nOld, QByteArrayView(p, static_cast<qsizetype>(n)));
    strOut.truncate(pEnd - pBegin);
}

bool CUtf8StreamDecoder::JoinCarry(const char*& p, size_t& n)
{
    // Only the continuation bytes at the start of this read can belong to
    // the kept character.
    const size_t nNeed = SequenceLength(static_cast<unsigned char>(m_szCarry[0])) - m_nCarry;
    size_t nTake = 0;
    while (nTake < nNeed && nTake < n && IsContinuation(p[nTake]))
        ++nTake;
    std::memcpy(m_szCarry + m_nCarry, p, nTake);
    m_nCarry += nTake;
    p += nTake;
    n -= nTake;
    // Still cut: the read held no more than part of it.
    return !(nTake < nNeed && n == 0);
}

void CUtf8StreamDecoder::Feed(const char* p, size_t n, QString& strOut)
{
    if (m_nCarry > 0) {
        if (!JoinCarry(p, n))
            return;
        DecodeCarry(m_szCarry, m_nCarry, strOut, &Decode);
        m_nCarry = 0;
    }
    const size_t nWhole = CompleteUtf8Length(p, n);
    Decode(p, nWhole, strOut);
    m_nCarry = n - nWhole;
    std::memcpy(m_szCarry, p + nWhole, m_nCarry);
}

bool CUtf8StreamDecoder::PutCarry(const CPut& put)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const bool bPut = IsCutCharacter(m_szCarry, m_nCarry) ? put(kReplacement, sizeof kReplacement - 1)
                                                          : put(m_szCarry, m_nCarry);
    m_nCarry = 0;
    return bPut;
}

bool CUtf8StreamDecoder::FeedBytes(const char* p, size_t n, const CPut& put)
{
    if (m_nCarry > 0) {
        if (!JoinCarry(p, n))
            return true;
        if (!PutCarry(put))
            return false;
    }
    const size_t nWhole = CompleteUtf8Length(p, n);
    if (nWhole > 0 && !put(p, nWhole))
        return false;
    m_nCarry = n - nWhole;
    std::memcpy(m_szCarry, p + nWhole, m_nCarry);
    return true;
}

bool CUtf8StreamDecoder::FinishBytes(const CPut& put)
{
    return m_nCarry == 0 || PutCarry(put);
}

void CUtf8StreamDecoder::Finish(QString& strOut)
{
    DecodeCarry(m_szCarry, m_nCarry, strOut, &Decode);
    m_nCarry = 0;
}
