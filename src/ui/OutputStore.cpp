#include "ui/OutputStore.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Below this much text that has left, the buffer is not worth moving.
constexpr std::int64_t kCompactSlack = 65536;

int DecimalDigits(std::int64_t n)
{
    int nDigits = 1;
    while (n >= 10) {
        n /= 10;
        ++nDigits;
    }
    return nDigits;
}

// A style as one number: colours take 26 bits each, the flags 8.
std::uint64_t StyleKey(const CTextStyle& style)
{
    return static_cast<std::uint64_t>(style.m_nForeground & 0x03FFFFFFu)
        | static_cast<std::uint64_t>(style.m_nBackground & 0x03FFFFFFu) << 26
        | static_cast<std::uint64_t>(style.m_nFlags) << 52;
}

CTextStyle WithoutColours(CTextStyle style)
{
    style.m_nForeground = style.m_nBackground = CTextStyle::kDefault;
    return style;
}

} // namespace

COutputStore::COutputStore()
    : m_nLimit(INT_MAX)
{
    Clear();
}

void COutputStore::SetLimit(int nMax)
{
    m_nLimit = nMax > 0 ? nMax : INT_MAX;
    Trim();
}

void COutputStore::Clear()
{
    m_strBuffer.clear();
    m_nOrigin = m_nStart = m_nWrite = 0;
    m_vecLineStarts.assign(1, 0);
    m_vecStyles.assign(1, CTextStyle());
    m_mapStyles.clear();
    m_mapStyles.emplace(StyleKey(CTextStyle()), 0);
    ForgetSgrMemo();
    m_style = CTextStyle();
    m_nStyle = 0;
    m_vecRuns.assign(1, CRunStart { 0, 0 });
    m_nFirstLine = m_nDroppedLines = m_nCutCharacters = 0;
    m_parser.Reset();
    m_bPendingCarriageReturn = false;
    m_nBlankLineStart = -1;
    ++m_nEditRevision;
}

// ---------------------------------------------------------------------------
// Output

void COutputStore::Append(QStringView text, bool bTool)
{
    if (text.isEmpty())
        return;
    if (bTool) {
        EndPendingCarriageReturn();
        // The output's style is kept by value: the tool's style may be the
        // one that fills the table, and its rebuild renumbers the styles.
        const CTextStyle saved = m_style;
        CTextStyle tool;
        tool.m_nFlags = CTextStyle::kTool;
        m_style = tool;
        m_nStyle = StyleId(tool);
        // Literal text: only line breaks mean something.
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype j = FindControl(p, i, n);
            if (j > i)
                OnText(p + i, j - i);
            if (j >= n)
                break;
            if (p[j] == u'\n')
                OnLineFeed();
            else if (p[j] == u'\t')
                OnText(p + j, 1);
            i = j + 1;
        }
        m_style = saved;
        m_nStyle = StyleId(saved);
    } else {
        const char16_t* p = text.utf16();
        qsizetype n = text.size();
        if (m_bPendingCarriageReturn) {
            m_bPendingCarriageReturn = false;
            if (p[0] != u'\n')
                OnCarriageReturn();
        }
        // A "\r" at the very end may be the first half of "\r\n": what it
        // means is known with the next append.
        if (p[n - 1] == u'\r') {
            m_bPendingCarriageReturn = true;
            --n;
        }
        m_parser.Feed(p, n, *this);
    }
    Trim();
}

void COutputStore::EndPendingCarriageReturn()
{
    if (m_bPendingCarriageReturn) {
        m_bPendingCarriageReturn = false;
        OnCarriageReturn();
    }
}

