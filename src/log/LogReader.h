#pragma once
// Reads lines of the log as they are shown: from the checkpoint before them,
// through the escape codes, "\r" and erases of each line, with the tool's
// lines in the tool's style. Costs what the lines hold, plus at most a
// checkpoint's distance, however long the log; a line longer than
// kMaxLineBytes shows its newest part (from a checkpoint within it).
#include "log/LineBuilder.h"
#include "log/LogFile.h"
#include "log/LogIndex.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct CLOGLINE
{
    std::int64_t nLine = 0;
    QString strText;
    std::vector<CLOGSPAN> vecSpans;
    bool bTool = false;   // a line of the tool's own
    bool bCut = false;    // only the newest part of a long line is shown
    bool bSkipped = false; // passed over by the filter: no text was made
};

class CLogReader
{
public:
    static constexpr std::int64_t kMaxLineBytes = 256 * 1024;

    CLogReader(const CLogFile& file, const CLogIndex& index);

    // The lines [nFirst, nFirst + nCount) that the index knows, in order.
    void Lines(std::int64_t nFirst, int nCount, std::vector<CLOGLINE>& vecOut);

    // Calls f(line) for every line from nFirst on, in order, to the end of
    // what is indexed, while f returns TRUE; for saving and finding, which
    // read the whole log.
    template <typename F>
    void ForEachLine(std::int64_t nFirst, F&& f);

    // Lines of plain text (no escape code, no "\r", none of the tool's)
    // whose bytes the filter turns down are passed on as bSkipped, without
    // making their text: a search reads most lines of a log that way.
    void SetFilter(std::function<bool(const char*, size_t)> filter) { m_filter = std::move(filter); }
    // Whole lines, however long, as text without spans: for saving.
    void SetWholeText(bool bWhole)
    {
        m_bWhole = bWhole;
        m_builder.SetTextOnly(bWhole);
    }

private:
    bool IsTool(std::int64_t nOffset);
    // Moves the cursor to the start of nLine; FALSE past the end.
    bool Seek(std::int64_t nLine);
    // Reads the line at the cursor and moves past it.
    bool Next(CLOGLINE& line);
    // The bytes from nAt on, at least nNeed of them where the log has them,
    // from a buffer read ahead; *pnHave tells how many. Null for bytes that
    // are gone.
    const char* Buffered(std::int64_t nAt, size_t nNeed, size_t* pnHave);
    // The offset of the next line feed in [nFrom, nTo), or -1.
    std::int64_t FindLineFeed(std::int64_t nFrom, std::int64_t nTo);
    void Build(const char* p, size_t n, bool bTool, CLOGLINE& line);

    const CLogFile& m_file;
    const CLogIndex& m_index;
    std::vector<CLogFile::CTOOLRANGE> m_vecTool;
    std::int64_t m_nEnd = 0;
    std::int64_t m_nLines = 0;
    // The cursor: the start of line m_nLine, the style in force there.
    std::int64_t m_nAt = 0;
    std::int64_t m_nLine = 0;
    CTextStyle m_style;
    CLineBuilder m_builder;
    std::string m_strBuf;
    std::int64_t m_nBufAt = 0;
    QString m_strDecoded;
    std::function<bool(const char*, size_t)> m_filter;
    bool m_bWhole = false;
};

template <typename F>
void CLogReader::ForEachLine(std::int64_t nFirst, F&& f)
{
    m_vecTool = m_file.ToolRanges();
    m_index.Extent(&m_nEnd, &m_nLines);
    m_strBuf.clear();
    m_nBufAt = 0;
    if (!Seek(nFirst))
        return;
    CLOGLINE line;
    while (m_nLine < m_nLines && Next(line)) {
        if (!f(line))
            return;
    }
}
