// The log and its index without any widget: bytes in, lines, styles,
// problems and locations out, read back as the view reads them.
#include "log/LogFile.h"
#include "log/LogIndex.h"
#include "log/LogReader.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A log with its index in a temporary directory of its own.
class CLogUnderTest
{
public:
    // The listener wakes the index whenever the file grows. It is set before Reset, and Restart
    // comes after Reset so that the index starts on the new, empty log.
    CLogUnderTest()
        : m_index(m_file)
    {
        m_file.SetGrowthListener([this] { m_index.Wake(); });
        m_file.Reset(m_dir.path().toStdString(), m_dir.path().toStdString());
        m_index.Restart();
    }
    // m_index is declared after m_file and so is destroyed before it; the listener captures this
    // and must be gone by then, or growth reported later would wake a dead index.
    ~CLogUnderTest() { m_file.SetGrowthListener({}); }

    void Append(const std::string& s) { m_file.Append(s.data(), s.size()); }
    // Waits until the index has caught up with the bytes appended so far. A false result means it
    // did not in the time given, and what is read from the index may then be incomplete.
    bool Wait() { return m_index.WaitIndexed(m_file.Size(), 10000); }
    std::vector<CLOGLINE> Lines()
    {
        EXPECT_TRUE(Wait());
        std::vector<CLOGLINE> lines;
        CLogReader reader(m_file, m_index);
        reader.ForEachLine(0, [&](const CLOGLINE& line) {
            lines.push_back(line);
            return true;
        });
        return lines;
    }
    // Joins the lines with line feeds between them and none after the last. A log ending in a line
    // feed has an empty last line, so \"a\\nb\\n\" comes back unchanged, and \"a\\nb\" stays
    // distinct from it.
    std::string Text()
    {
        std::string s;
        bool bFirst = true;
        for (const CLOGLINE& line : Lines()) {
            if (!bFirst)
                s += "\n";
            bFirst = false;
            s += line.strText.toStdString();
        }
        return s;
    }

    // The order of these members counts: the index refers to the file and the file lives in the
    // directory, so they are destroyed in the reverse order.
    QTemporaryDir m_dir;
    CLogFile m_file;
    CLogIndex m_index;
};

// Spans are half-open, nFrom included and nTo not. A column that no span covers has the default
// style.
CTextStyle StyleAt(const CLOGLINE& line, int nColumn)
{
    for (const CLOGSPAN& span : line.vecSpans) {
        if (nColumn >= span.nFrom && nColumn < span.nTo)
            return span.style;
    }
    return CTextStyle();
}

} // namespace

TEST(LogIndex, LineBreaksCarriageReturnsAndErasesActAsInATerminal)
{
    // vecWrites are separate appends, so a sequence can be split between two of them.
    struct CASE
    {
        const char* pszName;
        std::vector<std::string> vecWrites;
        const char* pszText;
    } cases[] = {
        { "line feeds", { "a\nb\n" }, "a\nb\n" },
        { "CR LF is one break", { "a\r\nb\r\n" }, "a\nb\n" },
        { "CR LF cut between writes", { "a\r", "\nb" }, "a\nb" },
        { "CR overwrites", { "12345\rab\n" }, "ab345\n" },
        { "progress", { "[  ] 0%", "\r[# ] 50%", "\r[##] 100%\n" }, "[##] 100%\n" },
        { "erase to the end", { "abcdef\rab\033[K\n" }, "ab\n" },
        { "erase the line", { "abcdef\r\033[2Kxy\n" }, "xy\n" },
        { "erase the line at the end", { "abc\033[2K\n" }, "   \n" },
        { "erase to the start", { "abcdef\rab\033[1K\n" }, "   def\n" },
        { "a sequence cut between writes", { "a\033[3", "1mb\n" }, "ab\n" },
        { "OSC with BEL", { "\033]0;title\007text\n" }, "text\n" },
        { "OSC with ST", { "\033]8;;http://x\033\\link\033]8;;\033\\\n" }, "link\n" },
        { "charset and keypad", { "\033(B\033=text\n" }, "text\n" },
        { "a tab is text", { "a\tb\n" }, "a\tb\n" },
        { "other controls show nothing", { "a\007b\n" }, "ab\n" },
        { "a stray ESC ends with the line", { "a\033[12\nb\n" }, "a\nb\n" },
    };
    // The log acts as a cursor on a row of cells. \"12345\\rab\" goes back to column 0 and
    // replaces two cells, leaving ab345. An erase leaves the cursor where it is: after \"abc\" the
    // whole-line erase leaves three blanks, after \"\\r\" it leaves nothing in front of xy.
    // Erasing to the start takes the cell under the cursor too, so with the cursor on c of
    // \"abcdef\" three cells go blank.
    for (const CASE& c : cases) {
        CLogUnderTest log;
        for (const std::string& s : c.vecWrites)
            log.Append(s);
        EXPECT_EQ(log.Text(), c.pszText) << c.pszName;
    }
}