void COutputStore::OnText(const char16_t* p, qsizetype n)
{
    const std::int64_t nEnd = End();
    if (m_nWrite == nEnd) {
        CRunStart& last = m_vecRuns.back();
        if (last.nStyle != m_nStyle) {
            if (last.nOffset == nEnd && (m_vecRuns.size() == 1 || m_vecRuns[m_vecRuns.size() - 2].nStyle != m_nStyle))
                last.nStyle = m_nStyle;
            else if (last.nOffset == nEnd)
                m_vecRuns.pop_back();
            else
                m_vecRuns.emplace_back(nEnd, m_nStyle);
        }
        m_strBuffer.append(reinterpret_cast<const QChar*>(p), n);
        m_nWrite += n;
        return;
    }
    // After a carriage return: overwrite what the line holds, then go on
    // past its end.
    const qsizetype nOver = std::min<qsizetype>(n, static_cast<qsizetype>(nEnd - m_nWrite));
    m_nBlankEnd = std::min(m_nBlankEnd, m_nWrite);
    std::copy(p, p + nOver, reinterpret_cast<char16_t*>(m_strBuffer.data()) + (m_nWrite - m_nOrigin));
    SetStyleRange(m_nWrite, m_nWrite + nOver, m_nStyle);
    m_nWrite += nOver;
    if (nOver < n)
        OnText(p + nOver, n - nOver);
}

void COutputStore::OnLineFeed()
{
    // A line feed ends the line at its end, wherever a carriage return left
    // the writing position.
    m_nWrite = End();
    const char16_t ch = u'\n';
    OnText(&ch, 1);
    m_vecLineStarts.push_back(End());
}

void COutputStore::OnLine(const char16_t* p, qsizetype n)
{
    if (m_nWrite != End()) {
        // Overwriting after a carriage return: the general way.
        IEscapeSink::OnLine(p, n);
        return;
    }
    // The text and its line break in one append: the break takes the
    // text's style, as it would on its own.
    OnText(p, n + 1);
    m_vecLineStarts.push_back(End());
}

void COutputStore::OnCarriageReturn()
{
    m_nWrite = m_vecLineStarts.back();
}

void COutputStore::OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal)
{
    if (bPrivate)
        return;
    // Erase to the end of the line where the line ends: nothing to erase.
    // Coloured compiler output sends one after every style code.
    if (chFinal == u'K' && m_nWrite == End() && (nParams == 0 || (nParams == 1 && pParams[0] == u'0')))
        return;
    if (chFinal == u'm') {
        CSGRMEMO* pMemo = nullptr;
        if (nParams <= CSGRMEMO::kMaxParams) {
            unsigned nHash = m_nStyle * 31u + static_cast<unsigned>(nParams);
            for (int i = 0; i < nParams; ++i)
                nHash = nHash * 7u + pParams[i];
            // Two places per sequence: a log's few sequences that meet in
            // one place no longer keep pushing each other out, as they did
            // with one. A new one takes the two places in turn.
            const size_t nSlot = ((nHash * 2654435761u) >> 16) % std::size(m_sgrMemo) & ~size_t(1);
            for (size_t nWay = 0; nWay < 2; ++nWay) {
                const CSGRMEMO& memo = m_sgrMemo[nSlot + nWay];
                if (memo.nFrom != m_nStyle || memo.nParams != nParams)
                    continue;
                int i = 0;
                while (i < nParams && memo.szParams[i] == pParams[i])
                    ++i;
                if (i == nParams) {
                    m_nStyle = memo.nTo;
                    m_style = m_vecStyles[m_nStyle];
                    return;
                }
            }
            m_bSgrMemoTurn = !m_bSgrMemoTurn;
            pMemo = &m_sgrMemo[nSlot + (m_bSgrMemoTurn ? 1 : 0)];
        }
        const std::uint16_t nFrom = m_nStyle;
        const std::uint64_t nRebuilds = m_nStyleRebuilds;
        ApplySgr(m_style, pParams, nParams);
        m_nStyle = StyleId(m_style);
        // A rebuild renumbered nFrom and forgot the memo.
        if (pMemo && nRebuilds == m_nStyleRebuilds) {
            pMemo->nFrom = nFrom;
            pMemo->nTo = m_nStyle;
            pMemo->nParams = nParams;
            std::copy(pParams, pParams + nParams, pMemo->szParams);
        }
        return;
    }
    if (chFinal != u'K')
        return;
    // Erase in line: 0 (or none) from the writing position to the end, 1
    // from the start of the line to it, 2 the whole line; erased columns
    // before the writing position become blanks.
    int nMode = 0;
    // Only 0, 1 and 2 mean anything; a longer number is none of them.
    for (int i = 0; i < nParams && pParams[i] >= u'0' && pParams[i] <= u'9'; ++i)
        nMode = std::min(nMode * 10 + (pParams[i] - u'0'), 1000);
    const std::int64_t nLineStart = m_vecLineStarts.back();
    const std::int64_t nEnd = End();
    if (nMode == 0 || nMode == 2) {
        if (m_nWrite < nEnd) {
            m_nBlankEnd = std::min(m_nBlankEnd, m_nWrite);
            m_strBuffer.truncate(static_cast<qsizetype>(m_nWrite - m_nOrigin));
            while (m_vecRuns.size() > 1 && m_vecRuns.back().nOffset >= m_nWrite)
                m_vecRuns.pop_back();
        }
    }
    if (nMode == 1 || nMode == 2) {
        const std::int64_t nTo = nMode == 1 ? std::min(m_nWrite + 1, End()) : m_nWrite;
        // What an earlier erase of this line blanked and no text has touched
        // since is blank already: a program that erases a long line again
        // and again costs only what is new (its style is one run, set in
        // one step).
        std::int64_t nFrom = nLineStart;
        if (m_nBlankLineStart == nLineStart)
            nFrom = std::max(nFrom, std::min(m_nBlankEnd, nTo));
        char16_t* pText = reinterpret_cast<char16_t*>(m_strBuffer.data());
        std::fill(pText + (nFrom - m_nOrigin), pText + (nTo - m_nOrigin), u' ');
        SetStyleRange(nLineStart, nTo, m_nStyle);
        if (m_nBlankLineStart != nLineStart || nTo > m_nBlankEnd)
            m_nBlankEnd = nTo;
        m_nBlankLineStart = nLineStart;
    }
}

