// Output written to hurt the pane: tens of thousands of distinct styles,
// erases without end, lines far longer than any limit, escape strings of
// megabytes. Fed to a real pane, shown offscreen and painted, as a build
// step's reads reach it; what is checked is what a user sees: the lines,
// their styles, the saved text, and that nothing crashes or freezes.
#include "ui/MsgOutPut.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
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

    // Hands the text over in reads, as the runner does; a tool's line as
    // the build's notes are.
    void Feed(const std::string& strText)
    {
        for (size_t i = 0; i < strText.size(); i += kRead) {
            const size_t n = std::min(kRead, strText.size() - i);
            m_pane.AppendText(QString::fromUtf8(strText.data() + i, static_cast<qsizetype>(n)));
        }
    }
    void Note(const char* pszLine) { m_pane.AppendNote(QString::fromUtf8(pszLine)); }

    // Paints what a frame paints, once the view shows everything.
    void Paint()
    {
        ASSERT_TRUE(m_pane.WaitForIndex(60000));
        QApplication::processEvents();
        const QImage image = m_pane.grab().toImage();
        ASSERT_FALSE(image.isNull());
    }

    // The text of the line counted from the end (0: the last).
    std::string LineFromEnd(int n) { return m_pane.LineText(m_pane.LineCount() - 1 - n).toStdString(); }

    // The style of a column of a line.
    CTextStyle StyleAt(std::int64_t nLine, int nColumn)
    {
        for (const CLOGSPAN& span : m_pane.ShownLine(nLine).vecSpans) {
            if (nColumn >= span.nFrom && nColumn < span.nTo)
                return span.style;
        }
        return CTextStyle();
    }

    // The foreground of each column of a line as shown.
    std::vector<std::uint32_t> Foregrounds(std::int64_t nLine)
    {
        std::vector<std::uint32_t> vecColours;
        for (const CLOGSPAN& span : m_pane.ShownLine(nLine).vecSpans)
            vecColours.insert(vecColours.end(), static_cast<size_t>(span.nTo - span.nFrom), span.style.m_nForeground);
        return vecColours;
    }

    // Every line's spans cover its text in order.
    void ExpectSpansCoverEveryLine()
    {
        for (std::int64_t n = 0; n < m_pane.LineCount(); ++n) {
            const CLOGLINE line = m_pane.ShownLine(n);
            int nAt = 0;
            for (const CLOGSPAN& span : line.vecSpans) {
                ASSERT_EQ(span.nFrom, nAt) << "line " << n;
                nAt = span.nTo;
            }
            ASSERT_EQ(nAt, line.strText.size()) << "line " << n;
        }
    }

    // The log as Ctrl+S saves it.
    std::string Saved()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(QStringLiteral("saved.txt"));
        EXPECT_TRUE(m_pane.SaveOutput(strPath));
        QFile file(strPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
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

// A step's header, 11,000 lines, a step writing distinct colours past any
// table's size, and the next step's header: every style stays valid, the
// header stands on a line of its own, and the text after each header keeps
// the colour its step had set.
TEST_F(HostileOutputTest, StyleIdsStayValidWhateverTheNumberOfColours)
{
    const int counts[] = { 65000, 65536, 131067 };
    for (int nColours : counts) {
        SCOPED_TRACE(nColours);
        m_pane.clear();
        m_pane.SetLimitText(kPaneLimit);
        Note("== step 1 ==");
        std::string strLines;
        for (int i = 0; i < 11000; ++i)
            strLines += "compiling unit " + std::to_string(i) + " of the long build, with its flags and its paths; -O2 -g -Wall\n";
        Feed(strLines);
        Feed(Gradient(0, nColours));
        Note("== step 2 ==");
        Feed("after the header\n");
        Note("== step 3 ==");
        Paint();
        ExpectSpansCoverEveryLine();
        ASSERT_EQ(LineFromEnd(0), "");
        ASSERT_EQ(LineFromEnd(1), "== step 3 ==");
        ASSERT_EQ(LineFromEnd(2), "after the header");
        ASSERT_EQ(LineFromEnd(3), "== step 2 ==");
        const std::int64_t nLast = m_pane.LineCount() - 1;
        EXPECT_TRUE(StyleAt(nLast - 1, 0).Has(CTextStyle::kTool));
        EXPECT_EQ(StyleAt(nLast - 2, 0).m_nForeground, Rgb(nColours - 1));
        EXPECT_FALSE(StyleAt(nLast - 2, 0).Has(CTextStyle::kTool));
        // The gradient's line shows its newest part, each 'x' in its colour.
        const std::string strGradient = LineFromEnd(4);
        ASSERT_FALSE(strGradient.empty());
        EXPECT_EQ(strGradient.find_first_not_of('x'), std::string::npos);
        const std::vector<std::uint32_t> vecColours = Foregrounds(nLast - 4);
        ASSERT_EQ(vecColours.size(), strGradient.size());
        const int nShown = static_cast<int>(vecColours.size());
        for (int i = std::max(0, nShown - 2000); i < nShown; ++i)
            ASSERT_EQ(vecColours[static_cast<size_t>(i)], Rgb(nColours - nShown + i)) << "column " << i;
        // The step's lines before it are as written, the default style.
        EXPECT_EQ(StyleAt(1, 0), CTextStyle());
        EXPECT_EQ(m_pane.LineText(1).left(16).toStdString(), "compiling unit 0");
    }
}

// Colours without end: every one shown as written, and the saved log loses
// no character.
TEST_F(HostileOutputTest, ColoursWithoutEndAreShownAsWrittenAndSavedWhole)
{
    constexpr int kColours = 400000;
    Feed(Gradient(0, kColours) + "\n");
    Paint();
    ExpectSpansCoverEveryLine();
    const std::int64_t nLine = m_pane.LineCount() - 2;
    const std::vector<std::uint32_t> vecColours = Foregrounds(nLine);
    const int nShown = static_cast<int>(vecColours.size());
    ASSERT_GT(nShown, 1000);
    for (int i = 0; i < nShown; ++i)
        ASSERT_EQ(vecColours[static_cast<size_t>(i)], Rgb(kColours - nShown + i)) << "column " << i;
    EXPECT_EQ(Saved(), std::string(static_cast<size_t>(kColours), 'x') + "\n");
}

// Erasing a line acts as a terminal's erase, however often it comes: the
// three erases over a long line, many times over, and text written between
// erases. The saved log holds the line as a terminal shows it; the pane
// shows its newest part.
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
        ASSERT_EQ(m_pane.LineCount(), 2);
        EXPECT_EQ(Saved(), c.strLine + "\n");
        const std::string strShown = LineFromEnd(1);
        EXPECT_EQ(c.strLine.compare(c.strLine.size() - std::min(c.strLine.size(), strShown.size()), std::string::npos, strShown), 0)
            << "shown: " << strShown.substr(0, 40);
        // Erased columns are plain, whatever colour the erase came in.
        if (!strShown.empty() && strShown[0] == ' ') {
            EXPECT_EQ(StyleAt(0, 0).m_nForeground, 0u);
        }
    }
}

// A line far longer than any limit shows its end once its line break comes,
// whatever it is made of, and is saved whole.
TEST_F(HostileOutputTest, ALongLineKeepsItsTailOnceItEnds)
{
    struct CASE
    {
        const char* pszName;
        std::string strInput;
        char chTail;
        std::string strLast; // the line after it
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
        ASSERT_EQ(m_pane.LineCount(), 2);
        EXPECT_EQ(LineFromEnd(0), c.strLast);
        const std::string strTail = LineFromEnd(1);
        EXPECT_GE(strTail.size(), static_cast<size_t>(CLogReader::kMaxLineBytes));
        EXPECT_EQ(strTail.find_first_not_of(c.chTail), std::string::npos);
        EXPECT_TRUE(m_pane.ShownLine(0).bCut);
        EXPECT_EQ(Saved().size(), c.strInput.size());
    }
}

// Strings longer than any limit are consumed whole, in one read or cut over
// many.
TEST_F(HostileOutputTest, LongStringsAreConsumed)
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
        EXPECT_EQ(Saved(), c.strText);
    }
}
