/*
 * Turns stretches of the log into lines as they are shown. A pass begins in ForEachLine, which
 * copies the tool ranges and the indexed extent; Seek then goes to a checkpoint and on to the line
 * wanted, and Next delivers one line after another, mostly through Build. The cursor's offset,
 * line number and style must move together, since each line starts in the style the one before
 * left. Bytes come through one buffer that is refilled as needed. The extent stays fixed during a
 * pass, and the state has no lock, so a reader serves one thread at a time.
 */
#include "log/LogReader.h"

#include "exec/Utf8StreamDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kReadBytes = 256 * 1024;

} // namespace

CLogReader::CLogReader(const CLogFile& file, const CLogIndex& index)
    : m_file(file)
    , m_index(index)
{
}

bool CLogReader::IsTool(std::int64_t nOffset)
{
    // Ranges are in the order of their offsets. For [100, 150), offset 100 is inside and 150 is
    // not.
    auto it = std::upper_bound(m_vecTool.begin(), m_vecTool.end(), nOffset,
                               [](std::int64_t n, const CLogFile::CTOOLRANGE& r) { return n < r.nFrom; });
    return it != m_vecTool.begin() && std::prev(it)->nTo > nOffset;
}

// The pointer is good only until the next call, which may refill the buffer; FindLineFeed calls
// this too.
const char* CLogReader::Buffered(std::int64_t nAt, size_t nNeed, size_t* pnHave)
{
    const std::int64_t nBufEnd = m_nBufAt + static_cast<std::int64_t>(m_strBuf.size());
    // Too few bytes are a reason to read again only while the log has more; at the end of the
    // pass's extent the caller gets what there is.
    if (nAt < m_nBufAt || nAt >= nBufEnd || (nAt + static_cast<std::int64_t>(nNeed) > nBufEnd && nBufEnd < m_nEnd)) {
        // Reads ahead even for a need of one byte, but not past m_nEnd: with 10 KiB left, 10 KiB
        // are asked for.
        const size_t nRead = static_cast<size_t>(std::min<std::int64_t>(std::max(nNeed, kReadBytes), std::max<std::int64_t>(0, m_nEnd - nAt)));
        std::int64_t nGot = nAt;
        m_file.Read(nAt, nRead, m_strBuf, &nGot);
        m_nBufAt = nGot;
        if (nGot != nAt) {
            // What was asked for has left memory.
            *pnHave = 0;
            return nullptr;
        }
    }
    // The count may be more or less than nNeed, so callers limit it themselves.
    const std::int64_t nEnd = std::min(m_nBufAt + static_cast<std::int64_t>(m_strBuf.size()), m_nEnd);
    *pnHave = nAt < nEnd ? static_cast<size_t>(nEnd - nAt) : 0;
    return m_strBuf.data() + (nAt - m_nBufAt);
}

std::int64_t CLogReader::FindLineFeed(std::int64_t nFrom, std::int64_t nTo)
{
    std::int64_t nAt = nFrom;
    while (nAt < nTo) {
        size_t nHave = 0;
        const char* p = Buffered(nAt, 1, &nHave);
        // Bytes that are gone give -1 as well, the same as no line feed before nTo.
        if (!p || nHave == 0)
            return -1;
        nHave = static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(nHave), nTo - nAt));
        if (const void* pFeed = std::memchr(p, '\n', nHave))
            return nAt + (static_cast<const char*>(pFeed) - p);
        nAt += static_cast<std::int64_t>(nHave);
    }
    return -1;
}

bool CLogReader::Seek(std::int64_t nLine)
{
    if (nLine < 0 || nLine >= m_nLines)
        return false;
    const CLogIndex::CCHECKPOINT cp = m_index.CheckpointForLine(nLine);
    m_nAt = cp.nOffset;
    m_nLine = cp.nLine;
    m_style = cp.style;
    // From the checkpoint to the line: what lies between only moves the
    // style, and only lines with an escape code can.
    while (m_nLine < nLine) {
        // The checkpoint may lie within an earlier line; the first step then covers only the rest
        // of that line.
        const std::int64_t nFeed = FindLineFeed(m_nAt, m_nEnd);
        if (nFeed < 0)
            return false;
        if (!IsTool(m_nAt)) {
            size_t nHave = 0;
            const size_t nLength = static_cast<size_t>(nFeed + 1 - m_nAt);
            const char* p = Buffered(m_nAt, nLength, &nHave);
            if (p && std::memchr(p, 0x1B, std::min(nHave, nLength))) {
                // The text is thrown away; Build is called for the style it leaves in m_style.
                CLOGLINE scratch;
                Build(p, std::min(nHave, nLength), false, scratch);
            }
        }
        m_nAt = nFeed + 1;
        ++m_nLine;
    }
    return true;
}

