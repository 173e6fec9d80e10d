// Output written to hurt the pane: more distinct styles than its table
// holds, erases without end, lines far longer than its limit, escape strings
// of megabytes. Fed to a real pane, shown offscreen and painted, as a build
// step's reads reach it; what is checked is what a user sees: the lines,
// their styles, the marker, and that nothing crashes or freezes.
#include "ui/MsgOutPut.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPaneLimit = 1048576;
constexpr size_t kRead = 65536;

class HostileOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pane.SetLimitText(kPaneLimit);
        m_pane.resize(480, 320);
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }

    // Hands the text over in reads, as the runner does.
    void Feed(const std::string& strText, CMsgOutPut::EOutputStyle eStyle = CMsgOutPut::kOutputStep)
    {
        for (size_t i = 0; i < strText.size(); i += kRead) {
            const size_t n = std::min(kRead, strText.size() - i);
            m_pane.AppendText(QString::fromUtf8(strText.data() + i, static_cast<qsizetype>(n)), eStyle);
        }
    }

    // Paints what a frame paints, through the widths of every visible row.
    void Paint()
    {
        QApplication::processEvents();
        const QImage image = m_pane.grab().toImage();
        ASSERT_FALSE(image.isNull());
    }

    const COutputStore& Store() const { return m_pane.Store(); }

    // The text of the held line counted from the end (0: the last).
    std::string LineFromEnd(int n) const
    {
        return Store().Line(Store().EndLine() - 1 - n).toString().toStdString();
    }

    // The style of a column of a held line.
    CTextStyle StyleAt(std::int64_t nLine, int nColumn) const
    {
        std::vector<COutputStore::CSpan> spans;
        Store().LineSpans(nLine, spans);
        for (const COutputStore::CSpan& span : spans) {
            if (nColumn >= span.nFrom && nColumn < span.nTo)
                return Store().Style(span.nStyle);
        }
        ADD_FAILURE() << "no span holds column " << nColumn << " of line " << nLine;
        return CTextStyle();
    }

    // The foreground colour of every column of a held line.
    std::vector<std::uint32_t> Foregrounds(std::int64_t nLine) const
    {
        std::vector<COutputStore::CSpan> spans;
        Store().LineSpans(nLine, spans);
        std::vector<std::uint32_t> vecColours;
        for (const COutputStore::CSpan& span : spans)
            vecColours.insert(vecColours.end(), static_cast<size_t>(span.nTo - span.nFrom), Store().Style(span.nStyle).m_nForeground);
        return vecColours;
    }

    // Every span of every held line names a style of the table.
    void ExpectEverySpanInTheTable() const
    {
        std::vector<COutputStore::CSpan> spans;
        for (std::int64_t nLine = Store().FirstLine(); nLine < Store().EndLine(); ++nLine) {
            Store().LineSpans(nLine, spans);
            for (const COutputStore::CSpan& span : spans)
                ASSERT_LT(span.nStyle, Store().StyleCount()) << "line " << nLine;
        }
        ASSERT_LE(Store().StyleCount(), COutputStore::kMaxStyles);
        EXPECT_TRUE(Store().Style(0) == CTextStyle());
    }

    CMsgOutPut m_pane;
};

std::uint32_t Rgb(int i)
{
    return CTextStyle::kRgb | static_cast<std::uint32_t>(i & 0xFFFFFF);
}

// n distinct 24-bit colours from nFirst on, one 'x' in each.
std::string Gradient(int nFirst, int n)
{
    std::string s;
    char sz[48];
    for (int i = nFirst; i < nFirst + n; ++i) {
        std::snprintf(sz, sizeof sz, "\033[38;2;%d;%d;%dmx", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        s += sz;
    }
    return s;
}

} // namespace

