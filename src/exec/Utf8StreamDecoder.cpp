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

void CUtf8StreamDecoder::Feed(const char* p, size_t n, QString& strOut)
{
    if (m_nCarry > 0) {
        // Only the continuation bytes at the start of this read can belong
        // to the kept character.
        const size_t nNeed = SequenceLength(static_cast<unsigned char>(m_szCarry[0])) - m_nCarry;
        size_t nTake = 0;
        while (nTake < nNeed && nTake < n && IsContinuation(p[nTake]))
            ++nTake;
        std::memcpy(m_szCarry + m_nCarry, p, nTake);
        m_nCarry += nTake;
        p += nTake;
        n -= nTake;
        if (nTake < nNeed && n == 0)
            return; // still cut: the read held no more than part of it
        // A character that stays cut is one replacement character, however
        // many of its bytes came.
        if (nTake < nNeed)
            strOut += QChar(QChar::ReplacementCharacter);
        else
            Decode(m_szCarry, m_nCarry, strOut);
        m_nCarry = 0;
    }
    const size_t nWhole = CompleteUtf8Length(p, n);
    Decode(p, nWhole, strOut);
    m_nCarry = n - nWhole;
    std::memcpy(m_szCarry, p + nWhole, m_nCarry);
}

void CUtf8StreamDecoder::Finish(QString& strOut)
{
    // What is kept is the start of one character: one replacement for it.
    if (m_nCarry > 0)
        strOut += QChar(QChar::ReplacementCharacter);
    m_nCarry = 0;
}