bool CLogReader::Next(CLOGLINE& line)
{
    line.nLine = m_nLine;
    line.bCut = false;
    const std::int64_t nStart = m_nAt;
    const bool bTool = IsTool(nStart);
    // No feed within kMaxLineBytes means a long line, or a last line that has none yet.
    std::int64_t nFeed = FindLineFeed(nStart, std::min(m_nEnd, nStart + kMaxLineBytes));
    std::int64_t nFrom = nStart;
    std::int64_t nTo = nFeed >= 0 ? nFeed + 1 : m_nEnd;
    if (m_bWhole && nFeed < 0 && m_nEnd > nStart + kMaxLineBytes) {
        // The whole line, through the builder in pieces.
        nFeed = FindLineFeed(nStart + kMaxLineBytes, m_nEnd);
        nTo = nFeed >= 0 ? nFeed + 1 : m_nEnd;
        m_builder.Begin(m_style);
        // Pieces end where the buffer ends, which can be inside a character; the decoder carries
        // its first bytes over to the next piece.
        CUtf8StreamDecoder decoder;
        for (std::int64_t nAt = nStart; nAt < nTo;) {
            size_t nHave = 0;
            const char* p = Buffered(nAt, 1, &nHave);
            if (!p || nHave == 0)
                break;
            const size_t nTake = static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(nHave), nTo - nAt));
            m_strDecoded.resize(0);
            decoder.Feed(p, nTake, m_strDecoded);
            m_builder.Feed(reinterpret_cast<const char16_t*>(m_strDecoded.constData()), m_strDecoded.size(), nullptr);
            nAt += static_cast<std::int64_t>(nTake);
        }
        line.bTool = bTool;
        line.bSkipped = false;
        line.strText = m_builder.Text();
        line.vecSpans.clear();
        m_style = m_builder.Style();
        m_nAt = nTo;
        ++m_nLine;
        return true;
    }
    if (nFeed < 0 && m_nEnd > nStart + kMaxLineBytes) {
        // A long line: its end is near its last checkpoint, and it is shown
        // from a checkpoint near its end, in the style in force there.
        CLogIndex::CCHECKPOINT cp;
        std::int64_t nSearch = nStart + kMaxLineBytes;
        // The search can skip to the line's last checkpoint, since no line feed lies between the
        // line's start and it.
        if (m_index.LastCheckpointOfLine(m_nLine, &cp))
            nSearch = std::max(nSearch, cp.nOffset);
        nFeed = FindLineFeed(nSearch, m_nEnd);
        nTo = nFeed >= 0 ? nFeed + 1 : m_nEnd;
        // For a plain line from 0 to 1000001 with a checkpoint every 16384 bytes, the last one at
        // or before 737857 is 737280, so the newest 262721 bytes are shown. Without a checkpoint
        // after its start the line is built whole.
        if (m_index.CheckpointInLine(m_nLine, nTo - kMaxLineBytes, &cp) && cp.nOffset > nStart) {
            nFrom = cp.nOffset;
            m_style = cp.style;
            line.bCut = true;
        }
    }
    size_t nHave = 0;
    const size_t nLength = static_cast<size_t>(nTo - nFrom);
    const char* p = Buffered(nFrom, nLength, &nHave);
    const size_t nBytes = p ? std::min(nHave, nLength) : 0;
    // The filter sees raw bytes, which equal the text only without escape codes and "\r". Such a
    // line cannot change the style either, so m_style stays right when it is skipped.
    line.bSkipped = m_filter && !bTool && p && !std::memchr(p, 0x1B, nBytes) && !std::memchr(p, '\r', nBytes) && !m_filter(p, nBytes);
    if (line.bSkipped) {
        line.strText.clear();
        line.vecSpans.clear();
    } else {
        // Bytes that are gone make an empty line, so the numbering goes on.
        Build(p ? p : "", nBytes, bTool, line);
    }
    m_nAt = nTo;
    ++m_nLine;
    return true;
}

// Takes m_style as the style at the line's start and leaves there the one at its end, except for
// the tool's lines, which do not touch it.
void CLogReader::Build(const char* p, size_t n, bool bTool, CLOGLINE& line)
{
    line.bTool = bTool;
    m_strDecoded = QString::fromUtf8(p, static_cast<qsizetype>(n));
    if (bTool) {
        // Taken literally, and the steps' style goes on after it.
        if (m_strDecoded.endsWith(QLatin1Char('\n')))
            m_strDecoded.chop(1);
        line.strText = m_strDecoded;
        CTextStyle tool;
        tool.m_nFlags = CTextStyle::kTool;
        line.vecSpans.assign(1, CLOGSPAN { 0, static_cast<int>(line.strText.size()), tool });
        return;
    }
    // A colour set on one line and not ended there goes on into the next.
    m_builder.Begin(m_style);
    m_builder.Feed(reinterpret_cast<const char16_t*>(m_strDecoded.constData()), m_strDecoded.size(), nullptr);
    line.strText = m_builder.Text();
    m_builder.Spans(line.vecSpans);
    m_style = m_builder.Style();
}

void CLogReader::Lines(std::int64_t nFirst, int nCount, std::vector<CLOGLINE>& vecOut)
{
    vecOut.clear();
    ForEachLine(nFirst, [&](const CLOGLINE& line) {
        // Copied, because ForEachLine uses one line object again and again. The test follows the
        // push: with nCount 3 the third line ends the pass, and no fourth is read.
        vecOut.push_back(line);
        return static_cast<int>(vecOut.size()) < nCount;
    });
}