// A step's header leaves the pane, the step writes distinct colours past
// the table's size, and the next step's header comes: as the table fills,
// exactly as it is full, and after rebuilds. The text after each header
// keeps the colour its step had set.
TEST_F(HostileOutputTest, StyleIdsStayValidWhereverTheTableIsRebuilt)
{
    const int counts[] = { 65000, 65531, 65532, 65533, 65534, 65535, 65536, 98301, 131067 };
    for (int nColours : counts) {
        SCOPED_TRACE(nColours);
        m_pane.clear();
        m_pane.SetLimitText(kPaneLimit);
        Feed("== step 1 ==\n", CMsgOutPut::kOutputTool);
        std::string strLines;
        for (int i = 0; i < 11000; ++i)
            strLines += "compiling unit " + std::to_string(i) + " of the long build, with its flags and its paths; -O2 -g -Wall\n";
        Feed(strLines);
        Feed(Gradient(0, nColours));
        Feed("== step 2 ==\n", CMsgOutPut::kOutputTool);
        Feed("after the header\n");
        Feed("== step 3 ==\n", CMsgOutPut::kOutputTool);
        Paint();
        ExpectEverySpanInTheTable();
        ASSERT_EQ(LineFromEnd(0), "");
        ASSERT_EQ(LineFromEnd(1), "== step 3 ==");
        ASSERT_EQ(LineFromEnd(2), "after the header");
        const std::int64_t nLast = Store().EndLine() - 1;
        EXPECT_TRUE(StyleAt(nLast - 1, 0).Has(CTextStyle::kTool));
        EXPECT_EQ(StyleAt(nLast - 2, 0).m_nForeground, Rgb(nColours - 1));
        EXPECT_FALSE(StyleAt(nLast - 2, 0).Has(CTextStyle::kTool));
        // The header line of step 2 ends the gradient's line.
        const std::string strGradient = LineFromEnd(3);
        ASSERT_EQ(strGradient, std::string(static_cast<size_t>(nColours), 'x') + "== step 2 ==");
        EXPECT_TRUE(StyleAt(nLast - 3, nColours).Has(CTextStyle::kTool));
        // The newest colours are shown as written.
        const std::vector<std::uint32_t> vecColours = Foregrounds(nLast - 3);
        for (int i = std::max(0, nColours - 2000); i < nColours; ++i)
            ASSERT_EQ(vecColours[static_cast<size_t>(i)], Rgb(i)) << "column " << i;
    }
}

// Colours without end cost a bounded share of a table rebuild each: the
// table is rebuilt once per many thousands of new styles, never once per
// style, and stays within its size.
TEST_F(HostileOutputTest, ColoursWithoutEndRebuildTheTableRarely)
{
    constexpr int kColours = 400000;
    Feed(Gradient(0, kColours) + "\n");
    Paint();
    ExpectEverySpanInTheTable();
    EXPECT_GE(Store().StyleTableRebuilds(), 1u);
    EXPECT_LE(Store().StyleTableRebuilds(), static_cast<std::uint64_t>(kColours / (COutputStore::kMaxStyles / 4)));
    const std::int64_t nLine = Store().EndLine() - 2;
    ASSERT_EQ(Store().Line(nLine).size(), kColours);
    const std::vector<std::uint32_t> vecColours = Foregrounds(nLine);
    ASSERT_EQ(vecColours.size(), static_cast<size_t>(kColours));
    for (int i = kColours - 20000; i < kColours; ++i)
        ASSERT_EQ(vecColours[static_cast<size_t>(i)], Rgb(i)) << "column " << i;
    // Older text lost no character, whatever its colours became.
    EXPECT_EQ(Store().Line(nLine).count(QLatin1Char('x')), kColours);
}

