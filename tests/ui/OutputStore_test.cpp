/*
 * Feeds a store terminal output in chunks and checks the plain text, styles, length and evicted
 * text that come back. Most tests are tables: each row gets a fresh store, its chunks go in by
 * successive Append calls, and the final text is compared, so a row with several chunks also
 * checks that cursor and parser state survive between calls. The later tests keep one store
 * through a longer sequence, where every step's offsets depend on the edits before it. Line
 * numbers passed to the store count from the start of the output, while rows and offsets count
 * what is shown now, marker included.
 */
#include "ui/OutputStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const COutputStore& store)
{
    return store.Text().toStdString();
}

// The style of the character at a column of the last line holding it.
CTextStyle StyleAtColumn(const COutputStore& store, std::int64_t nLine, int nColumn)
{
    // Spans are half-open, so a column equal to nTo belongs to the next span.
    std::vector<COutputStore::CSpan> spans;
    store.LineSpans(nLine, spans);
    for (const COutputStore::CSpan& s : spans) {
        if (nColumn >= s.nFrom && nColumn < s.nTo)
            return store.Style(s.nStyle);
    }
    // The failure is recorded without ending the test, so a character without a span cannot pass
    // for one in the plain style.
    ADD_FAILURE() << "no span holds column " << nColumn;
    return CTextStyle();
}

// A colour of 0 means that none is set, which is what codes 39 and 49 go back to; palette entry 0
// differs from it by the kIndexed bit.
CTextStyle Make(std::uint8_t nFlags, std::uint32_t nFg = 0, std::uint32_t nBg = 0)
{
    CTextStyle s;
    s.m_nFlags = nFlags;
    s.m_nForeground = nFg;
    s.m_nBackground = nBg;
    return s;
}

// The tag bit keeps the two kinds of colour apart: palette entry 5 and the 24-bit value 0x000005
// must not compare equal.
constexpr std::uint32_t Idx(int n) { return CTextStyle::kIndexed | static_cast<std::uint32_t>(n); }
constexpr std::uint32_t Rgb(std::uint32_t n) { return CTextStyle::kRgb | n; }

} // namespace

// A carriage return only moves the output position to column 0; characters are replaced as new
// ones arrive. In "abc\rxy\n" x and y replace a and b, c stays, and the line break ends the line
// without cutting it, giving "xyc\n". Erase codes act from the current position: mode 0 or none
// clears to the end, 1 blanks what is before it, 2 clears the line. The oversized parameter must
// not wrap round into one of these modes, so nothing is erased there.
TEST(OutputStore, LineBreaksAndCarriageReturnsActAsInATerminal)
{
    struct CASE
    {
        // Each element is one Append call. "three\r" followed by "\nfour" shows that a carriage
        // return at the end of a chunk must still pair with a line break in the next one.
        std::vector<const char*> vecAppends;
        const char* pszText;
    } cases[] = {
        { { "one\r\ntwo\n" }, "one\ntwo\n" },
        { { "abc\rxy\n" }, "xyc\n" },
        { { "10%\r20%\r100%" }, "100%" },
        { { "[##  ] 50%\r[####] 100%\ndone" }, "[####] 100%\ndone" },
        { { "three\r", "\nfour" }, "three\nfour" },
        { { "three\r", "X" }, "Xhree" },
        { { "a\r\r\nb" }, "a\nb" },
        { { "100%\r50%\x1b[K" }, "50%" },
        { { "100%\r50%\x1b[0K!" }, "50%!" },
        { { "abcdef\r\x1b[2Kxy" }, "xy" },
        { { "abcdef\x1b[1Kxy" }, "      xy" },
        { { "abc\r\x1b[77777777777Kx" }, "xbc" },
        { { "tab\there\a\x0e\x0f\x7f!" }, "tab\there!" },
    };
    for (const CASE& c : cases) {
        COutputStore store;
        std::string strAll;
        for (const char* psz : c.vecAppends) {
            store.Append(QString::fromUtf8(psz));
            strAll += psz;
        }
        EXPECT_EQ(Text(store), c.pszText) << strAll;
        // Length counts QString's UTF-16 units, not the bytes of the UTF-8 input.
        EXPECT_EQ(store.Length(), store.Text().size()) << strAll;
    }
}