// ---------------------------------------------------------------------------
// Styles

void COutputStore::ForgetSgrMemo()
{
    for (CSGRMEMO& memo : m_sgrMemo)
        memo = CSGRMEMO();
}

std::uint16_t COutputStore::StyleId(const CTextStyle& style)
{
    const std::uint64_t nKey = StyleKey(style);
    auto it = m_mapStyles.find(nKey);
    if (it != m_mapStyles.end())
        return it->second;
    if (m_vecStyles.size() >= static_cast<size_t>(kMaxStyles))
        RebuildStyleTable();
    const std::uint16_t nId = static_cast<std::uint16_t>(m_vecStyles.size());
    m_vecStyles.push_back(style);
    m_mapStyles.emplace(nKey, nId);
    return nId;
}

void COutputStore::RebuildStyleTable()
{
    // A gradient of 24-bit colours fills the table: keep the styles the held
    // text uses. Should they fill more than half of it, the oldest held text
    // loses its colours (never its text or attributes) until they fill half,
    // so that the next rebuild is at least half a table of new styles away:
    // each new style then costs a bounded share of a rebuild.
    ++m_nStyleRebuilds;
    constexpr size_t kKeep = kMaxStyles / 2 - 256;
    std::vector<std::uint32_t> vecUses(m_vecStyles.size(), 0);
    size_t nInUse = 1;
    vecUses[0] = 1; // the default style keeps id 0
    for (const CRunStart& run : m_vecRuns) {
        if (vecUses[run.nStyle]++ == 0)
            ++nInUse;
    }
    size_t nPlain = 0; // runs from the front that lose their colours
    for (; nInUse > kKeep && nPlain < m_vecRuns.size(); ++nPlain) {
        const std::uint16_t nOld = m_vecRuns[nPlain].nStyle;
        if (--vecUses[nOld] == 0)
            --nInUse;
    }
    std::vector<CTextStyle> vecKept;
    std::unordered_map<std::uint64_t, std::uint16_t> mapKept;
    vecKept.reserve(kMaxStyles);
    mapKept.reserve(kMaxStyles);
    auto keep = [&](const CTextStyle& style) {
        const auto inserted = mapKept.emplace(StyleKey(style), static_cast<std::uint16_t>(vecKept.size()));
        if (inserted.second)
            vecKept.push_back(style);
        return inserted.first->second;
    };
    keep(CTextStyle());
    std::vector<int> vecMap(m_vecStyles.size(), -1);
    for (size_t i = 0; i < m_vecRuns.size(); ++i) {
        CRunStart& run = m_vecRuns[i];
        if (i < nPlain) {
            run.nStyle = keep(WithoutColours(m_vecStyles[run.nStyle]));
            continue;
        }
        if (vecMap[run.nStyle] < 0)
            vecMap[run.nStyle] = keep(m_vecStyles[run.nStyle]);
        run.nStyle = static_cast<std::uint16_t>(vecMap[run.nStyle]);
    }
    m_nStyle = keep(m_vecStyles[m_nStyle]);
    m_vecStyles.swap(vecKept);
    m_mapStyles.swap(mapKept);
    // The memo holds ids of the table that is gone.
    ForgetSgrMemo();
}