// Erasing a line acts as a terminal's erase, however often it comes: the
// three erases over a long line held in the pane, many times over, and
// text written between erases.
TEST_F(HostileOutputTest, EraseInLineActsAsATerminalsAndRepeatsCheaply)
{
    const std::string strLong(1000000, 'x');
    auto repeat = [](const std::string& s, int n) {
        std::string strOut;
        strOut.reserve(s.size() * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            strOut += s;
        return strOut;
    };
    struct CASE
    {
        const char* pszName;
        std::string strInput;
        std::string strLine; // the line the input leaves
    } cases[] = {
        { "erase the whole line, 3,000,000 times", strLong + repeat("\033[2K", 3000000) + "y\n",
          std::string(1000000, ' ') + "y" },
        { "erase to the start, 3,000,000 times", strLong + repeat("\033[1K", 3000000) + "y\n",
          std::string(1000000, ' ') + "y" },
        { "erase in two colours in turn, 1,000,000 times", strLong + repeat("\033[31m\033[2K\033[32m\033[2K", 500000) + "y\n",
          std::string(1000000, ' ') + "y" },
        // What follows the writing position goes with the whole line.
        { "erase, overwrite, erase again", "xxxxxxxxxx\033[2K\rab\033[2Kcd\n", "  cd" },
        { "erase, overwrite, erase to the start", "xxxxxxxxxx\033[2K\rabcdef\r\033[1Kgh\n", "ghcdef    " },
        { "erase, cut at the writing position, erase", "xxxxxxxxxx\033[2K\r12345\033[K\033[2K!\n", "     !" },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pane.clear();
        m_pane.SetLimitText(kPaneLimit);
        Feed(c.strInput);
        Paint();
        ASSERT_EQ(Store().EndLine() - Store().FirstLine(), 2);
        EXPECT_EQ(LineFromEnd(1), c.strLine);
    }
    // The colour of the last erase is the line's.
    EXPECT_EQ(StyleAt(Store().EndLine() - 2, 0).m_nForeground, 0u);
}

// A line far longer than the pane's limit keeps its end once its line break
// comes, whatever it is made of; an escape string of megabytes is consumed.
TEST_F(HostileOutputTest, ALongLineKeepsItsTailOnceItEnds)
{
    struct CASE
    {
        const char* pszName;
        std::string strInput;
        char chTail;
        std::string strLast; // the held line after it
    } cases[] = {
        { "50,000,000 characters", std::string(50000000, 'q') + "\n", 'q', "" },
        { "10 MB of tabs", std::string(10000000, '\t') + "\n", '\t', "" },
        { "a line, its break and the next in one read", std::string(3000000, 'q') + "\nnext", 'q', "next" },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pane.clear();
        m_pane.SetLimitText(kPaneLimit);
        Feed(c.strInput);
        Paint();
        EXPECT_LE(m_pane.GetTextLength(), kPaneLimit);
        ASSERT_EQ(Store().EndLine() - Store().FirstLine(), 2);
        EXPECT_EQ(LineFromEnd(0), c.strLast);
        const std::string strTail = LineFromEnd(1);
        EXPECT_GT(strTail.size(), static_cast<size_t>(kPaneLimit) * 9 / 10);
        EXPECT_EQ(strTail.find_first_not_of(c.chTail), std::string::npos);
        const size_t nLeft = c.strInput.find('\n') - strTail.size();
        EXPECT_EQ(Store().MarkerText().toStdString(),
                  "[" + std::to_string(nLeft) + " earlier characters left the pane; Ctrl+S saves the whole output]");
    }
}

// The smaller cases: strings longer than any limit are consumed whole, in
// one read or cut over many; the marker names only what has left.
TEST_F(HostileOutputTest, LongStringsAreConsumedAndTheMarkerNamesWhatLeft)
{
    const std::string strPayload(100000, 'A');
    const std::string strHuge(10000000, 'Q');
    struct CASE
    {
        const char* pszName;
        std::vector<std::string> vecReads;
        std::string strText;
    } cases[] = {
        { "an OSC string of 100,000 characters ended by BEL", { "a\033]52;c;" + strPayload + "\007b\n" }, "ab\n" },
        { "an OSC string of 100,000 characters ended by ST", { "a\033]52;c;" + strPayload + "\033\\b\n" }, "ab\n" },
        { "a DCS string of 100,000 characters", { "a\033Pq" + strPayload + "\033\\b\n" }, "ab\n" },
        { "an APC string of 100,000 characters", { "a\033_" + strPayload + "\033\\b\n" }, "ab\n" },
        { "an OSC 52 string of 10 MB in reads", { "a\033]52;c;" + strHuge + "\007b\n" }, "ab\n" },
        { "an OSC string cut over three reads", { "a\033]0;" + strPayload, strPayload, strPayload + "\007b" }, "ab" },
        { "an OSC string cut between ESC and backslash", { "a\033]8;;" + strPayload + "\033", "\\b" }, "ab" },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pane.clear();
        for (const std::string& strRead : c.vecReads)
            Feed(strRead);
        Paint();
        EXPECT_EQ(m_pane.toPlainText().toStdString(), c.strText);
    }

    struct CMARKER
    {
        const char* pszName;
        std::string strInput;
        int nLimit;
        std::string strMarker;
    } markers[] = {
        { "characters of one line only", std::string(500, 'w'), 200, "earlier characters left the pane" },
        { "whole lines only", [] {
              std::string s;
              for (int i = 10; i < 40; ++i)
                  s += "line " + std::to_string(i) + "\n";
              return s + "last";
          }(), 200, " earlier lines left the pane" },
        { "one line", std::string(150, 'v') + "\n" + std::string(100, 'z'), 200, "[1 earlier line left the pane" },
        { "a line and characters", "first\n" + std::string(500, 'z'), 200, "[1 earlier line and " },
    };
    for (const CMARKER& m : markers) {
        SCOPED_TRACE(m.pszName);
        m_pane.clear();
        m_pane.SetLimitText(m.nLimit);
        Feed(m.strInput);
        const std::string strMarker = Store().MarkerText().toStdString();
        EXPECT_NE(strMarker.find(m.strMarker), std::string::npos) << strMarker;
        EXPECT_EQ(strMarker.find("[0 "), std::string::npos) << strMarker;
        EXPECT_EQ(m_pane.GetTextLength(), m_pane.toPlainText().size());
        EXPECT_LE(m_pane.GetTextLength(), m.nLimit);
    }
}
