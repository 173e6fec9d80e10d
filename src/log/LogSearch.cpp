/*
 * Runs one search at a time on a worker thread and lets its results be read while they grow. Start
 * joins the previous worker, empties the results and launches Run, which puts the text of the
 * log's lines through FindInText and gathers the matches in a batch of its own. Each batch goes
 * under m_mtx into m_vecMatches and m_nCount, which the query methods read under the same lock;
 * the stop, running and progress values are atomics. The kept matches must stay sorted by line and
 * column, because the lookups are binary searches.
 */
#include "log/LogSearch.h"

#include "log/LogReader.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <pthread.h>

namespace {

// TRUE when p[0..n) holds strLower (lower-case ASCII) in any case: each
// place where its first letter stands, in either case, is tried.
bool ContainsAsciiNoCase(const char* p, size_t n, const std::string& strLower)
{
    const size_t m = strLower.size();
    // Also keeps n - m below from wrapping around, both being unsigned.
    if (m > n)
        return false;
    // Needs a non-empty strLower; Run sets the filter only for a needle that has bytes.
    const char chLow = strLower[0];
    const char chUp = static_cast<char>(std::toupper(static_cast<unsigned char>(chLow)));
    const char* const pLast = p + (n - m);
    for (const char* q = p; q <= pLast;) {
        const char* a = static_cast<const char*>(std::memchr(q, chLow, static_cast<size_t>(pLast - q) + 1));
        // Looks only before a, so the earlier of the two cases wins: for "e" in "xEe", a is at 2
        // and b is found at 1.
        const char* b = chUp == chLow ? nullptr : static_cast<const char*>(std::memchr(q, chUp, static_cast<size_t>(a ? a - q : pLast - q + 1)));
        const char* at = b ? b : a;
        if (!at)
            return false;
        size_t k = 1;
        while (k < m && std::tolower(static_cast<unsigned char>(at[k])) == static_cast<unsigned char>(strLower[k]))
            ++k;
        if (k == m)
            return true;
        // Moves on by one byte, not by k, since a match may start inside the failed one: "aab" in
        // "aaab" fails at 0 and is found at 1.
        q = at + 1;
    }
    return false;
}

} // namespace

CLogSearch::CLogSearch(const CLogFile& file, const CLogIndex& index)
    : m_file(file)
    , m_index(index)
{
}

CLogSearch::~CLogSearch()
{
    // The worker uses this object's members, so it has to be joined before they are destroyed.
    Stop();
}

void CLogSearch::Stop()
{
    // Run's line callback returns false once this is set, which lets the join end. Matches found
    // until then stay readable.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_bRunning = false;
}

void CLogSearch::Start(const QString& strNeedle, bool bCaseSensitive, bool bRegex, QString* pstrError)
{
    // Comes before the clearing, or the old worker could still add its matches to the new list.
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_vecMatches.clear();
        m_nCount = 0;
    }
    m_nLinesRead = 0;
    if (pstrError)
        pstrError->clear();
    if (strNeedle.isEmpty())
        return;
    if (bRegex) {
        // Built here only to report a bad pattern at once; Run builds its own with the case
        // option.
        const QRegularExpression re(strNeedle);
        if (!re.isValid()) {
            if (pstrError)
                *pstrError = re.errorString();
            return;
        }
    }
    // Stop has left this true. Both flags are set before the thread exists, so a quick Run cannot
    // have its final m_bRunning = false overwritten.
    m_bStop = false;
    m_bRunning = true;
    m_thread = std::thread([this, strNeedle, bCaseSensitive, bRegex] { Run(strNeedle, bCaseSensitive, bRegex); });
}

void CLogSearch::FindInText(const QString& strText, const QString& strNeedle, bool bCaseSensitive, const void* pRegex,
                            std::vector<std::pair<int, int>>& vecOut)
{
    vecOut.clear();
    if (pRegex) {
        const auto& re = *static_cast<const QRegularExpression*>(pRegex);
        for (auto it = re.globalMatch(strText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Empty matches have nothing to show: "a*" on "baa" gives only (1, 2).
            if (m.capturedLength() > 0)
                vecOut.emplace_back(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()));
        }
        return;
    }
    const Qt::CaseSensitivity cs = bCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Matches do not overlap: "aa" in "aaaa" gives (0, 2) and (2, 2). The needle must not be
    // empty, or i would stand still.
    for (qsizetype i = strText.indexOf(strNeedle, 0, cs); i >= 0; i = strText.indexOf(strNeedle, i + strNeedle.size(), cs))
        vecOut.emplace_back(static_cast<int>(i), static_cast<int>(strNeedle.size()));
}