// Colons bind sub-parameters to one code while semicolons separate codes: 4:0 turns underline off.
// An extended colour takes just its own arguments, so in 48;2;1;2;3;1 the colour is 0x010203 and
// the last 1 is bold. In 38:2::10:20:30 the empty field is the colour space and is skipped,
// leaving 0x0A141E.
TEST(OutputStore, StyleCodesSetTheStyleOfWhatFollows)
{
    struct CASE
    {
        const char* pszName;
        std::vector<const char*> vecAppends;
        const char* pszText;
        // Counted in the visible text, without the escape sequences: in "warning: x" column 9 is
        // the x after the reset.
        int nColumn;
        CTextStyle style;
    } cases[] = {
        { "bold", { "a\x1b[1mb" }, "ab", 1, Make(CTextStyle::kBold) },
        { "dim", { "\x1b[2mb" }, "b", 0, Make(CTextStyle::kDim) },
        { "italic", { "\x1b[3mb" }, "b", 0, Make(CTextStyle::kItalic) },
        { "underline", { "\x1b[4mb" }, "b", 0, Make(CTextStyle::kUnderline) },
        { "underline off by 4:0", { "\x1b[4m\x1b[4:0mb" }, "b", 0, Make(0) },
        { "inverse", { "\x1b[7mb" }, "b", 0, Make(CTextStyle::kInverse) },
        { "gcc's bold magenta", { "\x1b[01;35m\x1b[Kwarning:\x1b[m\x1b[K x" }, "warning: x", 0, Make(CTextStyle::kBold, Idx(5)) },
        { "reset after it", { "\x1b[01;35m\x1b[Kwarning:\x1b[m\x1b[K x" }, "warning: x", 9, Make(0) },
        { "bright foreground", { "\x1b[92mb" }, "b", 0, Make(0, Idx(10)) },
        { "background", { "\x1b[41mb" }, "b", 0, Make(0, 0, Idx(1)) },
        { "bright background", { "\x1b[103mb" }, "b", 0, Make(0, 0, Idx(11)) },
        { "256 colours", { "\x1b[38;5;208mb" }, "b", 0, Make(0, Idx(208)) },
        { "256 colours, colons", { "\x1b[48:5:17mb" }, "b", 0, Make(0, 0, Idx(17)) },
        { "24-bit", { "\x1b[38;2;255;128;1mb" }, "b", 0, Make(0, Rgb(0xFF8001)) },
        { "24-bit, colons with colour space", { "\x1b[38:2::10:20:30mb" }, "b", 0, Make(0, Rgb(0x0A141E)) },
        { "24-bit background, then bold", { "\x1b[48;2;1;2;3;1mb" }, "b", 0, Make(CTextStyle::kBold, 0, Rgb(0x010203)) },
        { "attributes off", { "\x1b[1;2;3;4;7m\x1b[22;23;24;27mb" }, "b", 0, Make(0) },
        { "default colours", { "\x1b[31;42m\x1b[39;49mb" }, "b", 0, Make(0) },
        { "cut inside the sequence", { "x\x1b[3", "1mred" }, "xred", 1, Make(0, Idx(1)) },
        { "cut after ESC", { "x\x1b", "[1mb" }, "xb", 1, Make(CTextStyle::kBold) },
        { "cut in the parameters", { "\x1b[38;2;", "1;2;", "3mb" }, "b", 0, Make(0, Rgb(0x010203)) },
        { "empty resets", { "\x1b[1m\x1b[mb" }, "b", 0, Make(0) },
        { "blink is not shown", { "\x1b[5mb" }, "b", 0, Make(0) },
    };
    for (const CASE& c : cases) {
        COutputStore store;
        for (const char* psz : c.vecAppends)
            store.Append(QString::fromUtf8(psz));
        EXPECT_EQ(Text(store), c.pszText) << c.pszName;
        // EndLine is one past the last line, and the rows here give a single line of text.
        const CTextStyle s = StyleAtColumn(store, store.EndLine() - 1, c.nColumn);
        EXPECT_EQ(s.m_nFlags, c.style.m_nFlags) << c.pszName;
        EXPECT_EQ(s.m_nForeground, c.style.m_nForeground) << c.pszName;
        EXPECT_EQ(s.m_nBackground, c.style.m_nBackground) << c.pszName;
    }
}