TEST(LogIndex, StyleCodesSetTheStyleOfWhatFollowsAcrossLinesAndToolLines)
{
    // Tool lines go in through AppendToolLine and not through the step's output, so they have a
    // style of their own while the step's colour waits for its next text.
    CLogUnderTest log;
    log.Append("plain \033[1;31mred bold\n");
    log.Append("still red\033[0m plain\n");
    log.m_file.AppendToolLine(QStringLiteral("==> a note"));
    log.Append("\033[38;2;1;2;3mexact\n");
    log.m_file.AppendToolLine(QStringLiteral("==> another"));
    log.Append("after the note\n");
    const std::vector<CLOGLINE> lines = log.Lines();
    // Four lines of output, two tool lines and the empty line after the last line feed.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(StyleAt(lines[0], 0), CTextStyle());
    // \"plain \" fills columns 0 to 5, so column 6 is the first character after the style code; 31
    // is the indexed colour 1.
    EXPECT_EQ(StyleAt(lines[0], 6).m_nForeground, CTextStyle::kIndexed | 1);
    EXPECT_TRUE(StyleAt(lines[0], 6).Has(CTextStyle::kBold));
    // The line feed does not reset the style: red runs on to column 8 of this line, and column 12
    // lies behind the reset.
    EXPECT_EQ(StyleAt(lines[1], 0).m_nForeground, CTextStyle::kIndexed | 1);
    EXPECT_EQ(StyleAt(lines[1], 12), CTextStyle());
    EXPECT_TRUE(lines[2].bTool);
    EXPECT_TRUE(StyleAt(lines[2], 0).Has(CTextStyle::kTool));
    // The three parts of an exact colour are packed as red, green, blue: 1;2;3 becomes 0x010203.
    EXPECT_EQ(StyleAt(lines[3], 0).m_nForeground, CTextStyle::kRgb | 0x010203);
    // Text after a tool line keeps its step's colour.
    EXPECT_EQ(lines[5].strText.toStdString(), "after the note");
    EXPECT_EQ(StyleAt(lines[5], 0).m_nForeground, CTextStyle::kRgb | 0x010203);
}

// Reads cut at every byte hold the same lines and styles as one read.
TEST(LogIndex, ReadsCutAnywhereGiveWhatOneReadGives)
{
    // The bytes hold what a cut can tear apart: style codes, characters of two, three and four
    // bytes, CR LF, a carriage return that overwrites, an OSC string and an erase. The last line
    // has no line feed, so an unfinished line is compared too.
    const std::string strBytes = "\033[01m\033[Kmain.c:3:1:\033[m\033[K \033[01;31merror:\033[m \xc3\xa9t\xe2\x82\xac\r\n"
                                 "[  ] 0%\r[##] 100%\n\033]0;t\007x\033[2Ky\r\nlast \xf0\x9f\x98\x80";
    CLogUnderTest whole;
    whole.Append(strBytes);
    const std::vector<CLOGLINE> expected = whole.Lines();
    // Starts at 1 and stops before the full size, so neither part is empty.
    for (size_t nCut = 1; nCut < strBytes.size(); ++nCut) {
        CLogUnderTest cut;
        cut.Append(strBytes.substr(0, nCut));
        // The first part is indexed before the rest arrives.
        ASSERT_TRUE(cut.Wait());
        cut.Append(strBytes.substr(nCut));
        const std::vector<CLOGLINE> lines = cut.Lines();
        // An ASSERT, as the loops below use the same index into both results; a count that differs
        // would read past the end of the shorter one. The span count below is asserted for the
        // same reason.
        ASSERT_EQ(lines.size(), expected.size()) << nCut;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].strText, expected[i].strText) << "cut at " << nCut << ", line " << i;
            ASSERT_EQ(lines[i].vecSpans.size(), expected[i].vecSpans.size()) << nCut;
            for (size_t k = 0; k < lines[i].vecSpans.size(); ++k) {
                EXPECT_EQ(lines[i].vecSpans[k].nFrom, expected[i].vecSpans[k].nFrom) << nCut;
                EXPECT_EQ(lines[i].vecSpans[k].style, expected[i].vecSpans[k].style) << nCut;
            }
        }
    }
}