size_t COutputStore::RunIndexAt(std::int64_t nOffset) const
{
    auto it = std::upper_bound(m_vecRuns.begin(), m_vecRuns.end(), nOffset,
                               [](std::int64_t n, const CRunStart& run) { return n < run.nOffset; });
    return it == m_vecRuns.begin() ? 0 : static_cast<size_t>(it - m_vecRuns.begin()) - 1;
}

std::uint16_t COutputStore::StyleAt(std::int64_t nOffset) const
{
    return m_vecRuns[RunIndexAt(nOffset)].nStyle;
}

void COutputStore::SetStyleRange(std::int64_t nFrom, std::int64_t nTo, std::uint16_t nStyle)
{
    if (nFrom >= nTo)
        return;
    const std::uint16_t nAfter = StyleAt(nTo);
    const size_t nFirst = RunIndexAt(nFrom);
    // Runs that start inside [nFrom, nTo] go; a run for the range and one
    // for what follows it take their place.
    size_t nErase = m_vecRuns[nFirst].nOffset < nFrom ? nFirst + 1 : nFirst;
    size_t nEraseEnd = nErase;
    while (nEraseEnd < m_vecRuns.size() && m_vecRuns[nEraseEnd].nOffset <= nTo)
        ++nEraseEnd;
    m_vecRuns.erase(m_vecRuns.begin() + static_cast<std::ptrdiff_t>(nErase),
                    m_vecRuns.begin() + static_cast<std::ptrdiff_t>(nEraseEnd));
    std::vector<CRunStart> vecNew;
    const bool bBefore = nErase > 0;
    if (!bBefore || m_vecRuns[nErase - 1].nStyle != nStyle)
        vecNew.push_back(CRunStart { nFrom, nStyle });
    if (nTo < End() && nAfter != nStyle)
        vecNew.push_back(CRunStart { nTo, nAfter });
    m_vecRuns.insert(m_vecRuns.begin() + static_cast<std::ptrdiff_t>(nErase), vecNew.begin(), vecNew.end());
    if (m_vecRuns.empty())
        m_vecRuns.push_back(CRunStart { nFrom, nStyle });
    // A run right after the range with the range's style is one run with it.
    const size_t nNext = nErase + vecNew.size();
    if (nNext < m_vecRuns.size() && nNext > 0 && m_vecRuns[nNext].nStyle == m_vecRuns[nNext - 1].nStyle)
        m_vecRuns.erase(m_vecRuns.begin() + static_cast<std::ptrdiff_t>(nNext));
}

// ---------------------------------------------------------------------------
// The limit

int COutputStore::MarkerLength() const
{
    // As MarkerText() and its line break would measure, without making it:
    // the length is asked for at every append.
    if (!HasMarker())
        return 0;
    int n = static_cast<int>(std::size(u" left the pane; Ctrl+S saves the whole output]")) - 1 + 1;
    if (m_nDroppedLines > 0) {
        n += static_cast<int>(std::size(u"[ earlier line")) - 1 + DecimalDigits(m_nDroppedLines) + (m_nDroppedLines == 1 ? 0 : 1);
        if (m_nCutCharacters > 0)
            n += static_cast<int>(std::size(u" and  characters")) - 1 + DecimalDigits(m_nCutCharacters);
    } else {
        n += static_cast<int>(std::size(u"[ earlier characters")) - 1 + DecimalDigits(m_nCutCharacters);
    }
    return n;
}

