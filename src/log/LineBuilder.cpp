/*
 * Replays one log line through the escape parser and keeps the text a terminal would show, with a
 * style index for each character. Feed drives the parser, which calls back into Write and the
 * control handlers; these share a cursor that stays between 0 and the text's length. Begin comes
 * before each line, and Spans turns the indices into stretches. Text-only mode skips the style
 * bookkeeping.
 */
#include "log/LineBuilder.h"

#include <algorithm>

// The text-only setting is left as it is; change it only before a line has text, since the styled
// paths count on one index per character.
void CLineBuilder::Begin(const CTextStyle& style)
{
    m_parser.Reset();
    m_style = style;
    m_strText.resize(0);
    m_vecCharStyle.clear();
    m_vecStyles.clear();
    m_nColumn = 0;
    m_bEnded = false;
    m_bBlankToCursor = false;
}

bool CLineBuilder::Feed(const char16_t* p, qsizetype n, qsizetype* pnUsed)
{
    // Up to the line feed only: the parser is fed the line and its end.
    const char16_t* pEnd = std::find(p, p + n, u'\n');
    // For "ab\ncd" this is 3, the line feed included, so the caller resumes at "cd"; without a
    // line feed it is n and the line stays open.
    const qsizetype nTake = pEnd - p + (pEnd < p + n ? 1 : 0);
    m_parser.Feed(p, nTake, *this);
    if (pnUsed)
        *pnUsed = nTake;
    return m_bEnded;
}

std::uint32_t CLineBuilder::CurrentStyleId()
{
    // Only the newest entry is compared, so text in red, plain and red again makes three entries.
    if (m_vecStyles.empty() || m_vecStyles.back() != m_style)
        m_vecStyles.push_back(m_style);
    return static_cast<std::uint32_t>(m_vecStyles.size() - 1);
}

void CLineBuilder::Write(const char16_t* p, qsizetype n)
{
    m_bBlankToCursor = false;
    if (m_bTextOnly) {
        // With "12345" on the line and the cursor at 0, "ab" leaves "ab345", while "abcdefg"
        // overwrites five and appends two.
        const qsizetype nOver = std::min<qsizetype>(n, m_strText.size() - m_nColumn);
        if (nOver > 0)
            std::copy(p, p + nOver, reinterpret_cast<char16_t*>(m_strText.data()) + m_nColumn);
        if (nOver < n)
            m_strText.append(reinterpret_cast<const QChar*>(p + std::max<qsizetype>(nOver, 0)), n - std::max<qsizetype>(nOver, 0));
        m_nColumn += static_cast<int>(n);
        return;
    }
    const std::uint32_t nStyle = CurrentStyleId();
    const qsizetype nLength = m_strText.size();
    if (m_nColumn == nLength) {
        m_strText.append(reinterpret_cast<const QChar*>(p), n);
        m_vecCharStyle.insert(m_vecCharStyle.end(), static_cast<size_t>(n), nStyle);
    } else {
        // Over what a "\r" went back to.
        const qsizetype nOver = std::min<qsizetype>(n, nLength - m_nColumn);
        std::copy(p, p + nOver, reinterpret_cast<char16_t*>(m_strText.data()) + m_nColumn);
        std::fill(m_vecCharStyle.begin() + m_nColumn, m_vecCharStyle.begin() + m_nColumn + nOver, nStyle);
        if (nOver < n) {
            m_strText.append(reinterpret_cast<const QChar*>(p + nOver), n - nOver);
            m_vecCharStyle.insert(m_vecCharStyle.end(), static_cast<size_t>(n - nOver), nStyle);
        }
    }
    m_nColumn += static_cast<int>(n);
}

void CLineBuilder::OnText(const char16_t* p, qsizetype n)
{
    Write(p, n);
}

void CLineBuilder::OnLine(const char16_t* p, qsizetype n)
{
    if (n > 0)
        Write(p, n);
    OnLineFeed();
}

void CLineBuilder::OnLineFeed()
{
    m_bEnded = true;
}

void CLineBuilder::OnCarriageReturn()
{
    m_nColumn = 0;
    m_bBlankToCursor = false;
}

void CLineBuilder::OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal)
{
    if (bPrivate)
        return;
    if (chFinal == u'm') {
        ApplySgr(m_style, pParams, nParams);
        return;
    }
    if (chFinal != u'K')
        return;
    // Erase in line: 0 (or none) from the cursor to the end, 1 from the
    // line's start to the cursor, 2 the whole line; erased columns before
    // the cursor become blanks.
    int nMode = 0;
    // Capped so that a long run of digits cannot overflow; "1;5" reads as 1.
    for (int i = 0; i < nParams && pParams[i] >= u'0' && pParams[i] <= u'9'; ++i)
        nMode = std::min(nMode * 10 + (pParams[i] - u'0'), 1000);
    const int nLength = static_cast<int>(m_strText.size());
    if ((nMode == 0 || nMode == 2) && m_nColumn < nLength) {
        m_strText.truncate(m_nColumn);
        if (!m_bTextOnly)
            m_vecCharStyle.resize(static_cast<size_t>(m_nColumn));
    }
    if (nMode == 1 || nMode == 2) {
        // Blanks once, in the plain style whatever the colour in force:
        // erasing again what is already blank does nothing, so a run of
        // erases costs as much as one.
        if (m_bBlankToCursor)
            return;
        // With "hello" and the cursor at 2, mode 1 blanks three columns, the cursor's own
        // included; mode 2 has already cut the text to "he" and blanks two.
        const int nTo = std::min(nMode == 1 ? m_nColumn + 1 : m_nColumn, static_cast<int>(m_strText.size()));
        char16_t* pText = reinterpret_cast<char16_t*>(m_strText.data());
        std::fill(pText, pText + nTo, u' ');
        if (!m_bTextOnly) {
            const CTextStyle style = m_style;
            // CurrentStyleId registers whatever m_style holds, so the plain style is lent to it
            // and the colour put back for later text.
            m_style = CTextStyle();
            const std::uint32_t nPlain = CurrentStyleId();
            m_style = style;
            std::fill(m_vecCharStyle.begin(), m_vecCharStyle.begin() + nTo, nPlain);
        }
        m_bBlankToCursor = true;
    }
}

void CLineBuilder::Spans(std::vector<CLOGSPAN>& vecSpans) const
{
    vecSpans.clear();
    if (m_bTextOnly)
        return;
    const int nLength = static_cast<int>(m_strText.size());
    int nFrom = 0;
    for (int i = 1; i <= nLength; ++i) {
        // The end test comes first, as there is no index at nLength. Indices 0, 0, 1 give [0, 2)
        // and [2, 3); an empty line gives none.
        if (i == nLength || m_vecCharStyle[static_cast<size_t>(i)] != m_vecCharStyle[static_cast<size_t>(nFrom)]) {
            vecSpans.push_back({ nFrom, i, m_vecStyles[m_vecCharStyle[static_cast<size_t>(nFrom)]] });
            nFrom = i;
        }
    }
}