void CLogSearch::Run(QString strNeedle, bool bCaseSensitive, bool bRegex)
{
    pthread_setname_np(pthread_self(), "fk-log-find");
    QRegularExpression re;
    if (bRegex) {
        re = QRegularExpression(strNeedle, bCaseSensitive ? QRegularExpression::NoPatternOption
                                                          : QRegularExpression::CaseInsensitiveOption);
        re.optimize();
    }
    CLogReader reader(m_file, m_index);
    // A plain line holds a match only if its bytes hold the needle's: most
    // lines are passed over without being decoded.
    const QByteArray needle = strNeedle.toUtf8();
    bool bAscii = true;
    for (const char ch : needle)
        bAscii = bAscii && static_cast<unsigned char>(ch) < 0x80;
    // A U+FFFD the pane shows may stand for any bytes that are no UTF-8:
    // such a needle is looked for in the decoded lines only.
    const bool bReplacement = strNeedle.contains(QChar(QChar::ReplacementCharacter));
    // The caseless byte test folds ASCII letters only, so a needle such as "É" without case
    // sensitivity goes unfiltered and is compared in the decoded text.
    if (!bRegex && !bReplacement && (bCaseSensitive || bAscii) && !needle.isEmpty()) {
        const std::string strLower = needle.toLower().toStdString();
        reader.SetFilter([needle, strLower, bCaseSensitive](const char* p, size_t n) {
            if (bCaseSensitive)
                return QByteArrayView(p, static_cast<qsizetype>(n)).indexOf(needle) >= 0;
            return ContainsAsciiNoCase(p, n, strLower);
        });
    }
    std::vector<std::pair<int, int>> vecFound;
    std::vector<CMATCH> vecBatch;
    std::int64_t nBatchCount = 0;
    auto flush = [&] {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The first kMaxMatches are kept, the count goes on: with 999999 kept, a batch of three
        // adds one match but raises the count by three.
        for (const CMATCH& m : vecBatch) {
            if (m_vecMatches.size() < kMaxMatches)
                m_vecMatches.push_back(m);
        }
        m_nCount += nBatchCount;
        vecBatch.clear();
        nBatchCount = 0;
    };
    std::int64_t nLines = 0;
    reader.ForEachLine(0, [&](const CLOGLINE& line) {
        // Without the clearing, the matches of the line before would be recorded again under this
        // line's number.
        if (line.bSkipped)
            vecFound.clear();
        else
            FindInText(line.strText, strNeedle, bCaseSensitive, bRegex ? &re : nullptr, vecFound);
        for (const auto& found : vecFound) {
            vecBatch.push_back(CMATCH { line.nLine, found.first, found.second });
            ++nBatchCount;
        }
        // True at each 4096th line, so the lock is taken once per block of lines rather than once
        // per match.
        if ((++nLines & 4095) == 0) {
            flush();
            m_nLinesRead = nLines;
        }
        return !m_bStop.load();
    });
    // Hands over the last, partly filled batch, before m_bRunning falls: whoever sees the search
    // ended finds its full count.
    flush();
    m_nLinesRead = nLines;
    m_bRunning = false;
}

std::int64_t CLogSearch::Count() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nCount;
}

bool CLogSearch::MatchAt(std::int64_t i, CMATCH* pMatch) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // Count() may exceed the number kept, so an index below it can still fail here; *pMatch is
    // then left untouched.
    if (i < 0 || static_cast<size_t>(i) >= m_vecMatches.size())
        return false;
    *pMatch = m_vecMatches[static_cast<size_t>(i)];
    return true;
}

std::int64_t CLogSearch::IndexAtOrAfter(std::int64_t nLine, int nColumn) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // With matches at (3, 5), (3, 20) and (7, 0), asking for (3, 6) gives 1 and (8, 0) gives -1.
    auto it = std::lower_bound(m_vecMatches.begin(), m_vecMatches.end(), std::make_pair(nLine, nColumn),
                               [](const CMATCH& m, const std::pair<std::int64_t, int>& at) {
                                   return m.nLine < at.first || (m.nLine == at.first && m.nColumn < at.second);
                               });
    return it == m_vecMatches.end() ? -1 : it - m_vecMatches.begin();
}

std::vector<CLogSearch::CMATCH> CLogSearch::MatchesInLines(std::int64_t nFrom, std::int64_t nTo) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    auto it = std::lower_bound(m_vecMatches.begin(), m_vecMatches.end(), nFrom,
                               [](const CMATCH& m, std::int64_t n) { return m.nLine < n; });
    std::vector<CMATCH> vecOut;
    // Copies the matches out, so the caller can use them after the lock is gone.
    for (; it != m_vecMatches.end() && it->nLine < nTo; ++it)
        vecOut.push_back(*it);
    return vecOut;
}