QString COutputStore::MarkerText() const
{
    if (!HasMarker())
        return QString();
    // Only what has left is named.
    QString strText;
    if (m_nDroppedLines == 0)
        strText = QStringLiteral("[%1 earlier characters").arg(m_nCutCharacters);
    else if (m_nDroppedLines == 1)
        strText = QStringLiteral("[1 earlier line");
    else
        strText = QStringLiteral("[%1 earlier lines").arg(m_nDroppedLines);
    if (m_nDroppedLines > 0 && m_nCutCharacters > 0)
        strText += QStringLiteral(" and %1 characters").arg(m_nCutCharacters);
    strText += QStringLiteral(" left the pane; Ctrl+S saves the whole output]");
    return strText;
}

void COutputStore::Trim()
{
    if (Length() <= m_nLimit)
        return;
    const std::int64_t nOldStart = m_nStart;
    // The marker's own length grows with its counts; what is measured here
    // is at least its length, with a few digits of slack, so the loop below
    // need not measure it for every line.
    const int nMarkerBase = QStringLiteral("[ earlier lines and  characters left the pane; Ctrl+S saves the whole output]").size() + 1;
    const int nCutSlack = 20; // the digits of any count of cut characters
    bool bCutFirst = false;
    while (m_vecLineStarts.size() > 1) {
        const int nMarker = nMarkerBase + DecimalDigits(m_nDroppedLines + 1) + (m_nCutCharacters > 0 ? DecimalDigits(m_nCutCharacters) : 0);
        if (End() - m_nStart + nMarker <= m_nLimit)
            break;
        // Where the first line is so long that without it the pane would be
        // less than half full, it keeps its end instead of leaving whole: a
        // line longer than the limit stays visible once it has ended.
        if (End() - m_vecLineStarts[1] + nMarkerBase + DecimalDigits(m_nDroppedLines) + nCutSlack + 1 < m_nLimit / 2) {
            bCutFirst = true;
            break;
        }
        m_vecLineStarts.pop_front();
        m_nStart = m_vecLineStarts.front();
        ++m_nFirstLine;
        ++m_nDroppedLines;
    }
    // The first line held keeps its end.
    const int nMarker = nMarkerBase + DecimalDigits(m_nDroppedLines) + nCutSlack;
    const std::int64_t nHeld = End() - m_nStart;
    if (nHeld + nMarker > m_nLimit && (m_vecLineStarts.size() == 1 || bCutFirst)) {
        std::int64_t nNewStart = End() - std::max<std::int64_t>(0, m_nLimit - nMarker);
        if (nNewStart > m_nStart) {
            if (nNewStart < End() && m_strBuffer.at(static_cast<qsizetype>(nNewStart - m_nOrigin)).isLowSurrogate())
                ++nNewStart;
            m_nCutCharacters += nNewStart - m_nStart;
            m_nStart = nNewStart;
            m_vecLineStarts.front() = nNewStart;
            if (m_nWrite < nNewStart)
                m_nWrite = nNewStart;
        }
    }
    if (m_evicted && m_nStart > nOldStart)
        m_evicted(m_strBuffer.mid(static_cast<qsizetype>(nOldStart - m_nOrigin), static_cast<qsizetype>(m_nStart - nOldStart)));
    Compact();
}

void COutputStore::Compact()
{
    // Style runs wholly before the held text go; the one the text starts in
    // stays.
    while (m_vecRuns.size() > 1 && m_vecRuns[1].nOffset <= m_nStart)
        m_vecRuns.pop_front();
    const std::int64_t nGone = m_nStart - m_nOrigin;
    // Moving the held text only once as much has left keeps the copying to
    // one character per character that leaves, and the buffer within twice
    // the limit.
    if (nGone < kCompactSlack || nGone < End() - m_nStart)
        return;
    m_strBuffer.remove(0, static_cast<qsizetype>(nGone));
    m_nOrigin = m_nStart;
}

// ---------------------------------------------------------------------------
// Reading

std::int64_t COutputStore::LineEnd(size_t nIndex) const
{
    return nIndex + 1 < m_vecLineStarts.size() ? m_vecLineStarts[nIndex + 1] - 1 : End();
}