TEST(LogIndex, LocationsResolveAgainstTheDirectoryMakeAndNinjaAreIn)
{
    QTemporaryDir dir;
    const QString strTop = dir.path();
    // Some names exist in one directory and not in another, and Makefile exists in two, so the
    // path a link resolves to shows which directory was in force.
    for (const char* pszFile : { "top.c", "sub/foo.c", "sub/Makefile", "sub/deep/bar.c", "Makefile", "build/gen.c" })
        ASSERT_TRUE(WriteTextFile((strTop + "/" + pszFile).toStdString(), "x\n"));
    // One row is one log line, so a row's index is also its line number. The order of the rows
    // matters: the Entering and Leaving lines change the directory for the rows after them. Inside
    // sub/deep, foo.c gives no link although sub/foo.c exists, so the enclosing directories are
    // not searched. ninja names its directory relative to the one the step runs in.
    struct CASE
    {
        const char* pszLine;
        const char* pszFile;  // resolved, relative to the top; nullptr: no link
    } cases[] = {
        { "top.c:1:2: error: at the top", "top.c" },
        { "make[1]: Entering directory '%TOP%/sub'", nullptr },
        { "foo.c:1:22: error: in sub", "sub/foo.c" },
        { "make[2]: Entering directory '%TOP%/sub/deep'", nullptr },
        { "bar.c:3: warning: deeper", "sub/deep/bar.c" },
        { "foo.c:4: error: not in deep", nullptr },
        { "make[2]: Leaving directory '%TOP%/sub/deep'", nullptr },
        { "foo.c:5:1: error: back in sub", "sub/foo.c" },
        { "make[1]: *** [Makefile:2: all] Error 1", "sub/Makefile" },
        { "make[1]: Leaving directory '%TOP%/sub'", nullptr },
        { "make: *** [Makefile:7: all] Error 2", "Makefile" },
        { "missing.c:1:1: error: no such file", nullptr },
        { "ninja: Entering directory `build'", nullptr },
        { "gen.c:9:1: error: under ninja", "build/gen.c" },
    };
    CLogUnderTest log;
    // The step's own directory is where resolving starts, and where it returns once make has left
    // its directories.
    log.m_file.MarkStep(strTop);
    for (const CASE& c : cases)
        log.Append(QString::fromLatin1(c.pszLine).replace(QStringLiteral("%TOP%"), strTop).toStdString() + "\n");
    ASSERT_TRUE(log.Wait());
    const std::vector<CLogIndex::CPROBLEM> problems = log.m_index.ProblemsInLines(0, 100);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CASE& c = cases[i];
        const CLogIndex::CPROBLEM* pFound = nullptr;
        for (const CLogIndex::CPROBLEM& p : problems) {
            // A problem may come without a link, as for missing.c, whose error counts though there
            // is no file to open; bLink keeps such entries out.
            if (p.nLine == static_cast<std::int64_t>(i) && p.bLink)
                pFound = &p;
        }
        if (!c.pszFile) {
            EXPECT_EQ(pFound, nullptr) << c.pszLine;
            continue;
        }
        ASSERT_NE(pFound, nullptr) << c.pszLine;
        EXPECT_EQ(pFound->link.strFile.toStdString(), QDir::cleanPath(strTop + "/" + c.pszFile).toStdString()) << c.pszLine;
    }
    // The first error, and the counts of the step.
    CLogIndex::CPROBLEM first;
    ASSERT_TRUE(log.m_index.FirstError(&first));
    EXPECT_EQ(first.nLine, 0);
    // Rows with an error count whether or not their file was found: six from the compiler, among
    // them foo.c in the wrong directory and missing.c, and two from make. The warning in bar.c is
    // counted apart.
    EXPECT_EQ(log.m_index.StepCounts(0).nErrors, 8);
    EXPECT_EQ(log.m_index.StepCounts(0).nWarnings, 1);
}