// A sequence must vanish whole, wherever a chunk boundary cuts it, and leave the text around it.
// Title and hyperlink strings end at BEL or at ESC backslash; an unfinished one ends at the line
// break, which is itself kept, so it cannot swallow the rest of the output.
TEST(OutputStore, OtherEscapeSequencesAreConsumed)
{
    struct CASE
    {
        const char* pszName;
        // Where a hex digit follows ESC the literal is split, as in "\x1b" "7c": C++ would
        // otherwise read \x1b7c as one escape.
        std::vector<const char*> vecAppends;
        const char* pszText;
    } cases[] = {
        { "cursor moves", { "a\x1b[2Ab\x1b[10;5Hc\x1b[3Dd\x1b[Ge" }, "abcde" },
        { "erase display", { "a\x1b[2Jb" }, "ab" },
        { "private modes", { "\x1b[?25la\x1b[?1049hb" }, "ab" },
        { "window title, BEL", { "\x1b]0;make: building\x07text" }, "text" },
        { "window title, ST", { "\x1b]2;title\x1b\\text" }, "text" },
        { "hyperlink envelope", { "see \x1b]8;;https://example.org/doc\x1b\\the docs\x1b]8;;\x1b\\." }, "see the docs." },
        { "hyperlink cut across appends", { "\x1b]8;;http", "s://x\x1b", "\\link\x1b]8;;\x07" }, "link" },
        { "charset selection", { "\x1b(Ba\x1b)0b\x1b(", "Bc" }, "abc" },
        { "keypad and save cursor", { "\x1b=a\x1b>b\x1b" "7c\x1b" "8d" }, "abcd" },
        { "device control string", { "\x1bPq#0;1\x1b\\x" }, "x" },
        { "a stray ESC ends at the line break", { "\x1b]never ended\nnext" }, "\nnext" },
    };
    for (const CASE& c : cases) {
        COutputStore store;
        for (const char* psz : c.vecAppends)
            store.Append(QString::fromUtf8(psz));
        EXPECT_EQ(Text(store), c.pszText) << c.pszName;
    }
}

TEST(OutputStore, TheNewestTextIsKeptAndAMarkerCountsWhatLeft)
{
    COutputStore store;
    store.SetLimit(1000);
    QString strEvicted;
    // The sink gets the text in the order it leaves, so appending the pieces rebuilds the start of
    // the output.
    store.SetEvictedSink([&](const QString& s) { strEvicted += s; });
    std::string strAll;
    // Enough lines to take the marker's count from one digit to five, changing its own length on
    // the way.
    for (int i = 0; i < 20000; ++i) {
        const std::string strLine = "line " + std::to_string(i) + "\n";
        strAll += strLine;
        store.Append(QString::fromStdString(strLine));
        // The length is counted, not measured: it must stay the text's
        // while the marker's count grows by digits.
        ASSERT_EQ(store.Length(), store.Text().size()) << i;
    }
    store.Append(QStringLiteral("the last line"));
    strAll += "the last line";
    EXPECT_LE(store.Length(), 1000);
    // The lower bound catches eviction that throws away much more than the limit asks for; the
    // marker's own text counts towards the length.
    EXPECT_GT(store.Length(), 900);
    EXPECT_EQ(store.Length(), store.Text().size());
    ASSERT_TRUE(store.HasMarker());
    const QString strText = store.Text();
    EXPECT_TRUE(strText.endsWith(QStringLiteral("line 19999\nthe last line")));
    // Everything that left, then what is held, is the whole output.
    EXPECT_EQ((strEvicted + store.HeldText()).toStdString(), strAll);
    // A line counts as having left once its line break has.
    const int nLeft = strEvicted.count(QLatin1Char('\n'));
    EXPECT_EQ(store.DroppedLines(), nLeft);
    EXPECT_EQ(strText.section(QLatin1Char('\n'), 0, 0).toStdString(),
              "[" + std::to_string(nLeft) + " earlier lines left the pane; Ctrl+S saves the whole output]");
    // Row 0 is the marker, so the first held line is row 1.
    EXPECT_EQ(store.RowText(1).toString(), store.Line(store.FirstLine()).toString());
    // Lines keep their numbers when earlier ones leave: after n have gone, the first one held is
    // line n, counting from 0.
    EXPECT_EQ(store.FirstLine(), nLeft);

    // A single line longer than the limit keeps its end.
    COutputStore wide;
    wide.SetLimit(1000);
    // Each append is 1024 characters, more than the limit by itself, and has no line break, so the
    // cut has to fall inside a line. The last one has i = 1023: 1023 % 26 is 9, the letter j, and
    // 1023 % 10 is 3, hence the ending "jjjj3".
    for (int i = 0; i < 1024; ++i)
        wide.Append(QString(1023, QLatin1Char('a' + i % 26)) + QLatin1Char('0' + i % 10));
    EXPECT_LE(wide.Length(), 1000);
    EXPECT_GT(wide.Length(), 800);
    EXPECT_TRUE(wide.Text().endsWith(QStringLiteral("jjjj3")));
    // Only characters of the one line left: the marker names no lines.
    EXPECT_TRUE(wide.MarkerText().contains(QStringLiteral(" earlier characters left the pane")));
    EXPECT_FALSE(wide.MarkerText().contains(QStringLiteral("lines")));
    EXPECT_EQ(wide.Length(), wide.Text().size());

    // One line that left is "line", not "lines".
    COutputStore one;
    one.SetLimit(100);
    // The first line and its break take 101 characters, over the limit on their own.
    one.Append(QString(100, QLatin1Char('x')) + QStringLiteral("\nsecond\n"));
    EXPECT_EQ(one.MarkerText().toStdString(), "[1 earlier line left the pane; Ctrl+S saves the whole output]");
    EXPECT_EQ(one.Length(), one.Text().size());
}