QStringView COutputStore::Line(std::int64_t nLine) const
{
    if (nLine < m_nFirstLine || nLine >= EndLine())
        return QStringView();
    const size_t nIndex = static_cast<size_t>(nLine - m_nFirstLine);
    const std::int64_t nFrom = m_vecLineStarts[nIndex];
    return QStringView(m_strBuffer).mid(static_cast<qsizetype>(nFrom - m_nOrigin), static_cast<qsizetype>(LineEnd(nIndex) - nFrom));
}

void COutputStore::LineSpans(std::int64_t nLine, std::vector<CSpan>& vecSpans) const
{
    vecSpans.clear();
    if (nLine < m_nFirstLine || nLine >= EndLine())
        return;
    const size_t nIndex = static_cast<size_t>(nLine - m_nFirstLine);
    const std::int64_t nFrom = m_vecLineStarts[nIndex];
    const std::int64_t nTo = LineEnd(nIndex);
    for (size_t r = RunIndexAt(nFrom); r < m_vecRuns.size() && (m_vecRuns[r].nOffset < nTo || r == RunIndexAt(nFrom)); ++r) {
        const std::int64_t nRunFrom = std::max(nFrom, m_vecRuns[r].nOffset);
        const std::int64_t nRunTo = r + 1 < m_vecRuns.size() ? std::min(nTo, m_vecRuns[r + 1].nOffset) : nTo;
        if (nRunTo > nRunFrom || nFrom == nTo)
            vecSpans.push_back(CSpan { static_cast<int>(nRunFrom - nFrom), static_cast<int>(nRunTo - nFrom), m_vecRuns[r].nStyle });
        if (nFrom == nTo)
            break;
    }
}

std::int64_t COutputStore::LineOfRow(int nRow) const
{
    return HasMarker() ? (nRow == 0 ? -1 : m_nFirstLine + nRow - 1) : m_nFirstLine + nRow;
}

int COutputStore::RowOfLine(std::int64_t nLine) const
{
    if (nLine < m_nFirstLine)
        return 0;
    return static_cast<int>(std::min(nLine, EndLine() - 1) - m_nFirstLine) + (HasMarker() ? 1 : 0);
}

QStringView COutputStore::RowText(int nRow) const
{
    const std::int64_t nLine = LineOfRow(nRow);
    if (nLine < 0) {
        // The marker is made anew; keep it alive for the view's caller.
        static thread_local QString strMarker;
        strMarker = MarkerText();
        return strMarker;
    }
    return Line(nLine);
}

int COutputStore::OffsetOfRow(int nRow, int nColumn) const
{
    const std::int64_t nLine = LineOfRow(nRow);
    if (nLine < 0)
        return std::min(nColumn, MarkerLength() - 1);
    const size_t nIndex = static_cast<size_t>(nLine - m_nFirstLine);
    const std::int64_t nFrom = m_vecLineStarts[nIndex];
    const std::int64_t nAt = std::min(nFrom + nColumn, LineEnd(nIndex));
    return MarkerLength() + static_cast<int>(nAt - m_nStart);
}

void COutputStore::RowOfOffset(int nOffset, int& nRow, int& nColumn) const
{
    const int nMarker = MarkerLength();
    if (nOffset < nMarker) {
        nRow = 0;
        nColumn = std::max(0, nOffset);
        return;
    }
    const std::int64_t nAt = std::min(m_nStart + (nOffset - nMarker), End());
    auto it = std::upper_bound(m_vecLineStarts.begin(), m_vecLineStarts.end(), nAt);
    const size_t nIndex = static_cast<size_t>(it - m_vecLineStarts.begin()) - 1;
    nRow = static_cast<int>(nIndex) + (HasMarker() ? 1 : 0);
    nColumn = static_cast<int>(nAt - m_vecLineStarts[nIndex]);
}

std::int64_t COutputStore::GlobalOfOffset(int nOffset) const
{
    return m_nStart + (nOffset - MarkerLength());
}