TEST(LogIndex, ProblemsAreCountedPerStepFromEachToolsForms)
{
    // One row is one step. Lines that merely explain a problem add nothing: notes, the --> lines
    // of rustc, the \"in function\" line of ld and the File line of a traceback. The word error in
    // running text, as in \"all errors: none\", does not count either.
    struct CASE
    {
        const char* pszOutput;
        int nErrors;
        int nWarnings;
    } cases[] = {
        { "a.c:1:2: error: x\na.c:2:1: warning: y\na.c:3:1: note: z\n", 1, 1 },
        { "a.c:1: fatal error: no.h: No such file\n", 1, 0 },
        { "clang: error: linker command failed\n", 1, 0 },
        { "/usr/bin/ld: a.o: in function `main':\na.c:(.text+0x5): undefined reference to `f'\ncollect2: error: ld returned 1\n", 2, 0 },
        { "error[E0425]: cannot find value\n  --> src/main.rs:2:5\nwarning: unused variable\n  --> src/main.rs:3:9\n", 1, 1 },
        { "Traceback (most recent call last):\n  File \"x.py\", line 1, in <module>\nValueError: bad\n", 1, 0 },
        { "make[2]: *** [Makefile:3: a.o] Error 1\nmake: *** No rule to make target 'x'.  Stop.\n", 2, 0 },
        { "compiling\nlinking\nall errors: none\n", 0, 0 },
        { "warning: this is a warning\n", 0, 1 },
    };
    CLogUnderTest log;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // MarkStep returns the number of the new step, counted from 0, which StepCounts takes
        // below. Output belongs to the step marked last before it, so the mark has to come first.
        EXPECT_EQ(log.m_file.MarkStep(QDir::tempPath()), static_cast<int>(i));
        log.m_file.AppendToolLine(QStringLiteral("==> step"));
        log.Append(cases[i].pszOutput);
    }
    ASSERT_TRUE(log.Wait());
    int nErrors = 0, nWarnings = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(log.m_index.StepCounts(static_cast<int>(i)).nErrors, cases[i].nErrors) << cases[i].pszOutput;
        EXPECT_EQ(log.m_index.StepCounts(static_cast<int>(i)).nWarnings, cases[i].nWarnings) << cases[i].pszOutput;
        nErrors += cases[i].nErrors;
        nWarnings += cases[i].nWarnings;
    }
    // The totals are the sums over the steps, here 9 errors and 3 warnings.
    EXPECT_EQ(log.m_index.TotalCounts().nErrors, nErrors);
    EXPECT_EQ(log.m_index.TotalCounts().nWarnings, nWarnings);
}