TEST(OutputStore, UserEditsChangeTheHeldLines)
{
    COutputStore store;
    store.Append(QString::fromUtf8("abc\n\x1b[31mdef\x1b[m\nghi"));
    // Offset 5 lies between d and e: "abc" and its break fill 0 to 3, and d is at 4. The inserted
    // break splits the line, and "ef" must take its red along to the new one.
    ASSERT_TRUE(store.Insert(5, QStringLiteral("X\nY")));
    EXPECT_EQ(Text(store), "abc\ndX\nYef\nghi");
    EXPECT_EQ(store.RowCount(), 4);
    EXPECT_EQ(store.Line(2).toString().toStdString(), "Yef");
    EXPECT_EQ(StyleAtColumn(store, 2, 1).m_nForeground, Idx(1));
    // The second argument is an end offset, not a length: offsets 2 to 5 go, which are c, the
    // break, d and X. The break at 6 stays and now ends "ab".
    ASSERT_TRUE(store.Remove(2, 6));
    EXPECT_EQ(Text(store), "ab\nYef\nghi");
    EXPECT_EQ(StyleAtColumn(store, 1, 2).m_nForeground, Idx(1));
    EXPECT_EQ(StyleAtColumn(store, 2, 0).m_nForeground, 0u);
    // Output still goes to the end.
    store.Append(QStringLiteral("!\n"));
    EXPECT_EQ(Text(store), "ab\nYef\nghi!\n");
    int nRow = 0, nColumn = 0;
    // Line breaks count as one offset each: "ab" and its break take 0 to 2, "Yef" and its break 3
    // to 6, so 8 is the h of the third row.
    store.RowOfOffset(8, nRow, nColumn);
    EXPECT_EQ(nRow, 2);
    EXPECT_EQ(nColumn, 1);
    EXPECT_EQ(store.OffsetOfRow(2, 1), 8);

    // A line break typed after the place a carriage return left the output
    // at ends the overwrite: the next output starts the new last line.
    COutputStore progress;
    progress.Append(QStringLiteral("abcd\rx"));
    ASSERT_EQ(Text(progress), "xbcd");
    // Offset 4 is the end of the text, while the output position is still at column 1, after the
    // x.
    ASSERT_TRUE(progress.Insert(4, QStringLiteral("\n")));
    progress.Append(QStringLiteral("YZ"));
    EXPECT_EQ(Text(progress), "xbcd\nYZ");
    EXPECT_EQ(progress.RowCount(), 2);
    // Typed within the line, the overwrite goes on.
    progress.Append(QStringLiteral("\r1"));
    // The last line is "1Z" at offsets 5 and 6, so 7 is its end. The output position stays at
    // column 1, and the 2 then replaces the Z, not the typed dash.
    ASSERT_TRUE(progress.Insert(7, QStringLiteral("-")));
    progress.Append(QStringLiteral("2"));
    EXPECT_EQ(Text(progress), "xbcd\n12-");

    // The marker line is not the user's.
    store.SetLimit(8);
    // Lowering the limit evicts at once, without waiting for an append. The marker stays even
    // though it is longer than the limit of 8.
    ASSERT_TRUE(store.HasMarker());
    EXPECT_FALSE(store.Insert(0, QStringLiteral("x")));
    EXPECT_FALSE(store.Remove(0, 1));
}

TEST(OutputStore, ToolTextIsLiteralAndInTheToolStyle)
{
    COutputStore store;
    store.Append(QString::fromUtf8("\x1b[31mred "));
    // With true as the second argument the escape sequence is not interpreted: the ESC and the
    // carriage return are dropped, "[1m" stays as text and the line break still works. Bold must
    // not leak into the child's style.
    store.Append(QString::fromUtf8("== step \x1b[1m\r\n"), true);
    store.Append(QStringLiteral("more"));
    EXPECT_EQ(Text(store), "red == step [1m\nmore");
    EXPECT_TRUE(StyleAtColumn(store, 0, 5).Has(CTextStyle::kTool));
    EXPECT_EQ(StyleAtColumn(store, 0, 5).m_nForeground, 0u);
    // The child's own style goes on after the tool's line.
    EXPECT_EQ(StyleAtColumn(store, 1, 0).m_nForeground, Idx(1));
    EXPECT_FALSE(StyleAtColumn(store, 1, 0).Has(CTextStyle::kTool));
}