QString COutputStore::TextRange(int nFrom, int nTo) const
{
    const int nLength = Length();
    nFrom = std::clamp(nFrom, 0, nLength);
    nTo = std::clamp(nTo, nFrom, nLength);
    const int nMarker = MarkerLength();
    QString strText;
    if (nFrom < nMarker) {
        QString strMarker = MarkerText() + QLatin1Char('\n');
        strText = strMarker.mid(nFrom, std::min(nTo, nMarker) - nFrom);
        nFrom = nMarker;
    }
    if (nTo > nFrom)
        strText += QStringView(m_strBuffer).mid(static_cast<qsizetype>(GlobalOfOffset(nFrom) - m_nOrigin), nTo - nFrom);
    return strText;
}

QString COutputStore::HeldText() const
{
    return QStringView(m_strBuffer).mid(static_cast<qsizetype>(m_nStart - m_nOrigin)).toString();
}

// ---------------------------------------------------------------------------
// User edits

void COutputStore::KeepWriteInLastLine()
{
    // Output after a carriage return overwrites the last line only: a line
    // break the user typed after the writing position ends the overwrite,
    // as a terminal's line feed would.
    if (m_nWrite < m_vecLineStarts.back())
        m_nWrite = End();
}

bool COutputStore::Insert(int nOffset, QStringView text)
{
    if (nOffset < MarkerLength() || nOffset > Length())
        return false;
    if (text.isEmpty())
        return true;
    const std::int64_t nAt = GlobalOfOffset(nOffset);
    const qsizetype n = text.size();
    m_strBuffer.insert(static_cast<qsizetype>(nAt - m_nOrigin), text.data(), n);
    auto it = std::upper_bound(m_vecLineStarts.begin(), m_vecLineStarts.end(), nAt);
    for (auto j = it; j != m_vecLineStarts.end(); ++j)
        *j += n;
    std::vector<std::int64_t> vecNew;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\n')
            vecNew.push_back(nAt + i + 1);
    }
    m_vecLineStarts.insert(it, vecNew.begin(), vecNew.end());
    for (CRunStart& run : m_vecRuns) {
        if (run.nOffset > nAt)
            run.nOffset += n;
    }
    if (m_nWrite >= nAt)
        m_nWrite += n;
    m_nBlankLineStart = -1;
    KeepWriteInLastLine();
    ++m_nEditRevision;
    Trim();
    return true;
}

bool COutputStore::Remove(int nFrom, int nTo)
{
    if (nFrom < MarkerLength() || nTo > Length() || nFrom > nTo)
        return false;
    if (nFrom == nTo)
        return true;
    const std::int64_t gFrom = GlobalOfOffset(nFrom);
    const std::int64_t gTo = GlobalOfOffset(nTo);
    const std::int64_t d = gTo - gFrom;
    const std::uint16_t nAfter = StyleAt(gTo);
    m_strBuffer.remove(static_cast<qsizetype>(gFrom - m_nOrigin), static_cast<qsizetype>(d));
    auto itFirst = std::upper_bound(m_vecLineStarts.begin(), m_vecLineStarts.end(), gFrom);
    auto itLast = std::upper_bound(itFirst, m_vecLineStarts.end(), gTo);
    itFirst = m_vecLineStarts.erase(itFirst, itLast);
    for (auto j = itFirst; j != m_vecLineStarts.end(); ++j)
        *j -= d;
    // Runs inside the removed text go; the text that moves up keeps its style.
    CFrontQueue<CRunStart> vecRuns;
    for (const CRunStart& run : m_vecRuns) {
        if (run.nOffset < gFrom)
            vecRuns.push_back(run);
        else if (run.nOffset > gTo)
            vecRuns.push_back(CRunStart { run.nOffset - d, run.nStyle });
    }
    auto it = std::upper_bound(vecRuns.begin(), vecRuns.end(), gFrom,
                               [](std::int64_t n, const CRunStart& run) { return n < run.nOffset; });
    if (it == vecRuns.begin() || (it - 1)->nStyle != nAfter) {
        it = vecRuns.insert(it, CRunStart { gFrom, nAfter });
        ++it;
    }
    if (it != vecRuns.end() && it->nStyle == nAfter)
        vecRuns.erase(it);
    m_vecRuns.swap(vecRuns);
    if (m_nWrite > gTo)
        m_nWrite -= d;
    else if (m_nWrite > gFrom)
        m_nWrite = gFrom;
    m_nBlankLineStart = -1;
    KeepWriteInLastLine();
    ++m_nEditRevision;
    return true;
}