// Output that once froze or broke the pane: floods of colours, erases, long
// lines and long strings. Each gives its sound result.
TEST(LogIndex, ColourFloodsKeepEveryStyleValidAndTheStepsColourAfterANote)
{
    // The colours are the numbers 0 to 131066 split into three bytes, so neighbouring characters
    // differ in colour and no two can share a span. The last, 131066, is 0x01FFFA and is written
    // as 1;255;250.
    CLogUnderTest log;
    std::string strBytes;
    for (int i = 0; i < 11000; ++i)
        strBytes += "line " + std::to_string(i) + "\n";
    // 131,067 distinct exact colours on one line, a note, then more text.
    for (int i = 0; i < 131067; ++i)
        strBytes += "\033[38;2;" + std::to_string(i >> 16) + ";" + std::to_string((i >> 8) & 255) + ";" + std::to_string(i & 255) + "mx";
    strBytes += "\n";
    log.Append(strBytes);
    log.m_file.AppendToolLine(QStringLiteral("==> [2/2] next step"));
    log.Append("after the note\n\033[mdefault again\n");
    const std::vector<CLOGLINE> lines = log.Lines();
    // 11000 numbered lines, the flood, the note, two lines after it and the empty last line.
    ASSERT_EQ(lines.size(), 11005u);
    EXPECT_EQ(lines[10999].strText.toStdString(), "line 10999");
    const CLOGLINE& flood = lines[11000];
    // The newest part of the long line, every character in a valid span of
    // its own colour.
    EXPECT_TRUE(flood.bCut);
    EXPECT_GT(flood.strText.size(), 1000);
    EXPECT_EQ(flood.strText, QString(flood.strText.size(), QLatin1Char('x')));
    // One span for one character: a lost or merged style would make the counts differ.
    ASSERT_EQ(flood.vecSpans.size(), static_cast<size_t>(flood.strText.size()));
    EXPECT_EQ(flood.vecSpans.back().style.m_nForeground, CTextStyle::kRgb | 131066);
    EXPECT_TRUE(lines[11001].bTool);
    // The colour in force at the end of the flood comes back after the note, although the flood
    // line itself is shown cut; the reset on the next line ends it.
    EXPECT_EQ(StyleAt(lines[11002], 0).m_nForeground, CTextStyle::kRgb | 131066);
    EXPECT_EQ(StyleAt(lines[11003], 0), CTextStyle());
}

TEST(LogIndex, ErasesLongLinesAndLongStringsCostTheirOwnSizeAndShowTheirEnd)
{
    struct CASE
    {
        const char* pszName;
        std::string strBytes;
        std::string strTail;   // the shown text ends with this
        bool bNoX;             // no 'x' is left in the line
    };
    // The erases leave the cursor behind the million cells, so the line ends in blanks and has no
    // x left. Each erase names the whole line, and blanking a million cells 20,000 times over
    // would take far too long.
    std::string strErases(1000000, 'x');
    for (int i = 0; i < 20000; ++i)
        strErases += "\033[2K";
    // The strings in the last three rows are commands to a terminal and not text, so just what
    // follows their end may show.
    const CASE cases[] = {
        { "1,000,000 x then 20,000 erases", strErases + "\n", " ", true },
        { "50,000,000 q", std::string(50000000, 'q') + "\n", "qqqq", false },
        { "10 MB of tabs", std::string(10000000, '\t') + "end\n", "\t\tend", false },
        { "a 10 MB OSC 52 payload", "\033]52;c;" + std::string(10000000, 'A') + "\007tail\n", "tail", false },
        { "an OSC over 64 K", "\033]0;" + std::string(100000, 'T') + "\033\\shown\n", "shown", false },
        { "a DCS over 64 K", "\033P" + std::string(100000, 'D') + "\033\\shown\n", "shown", false },
    };
    for (const CASE& c : cases) {
        CLogUnderTest log;
        log.Append("before\n");
        log.Append(c.strBytes);
        log.Append("after\n");
        const std::vector<CLOGLINE> lines = log.Lines();
        // \"before\", the line of the case, \"after\" and the empty last line: however long the
        // middle line is, it stays one line and its neighbours stay whole.
        ASSERT_EQ(lines.size(), 4u) << c.pszName;
        const QString& strText = lines[1].strText;
        EXPECT_TRUE(strText.endsWith(QString::fromStdString(c.strTail))) << c.pszName << ": " << strText.right(20).toStdString();
        // From the checkpoint before its newest kMaxLineBytes.
        EXPECT_LE(strText.size(), CLogReader::kMaxLineBytes + CLogIndex::kCheckpointBytes) << c.pszName;
        // A, T and D are the fillers of the three string payloads and occur in none of the
        // expected tails, so one of them here means that payload leaked into the text.
        EXPECT_FALSE(strText.contains(QLatin1Char('A')) || strText.contains(QLatin1Char('T')) || strText.contains(QLatin1Char('D'))) << c.pszName;
        if (c.bNoX) {
            EXPECT_FALSE(strText.contains(QLatin1Char('x'))) << c.pszName;
        }
        EXPECT_EQ(lines[2].strText.toStdString(), "after") << c.pszName;
        // The index stays small: a checkpoint every 16 KiB at most.
        EXPECT_LE(log.m_index.CheckpointCount(), c.strBytes.size() / CLogIndex::kCheckpointBytes + 2) << c.pszName;
    }
}
