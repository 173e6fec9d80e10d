#pragma once
// Builds the text of one line of the log as a terminal shows it, from the
// line's characters: SGR codes set the style of what follows, "\r" returns to
// the line's start and what follows overwrites, "ESC [ K" erases in the line,
// every other sequence is consumed unseen. Each erase costs the same however
// long the line; styles are kept per line, so any number of colours stays
// valid.
#include "log/EscapeParser.h"
#include "log/TextStyle.h"

#include <QString>

#include <cstdint>
#include <vector>

// One stretch of a line in one style; columns are offsets into the line's
// text.
struct CLOGSPAN
{
    int nFrom;
    int nTo;
    CTextStyle style;
};

class CLineBuilder : private IEscapeSink
{
public:
    // Starts a line whose first character is written in style.
    void Begin(const CTextStyle& style);
    // Text alone, no spans: for saving a line of any length.
    void SetTextOnly(bool bTextOnly) { m_bTextOnly = bTextOnly; }
    // Feeds the line's characters, which may come in pieces; returns TRUE at
    // the line feed that ends the line (and consumes nothing after it: *pnUsed
    // tells how much was used).
    bool Feed(const char16_t* p, qsizetype n, qsizetype* pnUsed);
    // The line so far: its text and its spans in order.
    const QString& Text() const { return m_strText; }
    void Spans(std::vector<CLOGSPAN>& vecSpans) const;
    // The style in force after what was fed: what the next line starts in.
    const CTextStyle& Style() const { return m_style; }
    bool IsGround() const { return m_parser.IsGround(); }

private:
    void OnText(const char16_t* p, qsizetype n) override;
    void OnLineFeed() override;
    void OnLine(const char16_t* p, qsizetype n) override;
    void OnCarriageReturn() override;
    void OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal) override;
    void Write(const char16_t* p, qsizetype n);
    std::uint32_t CurrentStyleId();

    CEscapeParser m_parser;
    CTextStyle m_style;
    QString m_strText;
    // The style of each character, as an index into m_vecStyles, which
    // gains an entry each time the style changes before more text.
    std::vector<std::uint32_t> m_vecCharStyle;
    std::vector<CTextStyle> m_vecStyles;
    int m_nColumn = 0;
    bool m_bEnded = false;
    bool m_bBlankToCursor = false;
    bool m_bTextOnly = false;
};
