#pragma once
// The text of the output pane without any widget: held lines, their styles,
// and the rules by which build output enters them.
//
//  - Output is read as a terminal would show it: SGR escape codes set the
//    style of what follows, every other escape sequence is consumed, "\n" and
//    "\r\n" break the line, a "\r" not followed by "\n" returns to the start
//    of the line and what follows overwrites it, "ESC [ K" erases in the line.
//    A sequence or a "\r\n" cut between two appends is understood whole.
//  - The limit bounds the text held. Beyond it the oldest lines leave, and a
//    marker line at the top says how many have left; a single line longer
//    than the limit keeps its end. Lines that leave are handed to an evicted
//    sink (in order, as plain text with their "\n"), so the whole output can
//    still be saved.
//  - Text() is what a user sees and copies: the marker line, then the held
//    lines joined by "\n", without any escape code.
//
// Offsets are positions in Text(); lines are numbered from the start of the
// output (line numbers do not change when older lines leave), rows from the
// top of Text() (row 0 is the marker line when there is one).
#include "ui/EscapeParser.h"
#include "ui/FrontQueue.h"
#include "ui/TextStyle.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class COutputStore : private IEscapeSink
{
public:
    // A stretch of one line in one style; columns from the start of the line.
    struct CSpan
    {
        int nFrom;
        int nTo;
        std::uint16_t nStyle;
    };

    COutputStore();

    // The most characters Text() holds; 0 or less means as many as can be.
    void SetLimit(int nMax);
    int Limit() const { return m_nLimit; }

    // Empties the store and forgets any sequence in progress and the style.
    void Clear();

    // Adds output. bTool: text of the tool itself, in the tool's style and
    // taken literally: line breaks break lines, other control characters
    // are dropped, and the escape state of the output is left as it was.
    void Append(QStringView text, bool bTool = false);

    // User edits at offsets of Text(). The marker line cannot be edited; an
    // edit that touches it does nothing and returns FALSE.
    bool Insert(int nOffset, QStringView text);
    bool Remove(int nFrom, int nTo);

    int Length() const { return MarkerLength() + static_cast<int>(End() - m_nStart); }
    QString Text() const { return TextRange(0, Length()); }
    QString TextRange(int nFrom, int nTo) const;
    // The held output alone, without the marker line.
    QString HeldText() const;

    bool HasMarker() const { return m_nDroppedLines > 0 || m_nCutCharacters > 0; }
    QString MarkerText() const;
    std::int64_t DroppedLines() const { return m_nDroppedLines; }

    // Lines held: [FirstLine(), EndLine()). There is always at least one.
    std::int64_t FirstLine() const { return m_nFirstLine; }
    std::int64_t EndLine() const { return m_nFirstLine + static_cast<std::int64_t>(m_vecLineStarts.size()); }
    QStringView Line(std::int64_t nLine) const;
    void LineSpans(std::int64_t nLine, std::vector<CSpan>& vecSpans) const;

    int RowCount() const { return static_cast<int>(m_vecLineStarts.size()) + (HasMarker() ? 1 : 0); }
    // The line a row shows, -1 for the marker row.
    std::int64_t LineOfRow(int nRow) const;
    // The row of a line; a line that has left maps to row 0.
    int RowOfLine(std::int64_t nLine) const;
    QStringView RowText(int nRow) const;

    int OffsetOfRow(int nRow, int nColumn) const;
    void RowOfOffset(int nOffset, int& nRow, int& nColumn) const;

    // Every style id of a span is below StyleCount(); id 0 is the default
    // style. The table is bounded: when it is full, the styles no held text
    // uses are forgotten and the held text's ids change (so ids are valid
    // until the next change of the store, as spans are).
    const CTextStyle& Style(std::uint16_t nId) const { return m_vecStyles[nId]; }
    int StyleCount() const { return static_cast<int>(m_vecStyles.size()); }
    // How often a full table was rebuilt: rarely, however many styles come.
    std::uint64_t StyleTableRebuilds() const { return m_nStyleRebuilds; }
    // The most styles held at once.
    static constexpr int kMaxStyles = 0xFFFF;

    // Receives the plain text of lines as they leave; empty to drop it.
    void SetEvictedSink(std::function<void(const QString&)> sink) { m_evicted = std::move(sink); }

    // Changes by user edits, so caches of line contents know to forget.
    std::uint64_t EditRevision() const { return m_nEditRevision; }

private:
    // IEscapeSink
    void OnText(const char16_t* p, qsizetype n) override;
    void OnLineFeed() override;
    void OnLine(const char16_t* p, qsizetype n) override;
    void OnCarriageReturn() override;
    void OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal) override;

    struct CRunStart
    {
        CRunStart(std::int64_t nAt, std::uint16_t nId)
            : nOffset(nAt)
            , nStyle(nId)
        {
        }
        std::int64_t nOffset;
        std::uint16_t nStyle;
    };

    std::int64_t End() const { return m_nOrigin + m_strBuffer.size(); }
    std::int64_t LineEnd(size_t nIndex) const;
    int MarkerLength() const;
    std::uint16_t StyleId(const CTextStyle& style);
    void RebuildStyleTable();
    std::uint16_t StyleAt(std::int64_t nOffset) const;
    size_t RunIndexAt(std::int64_t nOffset) const;
    // Gives [nFrom, nTo) the style nStyle.
    void SetStyleRange(std::int64_t nFrom, std::int64_t nTo, std::uint16_t nStyle);
    void EndPendingCarriageReturn();
    void KeepWriteInLastLine();
    void Trim();
    void Compact();
    std::int64_t GlobalOfOffset(int nOffset) const;

    QString m_strBuffer;            // held text (and some that left, until compacted)
    std::int64_t m_nOrigin = 0;     // output offset of m_strBuffer[0]
    std::int64_t m_nStart = 0;      // output offset of the first held character
    std::int64_t m_nWrite = 0;      // where the next output character goes
    CFrontQueue<std::int64_t> m_vecLineStarts;
    CFrontQueue<CRunStart> m_vecRuns;
    std::int64_t m_nFirstLine = 0;
    std::int64_t m_nDroppedLines = 0;
    std::int64_t m_nCutCharacters = 0;
    int m_nLimit = 0;

    // The styles that recent SGR sequences led to from the style before
    // them: programs repeat a handful of sequences all through a log.
    struct CSGRMEMO
    {
        static constexpr int kMaxParams = 14;
        std::uint16_t nFrom = 0xFFFF;
        std::uint16_t nTo = 0;
        int nParams = -1;
        char16_t szParams[kMaxParams] = {};
    };
    CSGRMEMO m_sgrMemo[16];
    bool m_bSgrMemoTurn = false;
    void ForgetSgrMemo();

    std::vector<CTextStyle> m_vecStyles;
    std::unordered_map<std::uint64_t, std::uint16_t> m_mapStyles; // style key -> id
    std::uint64_t m_nStyleRebuilds = 0;
    CTextStyle m_style;             // what SGR codes have set so far
    std::uint16_t m_nStyle = 0;     // its id
    CEscapeParser m_parser;
    bool m_bPendingCarriageReturn = false;
    // The last line is blank from its start, m_nBlankLineStart, up to
    // m_nBlankEnd, as an erase left it; -1 when nothing is known.
    std::int64_t m_nBlankLineStart = -1;
    std::int64_t m_nBlankEnd = -1;
    std::uint64_t m_nEditRevision = 0;
    std::function<void(const QString&)> m_evicted;
};
