/*
 * Checks that a stream decoder fed UTF-8 in arbitrary reads gives the same text as decoding it
 * whole. Feed appends to the caller's string what it can decode and holds back a character cut at
 * the end of a read, which HasPending reports. The next Feed completes that character or turns it
 * into a replacement, and Finish does the latter when no more input comes. One decoder must
 * therefore see all reads of a stream in order, with Finish last.
 */
#include "exec/Utf8StreamDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(const QString& str)
{
    // toStdString encodes as UTF-8, so the result can be compared byte for byte with the input.
    return str.toStdString();
}

// Decodes strData fed in the given piece sizes (the last piece takes the
// rest), then finishes.
QString DecodeInPieces(const std::string& strData, const std::vector<size_t>& pieces)
{
    CUtf8StreamDecoder decoder;
    QString strOut;
    size_t nAt = 0;
    for (size_t nPiece : pieces) {
        // The clamp keeps nAt within the data: a piece longer than what is left takes only the
        // rest, and later ones feed zero bytes.
        const size_t n = std::min(nPiece, strData.size() - nAt);
        decoder.Feed(strData.data() + nAt, n, strOut);
        nAt += n;
    }
    decoder.Feed(strData.data() + nAt, strData.size() - nAt, strOut);
    decoder.Finish(strOut);
    return strOut;
}

} // namespace

// Every way of cutting valid text in two or three reads decodes to the text
// itself, without a replacement character.
TEST(Utf8StreamDecoderTest, TextCutAnywhereDecodesWhole)
{
    // The literal is split after an escape because b, c and d are hex digits and would be read as
    // part of it. The characters take one to four bytes, 19 in all.
    const std::string strText = "a\xc3\xa9" "b\xe2\x82\xac" "c\xf0\x9f\x98\x80" "d\xe4\xb8\xad\xe6\x96\x87";
    const QString strExpected = QString::fromUtf8(strText.data(), static_cast<qsizetype>(strText.size()));
    // i and j are piece lengths, so the cuts fall at i and i + j; a zero length covers the cut
    // into two and the uncut text.
    for (size_t i = 0; i <= strText.size(); ++i) {
        for (size_t j = 0; i + j <= strText.size(); ++j) {
            const QString strOut = DecodeInPieces(strText, {i, j});
            ASSERT_EQ(Utf8(strOut), strText) << "cut at " << i << " and " << i + j;
        }
    }
    // One byte at a time.
    EXPECT_EQ(DecodeInPieces(strText, std::vector<size_t>(strText.size(), 1)), strExpected);
}

// A character that never gets finished shows as the decoder of the whole
// text at once would show it.
TEST(Utf8StreamDecoderTest, WhatIsKeptAndWhatBecomesAReplacement)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> reads;
        bool bFinish;
        QString strExpected;
        bool bPending;
    } cases[] = {
        {"a cut character waits for its rest", {"ok \xe2\x82"}, false, QStringLiteral("ok "), true},
        {"finish shows a cut character as one replacement", {"ok \xe2\x82"}, true, QStringLiteral("ok \uFFFD"), false},
        {"a cut character whose rest never comes", {"x\xe2\x82", "y"}, false, QStringLiteral("x\uFFFDy"), false},
        {"a cut four-byte character at the end", {"x\xf0\x9f\x98"}, true, QStringLiteral("x\uFFFD"), false},
        {"a cut four-byte character, then text", {"x\xf0\x9f", "\x98", "z"}, false, QStringLiteral("x\uFFFDz"), false},
        {"a cut two-byte character, then another", {"\xc3", "\xc3\xa9"}, false, QString::fromUtf8("\xef\xbf\xbd\xc3\xa9"), false},
        {"a lead byte with a continuation it cannot have", {"\xe0\x80"}, true, QString::fromUtf8("\xe0\x80"), false},
        {"bytes that are not UTF-8", {"caf\xe9 ", "ok"}, false, QStringLiteral("caf\uFFFD ok"), false},
        {"a four-byte character over three reads", {"\xf0", "\x9f\x98", "\x80!"}, false,
         QString::fromUtf8("\xf0\x9f\x98\x80!"), false},
        {"stray continuation bytes after a whole character", {"\xc3", "\xa9\xa9" "z"}, false,
         QString::fromUtf8("\xc3\xa9") + QStringLiteral("\uFFFDz"), false},
        {"an empty read changes nothing", {"\xe2", "", "\x82\xac"}, false, QString::fromUtf8("\xe2\x82\xac"), false},
    };
    for (const Case& c : cases) {
        CUtf8StreamDecoder decoder;
        QString strOut;
        for (const std::string& strRead : c.reads)
            decoder.Feed(strRead.data(), strRead.size(), strOut);
        // Without Finish a cut character stays pending and is missing from strOut, as in the first
        // case.
        if (c.bFinish)
            decoder.Finish(strOut);
        EXPECT_EQ(strOut, c.strExpected) << c.pszName << ": " << Utf8(strOut);
        EXPECT_EQ(decoder.HasPending(), c.bPending) << c.pszName;
    }
}

TEST(Utf8StreamDecoderTest, AppendsToWhatTheOutputHolds)
{
    CUtf8StreamDecoder decoder;
    QString strOut = QStringLiteral("before|");
    const std::string strRead(70000, 'x');
    decoder.Feed(strRead.data(), strRead.size(), strOut);
    // 7 is the length of "before|", which Feed must leave in place.
    ASSERT_EQ(strOut.size(), 7 + 70000);
    EXPECT_TRUE(strOut.startsWith(QLatin1String("before|x")));
    EXPECT_EQ(strOut.count(QLatin1Char('x')), 70000);
}
