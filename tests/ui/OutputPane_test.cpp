// The output pane with real child processes writing into it, shown
// offscreen: what it keeps, how it paints styles and links, and what find,
// save and the editor links do.
#include "exec/ProcessRunner.h"
#include "ui/MsgOutPut.h"
#include "ui/OutputFindBar.h"
#include "modal_catcher.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the URLs the desktop would open.
class CUrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void Open(const QUrl& url) { m_vecUrls.push_back(url); }

public:
    std::vector<QUrl> m_vecUrls;
};

class OutputPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Relative locations in the output are relative to the directory
        // the step runs in, the current one.
        m_strOldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_pane.SetLimitText(1048576);
        // Glyphs without smoothing, so painted pixels carry exactly the
        // colour asked for.
        QFont font = m_pane.font();
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPointSize(11);
        m_pane.setFont(font);
        m_pane.resize(520, 460);
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }
    void TearDown() override { QDir::setCurrent(m_strOldDir); }

    std::string Path(const std::string& strName) const { return m_dir.filePath(QString::fromStdString(strName)).toStdString(); }

    // Runs a shell script in the temporary directory, its output into the pane.
    DWORD RunScript(const std::string& strBody)
    {
        const std::string strPath = Path("step" + std::to_string(m_nScripts++) + ".sh");
        EXPECT_TRUE(WriteTextFile(strPath, "#!/bin/sh\n" + strBody + "\n", true));
        CProcessRunner runner(strPath.c_str(), &m_pane);
        const DWORD dwCode = runner.Run();
        EXPECT_TRUE(m_pane.WaitForIndex());
        return dwCode;
    }

    // The pane's viewport as painted now.
    QImage Paint()
    {
        QTest::qWait(40); // one frame
        return m_pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::string Text() const { return m_pane.toPlainText().toStdString(); }
    int OffsetOf(const char* pszText) const { return static_cast<int>(m_pane.toPlainText().indexOf(QString::fromUtf8(pszText))); }

    QTemporaryDir m_dir;
    QString m_strOldDir;
    CMsgOutPut m_pane;
    int m_nScripts = 0;
};

// Pixels of exactly one colour in a rectangle of an image.
int CountColour(const QImage& image, const QRect& rc, QRgb rgb)
{
    int n = 0;
    const QRect r = rc.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    }
    return n;
}

// TRUE when some pixel row of the rectangle is one unbroken line of the colour.
bool HasHorizontalLine(const QImage& image, const QRect& rc, QRgb rgb)
{
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
        bool bAll = true;
        for (int x = rc.left(); x <= rc.right() && bAll; ++x)
            bAll = (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
        if (bAll)
            return true;
    }
    return false;
}

double Luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The rectangle covering the characters [nFrom, nTo) of one line.
QRect SpanRect(CMsgOutPut& pane, int nFrom, int nTo)
{
    return pane.CharacterRect(nFrom).united(pane.CharacterRect(nTo - 1));
}

// Waits until the find bar's search has read the whole log and the bar has
// shown what it found.
void Settle(COutputFindBar* pBar)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pBar->IsSearching(); }, 10000));
    QTest::qWait(120);
}

} // namespace

TEST_F(OutputPaneTest, ProgressLinesShowTheirLastStateAndCarriageReturnLineFeedIsOneBreak)
{
    // Each printf is its own read: the child sleeps between them.
    EXPECT_EQ(RunScript("printf 'step 1\\r\\n'\n"
                        "printf '[    ]   0%%'; sleep 0.05\n"
                        "printf '\\r[##  ]  50%%'; sleep 0.05\n"
                        "printf '\\r[####] 100%%\\r'; sleep 0.05\n"
                        "printf '\\ndone\\r'; sleep 0.05\n"
                        "printf '\\n'"),
              0u);
    EXPECT_EQ(Text(), "step 1\n[####] 100%\ndone\n");
}

// A character cut at the end of a read shows whole once the rest comes, and
// as one replacement character when the child ends before it does.
TEST_F(OutputPaneTest, ACharacterCutBetweenReadsShowsWholeOrAsOneReplacement)
{
    EXPECT_EQ(RunScript("printf 'euro \\342\\202'; sleep 0.05; printf '\\254\\n'"), 0u);
    EXPECT_EQ(Text(), "euro \u20ac\n");
    m_pane.clear();
    EXPECT_EQ(RunScript("printf 'cut \\342\\202'"), 0u);
    EXPECT_EQ(m_pane.toPlainText(), QStringLiteral("cut \uFFFD"));
}

// The log keeps the child's bytes as it wrote them, also those that are no
// UTF-8 and a character written in two halves; the pane shows each byte that
// is no UTF-8 as U+FFFD, and a character cut for good by a NUL as one.
TEST_F(OutputPaneTest, TheLogKeepsTheChildsBytesAndThePaneShowsThemDecoded)
{
    EXPECT_EQ(RunScript("printf 'caf\\351 \\377\\neuro \\342\\202'; sleep 0.05; printf '\\254\\n'\n"
                        "printf 'cut \\342\\000gone\\nnext\\n'"),
              0u);
    std::string strLog;
    m_pane.Log().Read(0, static_cast<size_t>(m_pane.Log().Size()), strLog);
    EXPECT_EQ(strLog, "caf\xE9 \xFF\neuro \xE2\x82\xAC\ncut \xEF\xBF\xBD");
    EXPECT_EQ(m_pane.toPlainText(), QStringLiteral("caf\uFFFD \uFFFD\neuro \u20ac\ncut \uFFFD"));
    // Find looks for what the pane shows: each U+FFFD, whatever bytes it
    // stands for in the log.
    m_pane.setFocus();
    QTest::keyClick(&m_pane, Qt::Key_F, Qt::ControlModifier);
    COutputFindBar* pBar = m_pane.FindBar();
    // Typed as a key with that text: the test's key names are ASCII only.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\uFFFD"));
    QApplication::sendEvent(pBar->Edit(), &key);
    Settle(pBar);
    EXPECT_EQ(pBar->Status().toStdString(), "1 of 3");
    pBar->CaseToggle()->click();
    Settle(pBar);
    EXPECT_EQ(pBar->Status().toStdString(), "1 of 3") << "with Match case";
}

TEST_F(OutputPaneTest, EscapeSequencesFromAChildAreReadWholeAcrossReads)
{
    struct CASE
    {
        const char* pszName;
        std::vector<const char*> vecWrites; // printf formats, one read each
        const char* pszText;
        const char* pszStyled; // the text whose style is checked
        std::uint8_t nFlags;
        std::uint32_t nForeground;
        std::uint32_t nBackground;
    } cases[] = {
        { "gcc's colours", { "\\033[01;31m\\033[Kerror:\\033[m\\033[K x\\n" }, "error: x\n", "error", CTextStyle::kBold, CTextStyle::kIndexed | 1, CTextStyle::kDefault },
        { "SGR cut after ESC", { "a\\033", "[4munder\\033[m\\n" }, "aunder\n", "under", CTextStyle::kUnderline, CTextStyle::kDefault, CTextStyle::kDefault },
        { "SGR cut in its parameters", { "\\033[38;2;10", ";20;30mrgb\\033[m\\n" }, "rgb\n", "rgb", 0, CTextStyle::kRgb | 0x0A141E, CTextStyle::kDefault },
        { "256 colours cut before m", { "\\033[48;5;208", "minv\\033[0m\\n" }, "inv\n", "inv", 0, CTextStyle::kDefault, CTextStyle::kIndexed | 208 },
        { "dim italic inverse", { "\\033[2;3;7mdiv\\033[m\\n" }, "div\n", "div", CTextStyle::kDim | CTextStyle::kItalic | CTextStyle::kInverse, CTextStyle::kDefault, CTextStyle::kDefault },
        { "window title cut in two", { "\\033]0;make: sub", "dir\\007title gone\\n" }, "title gone\n", nullptr, 0, 0, 0 },
        { "hyperlink envelope", { "\\033]8;;file:///x\\033\\\\link\\033]8;;\\033\\\\\\n" }, "link\n", nullptr, 0, 0, 0 },
        { "cursor moves and charset", { "\\033[2A\\033[3Ga\\033(B\\033[?25lb\\n" }, "ab\n", nullptr, 0, 0, 0 },
        { "a character cut between reads", { "\\303", "\\251\\033[1m\\342\\202", "\\254\\033[m\\n" }, "\u00e9\u20ac\n", "\u20ac", CTextStyle::kBold, CTextStyle::kDefault, CTextStyle::kDefault },
    };
    for (const CASE& c : cases) {
        m_pane.clear();
        std::string strScript;
        for (const char* pszWrite : c.vecWrites)
            strScript += std::string("printf '") + pszWrite + "'; sleep 0.03\n";
        EXPECT_EQ(RunScript(strScript), 0u) << c.pszName;
        EXPECT_EQ(Text(), c.pszText) << c.pszName;
        if (!c.pszStyled)
            continue;
        const std::vector<CLOGSPAN> spans = m_pane.ShownLine(0).vecSpans;
        const int nColumn = OffsetOf(c.pszStyled);
        ASSERT_GE(nColumn, 0) << c.pszName;
        bool bFound = false;
        for (const CLOGSPAN& span : spans) {
            if (nColumn < span.nFrom || nColumn >= span.nTo)
                continue;
            bFound = true;
            const CTextStyle& style = span.style;
            EXPECT_EQ(style.m_nFlags, c.nFlags) << c.pszName;
            EXPECT_EQ(style.m_nForeground, c.nForeground) << c.pszName;
            EXPECT_EQ(style.m_nBackground, c.nBackground) << c.pszName;
        }
        EXPECT_TRUE(bFound) << c.pszName;
    }
}

TEST_F(OutputPaneTest, TheSixteenColoursArePaintedReadablyOnLightAndDarkPanes)
{
    struct PALETTE
    {
        const char* pszName;
        QColor base;
        QColor text;
    } palettes[] = {
        { "light", QColor(0xFF, 0xFF, 0xFF), QColor(0, 0, 0) },
        { "dark", QColor(0x1E, 0x1E, 0x1E), QColor(0xDD, 0xDD, 0xDD) },
    };
    for (const PALETTE& p : palettes) {
        QPalette pal = m_pane.palette();
        pal.setColor(QPalette::Base, p.base);
        pal.setColor(QPalette::Text, p.text);
        m_pane.setPalette(pal);
        m_pane.clear();
        std::string strScript = "printf '";
        for (int i = 0; i < 16; ++i)
            strScript += "\\033[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) + "mMMMM\\033[m\\n";
        strScript += "'";
        ASSERT_EQ(RunScript(strScript), 0u);
        m_pane.verticalScrollBar()->setValue(0);
        const QImage image = Paint();
        std::vector<QRgb> vecSeen;
        for (int i = 0; i < 16; ++i) {
            const QRect rc = SpanRect(m_pane, i * 5, i * 5 + 4);
            ASSERT_TRUE(m_pane.viewport()->rect().contains(rc)) << p.pszName << " colour " << i;
            // The colour most painted in the row that is not the background.
            QRgb best = 0;
            int nBest = 0;
            for (int y = rc.top(); y <= rc.bottom(); ++y) {
                for (int x = rc.left(); x <= rc.right(); ++x) {
                    const QRgb rgb = image.pixel(x, y);
                    if ((rgb & 0xFFFFFF) == (p.base.rgb() & 0xFFFFFF))
                        continue;
                    const int n = CountColour(image, rc, rgb);
                    if (n > nBest) {
                        nBest = n;
                        best = rgb;
                    }
                }
            }
            ASSERT_GT(nBest, 10) << p.pszName << " colour " << i << " painted nothing";
            EXPECT_GE(Contrast(QColor(best), p.base), 3.0) << p.pszName << " colour " << i << " " << std::hex << best;
            for (QRgb seen : vecSeen)
                EXPECT_NE(best, seen) << p.pszName << " colour " << i << " looks like an earlier one";
            vecSeen.push_back(best);
        }
    }
}

TEST_F(OutputPaneTest, ColoursOfTheLargerTablesAndExactColoursArePaintedAsNamed)
{
    struct CASE
    {
        const char* pszCode;
        QRgb rgb;
        bool bBackground;
    } cases[] = {
        { "38;5;208", qRgb(255, 135, 0), false },  // the colour cube
        { "38;5;21", qRgb(0, 0, 255), false },
        { "38;5;244", qRgb(128, 128, 128), false }, // the grey ramp
        { "38;2;40;120;255", qRgb(40, 120, 255), false },
        { "48;5;196", qRgb(255, 0, 0), true },
        { "48;2;1;130;7", qRgb(1, 130, 7), true },
    };
    std::string strScript = "printf '";
    for (const CASE& c : cases)
        strScript += std::string("\\033[") + c.pszCode + "mMMMM\\033[m\\n";
    strScript += "'";
    ASSERT_EQ(RunScript(strScript), 0u);
    m_pane.verticalScrollBar()->setValue(0);
    const QImage image = Paint();
    int nRow = 0;
    for (const CASE& c : cases) {
        const QRect rc = SpanRect(m_pane, nRow * 5, nRow * 5 + 4);
        ++nRow;
        const int nPixels = CountColour(image, rc, c.rgb);
        if (c.bBackground)
            EXPECT_GT(nPixels, rc.width() * rc.height() / 2) << c.pszCode;
        else
            EXPECT_GT(nPixels, 10) << c.pszCode;
    }
}

TEST_F(OutputPaneTest, UnderlinedTextAndLinksArePaintedUnderlined)
{
    ASSERT_TRUE(WriteTextFile(Path("src/a.c"), "int x;\n"));
    ASSERT_EQ(RunScript("printf 'MMMMMMMM\\n\\033[4mMMMMMMMM\\033[m\\n'\n"
                        "echo 'src/a.c:3:1: error: here'\n"
                        "echo 'src/b.c:3:1: error: gone'"),
              0u);
    m_pane.verticalScrollBar()->setValue(0);
    const QImage image = Paint();
    const QRgb text = m_pane.palette().color(QPalette::Text).rgb();
    struct CASE
    {
        const char* pszName;
        const char* pszAt;
        int nOccurrence; // which of the places holding pszAt
        int nLength;
        bool bUnderlined;
    } cases[] = {
        { "plain", "MMMMMMMM", 0, 8, false },
        { "SGR 4", "MMMMMMMM", 1, 8, true },
        { "link to a file that exists", "src/a.c:3:1", 0, 11, true },
        { "no link to a missing file", "src/b.c:3:1", 0, 11, false },
    };
    for (const CASE& c : cases) {
        const QString strText = m_pane.toPlainText();
        qsizetype nFound = strText.indexOf(QLatin1String(c.pszAt));
        for (int i = 0; i < c.nOccurrence && nFound >= 0; ++i)
            nFound = strText.indexOf(QLatin1String(c.pszAt), nFound + 1);
        const int nFrom = static_cast<int>(nFound);
        ASSERT_GE(nFrom, 0) << c.pszName;
        QRect rc = SpanRect(m_pane, nFrom, nFrom + c.nLength);
        rc.adjust(1, 0, -1, 0);
        EXPECT_EQ(HasHorizontalLine(image, rc, text), c.bUnderlined) << c.pszName;
    }
}

TEST_F(OutputPaneTest, F4StepsThroughTheLocationsOfFilesThatExistInOrder)
{
    for (const char* pszFile : { "src/main.c", "src/util.h", "src/lib.rs", "tools/gen.py", "Makefile" })
        ASSERT_TRUE(WriteTextFile(Path(pszFile), "x\n"));
    ASSERT_EQ(RunScript("echo 'In file included from src/main.c:2:'\n"
                        "echo 'src/util.h:7:5: error: expected ;'\n"
                        "echo 'src/missing.c:1:1: error: not here'\n"
                        "echo 'error[E0308]: mismatched types'\n"
                        "echo '   --> src/lib.rs:3:9'\n"
                        "echo 'Traceback (most recent call last):'\n"
                        "echo '  File \"tools/gen.py\", line 12, in <module>'\n"
                        "echo '  File \"gone.py\", line 1, in <module>'\n"
                        "echo 'make: *** [Makefile:12: all] Error 1'"),
              0u);
    const std::vector<std::string> vecOrder = { "src/main.c:2", "src/util.h:7:5", "src/lib.rs:3:9", "tools/gen.py", "Makefile:12" };
    m_pane.setFocus();
    m_pane.SetSelection(0, 0);
    // Forward twice round, so the step from the last to the first is seen.
    for (size_t i = 0; i < 2 * vecOrder.size(); ++i) {
        QTest::keyClick(&m_pane, Qt::Key_F4);
        EXPECT_EQ(m_pane.SelectedText().toStdString(), vecOrder[i % vecOrder.size()]) << "F4 number " << i + 1;
    }
    // Back from the first: the last, then on backwards.
    m_pane.SetSelection(0, 0);
    QTest::keyClick(&m_pane, Qt::Key_F4);
    for (size_t i = 0; i < vecOrder.size(); ++i) {
        QTest::keyClick(&m_pane, Qt::Key_F4, Qt::ShiftModifier);
        EXPECT_EQ(m_pane.SelectedText().toStdString(), vecOrder[(2 * vecOrder.size() - 1 - i) % vecOrder.size()]) << "Shift+F4 number " << i + 1;
    }
    // Without any location, F4 leaves the selection alone.
    m_pane.clear();
    m_pane.AppendText("nothing here\nsrc/missing.c:1:1: error\n");
    ASSERT_TRUE(m_pane.WaitForIndex());
    m_pane.SetSelection(1, 3);
    QTest::keyClick(&m_pane, Qt::Key_F4);
    EXPECT_EQ(m_pane.SelectionAnchor(), 1);
    EXPECT_EQ(m_pane.CaretPosition(), 3);
}

TEST_F(OutputPaneTest, AClickOpensTheLocationThroughTheEditorCommand)
{
    ASSERT_TRUE(WriteTextFile(Path("src/main.c"), "int main;\n"));
    ASSERT_TRUE(WriteTextFile(Path("tool.py"), "x\n"));
    const std::string strRecord = Path("args.txt");
    ASSERT_TRUE(WriteTextFile(Path("editor.sh"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + strRecord + ".part'\nmv '" + strRecord + ".part' '" + strRecord + "'\n", true));
    ASSERT_EQ(RunScript("echo 'src/main.c:12:5: error: x'\necho '  File \"tool.py\", line 7, in f'"), 0u);
    const std::string strMain = QDir::cleanPath(QString::fromStdString(Path("src/main.c"))).toStdString();
    const std::string strTool = QDir::cleanPath(QString::fromStdString(Path("tool.py"))).toStdString();

    struct CASE
    {
        const char* pszName;
        const char* pszEditor; // FORGEKIT_EDITOR, {} for the editor script
        const char* pszVisual;
        const char* pszClickAt;
        std::string strArguments;
    } cases[] = {
        { "fields", "{} --line {line} '+{line}:{column}' {file}", nullptr, "main.c:12", "--line\n12\n+12:5\n" + strMain + "\n" },
        { "no file field: the file comes last", "{} -g", nullptr, "main.c:12", "-g\n" + strMain + "\n" },
        { "no column: column 1", "{} {file}:{line}:{column}", nullptr, "tool.py", strTool + ":7:1\n" },
        { "VISUAL when FORGEKIT_EDITOR is empty", "", "{} --wait", "main.c:12", "--wait\n" + strMain + "\n" },
    };
    for (const CASE& c : cases) {
        QFile::remove(QString::fromStdString(strRecord));
        auto fill = [&](const char* psz) -> std::string {
            if (!psz)
                return std::string();
            std::string s = psz;
            const size_t n = s.find("{}");
            if (n != std::string::npos)
                s.replace(n, 2, "'" + Path("editor.sh") + "'");
            return s;
        };
        const std::string strEditor = fill(c.pszEditor);
        const std::string strVisual = fill(c.pszVisual);
        CScopedEnv editor("FORGEKIT_EDITOR", strEditor.c_str());
        CScopedEnv visual("VISUAL", c.pszVisual ? strVisual.c_str() : nullptr);
        const int nLength = m_pane.GetTextLength();

        const int nAt = OffsetOf(c.pszClickAt) + 2;
        m_pane.EnsureVisible(nAt);
        QTest::mouseClick(m_pane.viewport(), Qt::LeftButton, Qt::NoModifier, m_pane.CharacterRect(nAt).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(strRecord)); }, 5000)) << c.pszName;
        EXPECT_EQ(ReadTextFile(strRecord), c.strArguments) << c.pszName;
        EXPECT_EQ(m_pane.GetTextLength(), nLength) << c.pszName << ": the pane said something";
    }

    // Without either variable the desktop opens the file: through the
    // toolkit where the system has no opener of its own on PATH (an opener
    // that is there is started as in EditorLauncher_test).
    {
        CScopedEnv editor("FORGEKIT_EDITOR", nullptr);
        CScopedEnv visual("VISUAL", nullptr);
        const std::string strNoOpener = Path("no-opener");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strNoOpener)));
        CScopedEnv path("PATH", strNoOpener.c_str());
        CUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        const int nAt = OffsetOf("main.c:12") + 2;
        QTest::mouseClick(m_pane.viewport(), Qt::LeftButton, Qt::NoModifier, m_pane.CharacterRect(nAt).center());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        EXPECT_EQ(catcher.m_vecUrls, std::vector<QUrl> { QUrl::fromLocalFile(QString::fromStdString(strMain)) });
    }

    // A click beside the link opens nothing.
    {
        QFile::remove(QString::fromStdString(strRecord));
        const std::string strEditor = "'" + Path("editor.sh") + "'";
        CScopedEnv editor("FORGEKIT_EDITOR", strEditor.c_str());
        const int nAt = OffsetOf("error: x") + 3;
        QTest::mouseClick(m_pane.viewport(), Qt::LeftButton, Qt::NoModifier, m_pane.CharacterRect(nAt).center());
        QTest::qWait(300);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(strRecord)));
    }

    // A command that cannot start says so in the pane, on a line of its own.
    struct FAILURE
    {
        const char* pszEditor;
        const char* pszMessage;
    } failures[] = {
        { "/nonexistent/editor {file}", "The editor could not be started: /nonexistent/editor {file}: " },
        { "'unclosed {file}", "The editor command cannot be read: 'unclosed {file}" },
    };
    for (const FAILURE& f : failures) {
        CScopedEnv editor("FORGEKIT_EDITOR", f.pszEditor);
        m_pane.AppendText("partial line");
        ASSERT_TRUE(m_pane.WaitForIndex());
        EXPECT_TRUE(m_pane.OpenLinkAt(OffsetOf("main.c:12")));
        const QStringList lines = m_pane.toPlainText().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(lines.size() - 3).toStdString(), "partial line") << f.pszEditor;
        EXPECT_EQ(lines.at(lines.size() - 2).left(static_cast<int>(std::strlen(f.pszMessage))).toStdString(), f.pszMessage);
        EXPECT_TRUE(lines.back().isEmpty());
    }
}

TEST_F(OutputPaneTest, FindHighlightsEveryMatchStepsWithWrapAroundAndEscReturnsToThePane)
{
    ASSERT_EQ(RunScript("echo 'compiling a.c'\necho 'a.c:1: Error one'\necho 'linking'\necho 'b.c:2: error two'\necho 'c.c:3: ERROR three'"), 0u);
    m_pane.setFocus();
    m_pane.SetSelection(0, 0);
    QTest::keyClick(&m_pane, Qt::Key_F, Qt::ControlModifier);
    COutputFindBar* pBar = m_pane.FindBar();
    ASSERT_TRUE(pBar->isVisible());
    EXPECT_TRUE(pBar->Edit()->hasFocus());
    EXPECT_TRUE(m_pane.rect().contains(pBar->geometry()));
    EXPECT_LE(m_pane.viewport()->geometry().bottom(), pBar->geometry().top());

    // Incremental: each typed character searches again from the current match.
    const int nFirst = OffsetOf("Error one");
    QTest::keyClicks(pBar->Edit(), "err");
    Settle(pBar);
    EXPECT_EQ(m_pane.SelectionAnchor(), nFirst);
    EXPECT_EQ(m_pane.SelectedText().toStdString(), "Err");
    QTest::keyClicks(pBar->Edit(), "or t");
    Settle(pBar);
    EXPECT_EQ(m_pane.SelectedText().toStdString(), "error t");
    EXPECT_EQ(pBar->Status().toStdString(), "1 of 2");
    QTest::keyClick(pBar->Edit(), Qt::Key_Backspace);
    QTest::keyClick(pBar->Edit(), Qt::Key_Backspace);
    Settle(pBar);
    EXPECT_EQ(pBar->Status().toStdString(), "2 of 3") << "the match stays where it was";

    // Every match is highlighted, the current one is the selection.
    const QImage image = Paint();
    const QRgb match = qRgb(0xFF, 0xD8, 0x40);
    const QRgb selected = m_pane.palette().color(QPalette::Highlight).rgb();
    const int nMatches[] = { OffsetOf("Error one"), OffsetOf("error two"), OffsetOf("ERROR three") };
    for (int n : nMatches) {
        const QRect rc = SpanRect(m_pane, n, n + 6);
        const bool bCurrent = n == m_pane.SelectionAnchor();
        EXPECT_GT(CountColour(image, rc, bCurrent ? selected : match), rc.width() * rc.height() / 3) << n;
    }
    EXPECT_EQ(CountColour(image, SpanRect(m_pane, OffsetOf("linking"), OffsetOf("linking") + 6), match), 0);

    // Enter steps forward and wraps from the last to the first, Shift+Enter back.
    const int vecExpected[] = { nMatches[2], nMatches[0], nMatches[1] };
    for (int nExpected : vecExpected) {
        QTest::keyClick(pBar->Edit(), Qt::Key_Return);
        EXPECT_EQ(m_pane.SelectionAnchor(), nExpected);
    }
    QTest::keyClick(pBar->Edit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_pane.SelectionAnchor(), nMatches[0]);
    QTest::keyClick(pBar->Edit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_pane.SelectionAnchor(), nMatches[2]);

    // Nothing found: the selection stays and the bar says so.
    QTest::keyClicks(pBar->Edit(), "zzz");
    Settle(pBar);
    EXPECT_EQ(pBar->Status().toStdString(), "No matches");
    EXPECT_EQ(m_pane.SelectionAnchor(), nMatches[2]);
    QTest::keyClick(pBar->Edit(), Qt::Key_Return);
    EXPECT_EQ(m_pane.SelectionAnchor(), nMatches[2]);

    // Esc closes the bar and the pane has the focus again; no highlight stays.
    QTest::keyClick(pBar->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(pBar->isVisible());
    EXPECT_TRUE(m_pane.hasFocus());
    EXPECT_EQ(m_pane.viewport()->geometry().bottom(), m_pane.rect().bottom() - m_pane.horizontalScrollBar()->height() - m_pane.frameWidth());
    EXPECT_EQ(CountColour(Paint(), m_pane.viewport()->rect(), match), 0);
}

TEST_F(OutputPaneTest, SaveWritesTheWholeLogAsPlainTextFarPastTheLimit)
{
    // About 3 MB in two steps, coloured like a compiler's output, against a
    // limit of 1 MiB, which no longer bounds the log.
    const char* pszStep = "i=0\nwhile [ $i -lt 30000 ]; do\n"
                          "  printf '\\033[01m\\033[K%s.c:%d:\\033[m\\033[K \\033[01;31merror:\\033[m unused \\033[1m%s\\033[m\\r\\n' \"$1\" $i value\n"
                          "  printf '  |\\r  -->\\n'\n"
                          "  i=$((i+1))\ndone";
    std::string strExpected;
    for (const char* pszName : { "first", "second" }) {
        for (int i = 0; i < 30000; ++i)
            strExpected += std::string(pszName) + ".c:" + std::to_string(i) + ": error: unused value\n  -->\n";
    }
    ASSERT_TRUE(WriteTextFile(Path("step.sh"), std::string("#!/bin/sh\n") + pszStep + "\n", true));
    for (const char* pszName : { "first", "second" }) {
        const std::string strCommand = Path("step.sh") + " " + pszName;
        CProcessRunner runner(strCommand.c_str(), &m_pane);
        ASSERT_EQ(runner.Run(), 0u);
    }
    m_pane.AppendNote(QStringLiteral("2 steps, 0 failed"));
    strExpected += "2 steps, 0 failed\n";
    // Every line is still in the pane, the first as the last.
    ASSERT_TRUE(m_pane.WaitForIndex());
    EXPECT_EQ(m_pane.LineCount(), 120002);
    EXPECT_EQ(m_pane.LineText(0).toStdString(), "first.c:0: error: unused value");
    EXPECT_EQ(m_pane.LineText(120000).toStdString(), "2 steps, 0 failed");

    const QString strOut = QString::fromStdString(Path("saved.txt"));
    QString strError;
    ASSERT_TRUE(m_pane.SaveOutput(strOut, &strError)) << strError.toStdString();
    EXPECT_TRUE(ReadTextFile(strOut.toStdString()) == strExpected) << "saved " << ReadTextFile(strOut.toStdString()).size() << " bytes of " << strExpected.size();

    // Through Ctrl+S and its file dialog, into a file that already exists.
    const QString strDialogOut = QString::fromStdString(Path("dialog.log"));
    ASSERT_TRUE(WriteTextFile(strDialogOut.toStdString(), "old"));
    int nDialogs = 0;
    int nQuestions = 0;
    CModalCatcher catcher([&](QWidget* pWindow) {
        if (auto* pDialog = qobject_cast<QFileDialog*>(pWindow)) {
            ++nDialogs;
            pDialog->selectFile(strDialogOut);
            static_cast<QDialog*>(pDialog)->accept(); // QFileDialog makes it protected
        } else if (auto* pBox = qobject_cast<QMessageBox*>(pWindow)) {
            ++nQuestions; // whether to replace the file
            pBox->button(QMessageBox::Yes)->click();
        }
    });
    m_pane.setFocus();
    QTest::keyClick(&m_pane, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(nDialogs, 1);
    EXPECT_EQ(nQuestions, 1);
    EXPECT_TRUE(ReadTextFile(strDialogOut.toStdString()) == strExpected);

    // A new build starts from nothing.
    m_pane.clear();
    ASSERT_EQ(RunScript("echo again"), 0u);
    ASSERT_TRUE(m_pane.SaveOutput(strOut, &strError));
    EXPECT_EQ(ReadTextFile(strOut.toStdString()), "again\n");

    // A file that cannot be written says why.
    EXPECT_FALSE(m_pane.SaveOutput(QString::fromStdString(Path("no/such/dir/out.txt")), &strError));
    EXPECT_FALSE(strError.isEmpty());
}

TEST_F(OutputPaneTest, NotesStandOnLinesOfTheirOwnInTheToolsStyleAndCopyAsPlainText)
{
    ASSERT_EQ(RunScript("printf 'no line break'"), 0u);
    m_pane.AppendNote(QStringLiteral("== step 2: make"));
    ASSERT_EQ(RunScript("printf '\\033[1mbold child\\n'"), 0u);
    m_pane.AppendNote(QStringLiteral("== done"));
    ASSERT_TRUE(m_pane.WaitForIndex());
    EXPECT_EQ(Text(), "no line break\n== step 2: make\nbold child\n== done\n");
    std::vector<CLOGSPAN> spans = m_pane.ShownLine(1).vecSpans;
    ASSERT_FALSE(spans.empty());
    EXPECT_TRUE(spans.front().style.Has(CTextStyle::kTool));
    // The child's bold does not leak into the note, nor the note's style into the child.
    spans = m_pane.ShownLine(3).vecSpans;
    ASSERT_FALSE(spans.empty());
    EXPECT_FALSE(spans.front().style.Has(CTextStyle::kBold));
    spans = m_pane.ShownLine(2).vecSpans;
    ASSERT_FALSE(spans.empty());
    EXPECT_FALSE(spans.front().style.Has(CTextStyle::kTool));

    m_pane.setFocus();
    QTest::keyClick(&m_pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&m_pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Text());
}

// The notifications of added text need a live accessibility bus; the AT-SPI
// check under Xvfb hears them. Here: the interface a reader asks.
TEST_F(OutputPaneTest, AScreenReaderReadsThePaneAsATextField)
{
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(&m_pane);
    ASSERT_NE(pInterface, nullptr);
    EXPECT_EQ(pInterface->text(QAccessible::Name).toStdString(), "Build output");
    EXPECT_EQ(pInterface->role(), QAccessible::EditableText);
    EXPECT_TRUE(pInterface->state().multiLine);
    EXPECT_TRUE(pInterface->state().readOnly);
    EXPECT_FALSE(pInterface->state().editable);
    QAccessibleTextInterface* pText = pInterface->textInterface();
    ASSERT_NE(pText, nullptr);

    ASSERT_EQ(RunScript("printf 'first \\033[31mline\\033[m\\n'; sleep 0.05; printf 'sec'; sleep 0.05; printf 'ond'"), 0u);
    EXPECT_EQ(pText->characterCount(), 17);
    EXPECT_EQ(pText->text(0, pText->characterCount()).toStdString(), "first line\nsecond");
    EXPECT_EQ(pInterface->text(QAccessible::Value).toStdString(), "first line\nsecond");
    EXPECT_EQ(pText->text(6, 13).toStdString(), "line\nse");
    EXPECT_EQ(pText->cursorPosition(), 17);

    m_pane.SetSelection(6, 10);
    int nStart = -1, nEnd = -1;
    EXPECT_EQ(pText->selectionCount(), 1);
    pText->selection(0, &nStart, &nEnd);
    EXPECT_EQ(nStart, 6);
    EXPECT_EQ(nEnd, 10);
    pText->setSelection(0, 0, 5);
    EXPECT_EQ(m_pane.SelectedText().toStdString(), "first");
    pText->setCursorPosition(11);
    EXPECT_EQ(m_pane.CaretPosition(), 11);
    EXPECT_EQ(pText->selectionCount(), 0);
    // Where a character is on the screen, and back.
    const QRect rc = pText->characterRect(12);
    EXPECT_FALSE(rc.isEmpty());
    EXPECT_EQ(pText->offsetAtPoint(rc.center()), 12);

    // A long log: the reader gets its newest lines, and the lines around
    // the caret once it moves further up.
    QString strMore;
    for (int i = 0; i < 3 * CMsgOutPut::kAccessibleLines; ++i)
        strMore += QStringLiteral("\nline %1").arg(i);
    m_pane.SetSelection(pText->characterCount(), pText->characterCount());
    m_pane.AppendText(strMore);
    ASSERT_TRUE(m_pane.WaitForIndex());
    QString strText = pText->text(0, pText->characterCount());
    EXPECT_EQ(strText.count(QLatin1Char('\n')), CMsgOutPut::kAccessibleLines - 1);
    EXPECT_TRUE(strText.endsWith(QStringLiteral("\nline %1").arg(3 * CMsgOutPut::kAccessibleLines - 1)));
    EXPECT_EQ(pText->cursorPosition(), pText->characterCount());
    m_pane.SetSelection(CLOGPOS { 2, 0 }, CLOGPOS { 2, 0 });
    strText = pText->text(0, pText->characterCount());
    EXPECT_TRUE(strText.startsWith(QStringLiteral("first line\nsecond\nline 0\n")));
    EXPECT_EQ(pText->text(pText->cursorPosition(), pText->cursorPosition() + 6).toStdString(), "line 0");
}

// A child floods the pane while the reader looks at lines far up: the lines
// under the reader stay, and line 1 of the whole log is reached by scrolling
// and by a find whose only match is near the end.
TEST_F(OutputPaneTest, TheViewStaysWhereTheReaderPutItWhileAFloodGoesOnAndLineOneStaysReachable)
{
    const std::string strFlood = Path("flood.sh");
    ASSERT_TRUE(WriteTextFile(strFlood, "#!/bin/sh\nseq 1 300000\nsleep 0.3\nseq 300001 900000\necho 'the only needle'\n", true));
    CProcessRunner runner(strFlood.c_str(), &m_pane);
    QScrollBar* pBar = m_pane.verticalScrollBar();
    std::vector<std::string> vecSeen;
    QTimer look;
    look.setInterval(20);
    bool bScrolled = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!bScrolled && m_pane.LineCount() > 1000) {
            pBar->setValue(100);
            bScrolled = true;
        }
        if (bScrolled)
            vecSeen.push_back(m_pane.LineText(m_pane.PosAt(QPoint(3, 3)).nLine).toStdString() + "@" + std::to_string(pBar->value()));
    });
    look.start();
    ASSERT_EQ(runner.Run(), 0u);
    look.stop();
    ASSERT_TRUE(m_pane.WaitForIndex(20000));
    ASSERT_GT(vecSeen.size(), 3u);
    for (const std::string& s : vecSeen)
        EXPECT_EQ(s, "101@100");
    EXPECT_EQ(m_pane.LineCount(), 900002);

    // Scrolled to the top: line 1 is the first line of the output.
    pBar->setValue(0);
    EXPECT_EQ(m_pane.LineText(m_pane.PosAt(QPoint(3, 3)).nLine).toStdString(), "1");
    const QImage image = Paint();
    EXPECT_GT(CountColour(image, m_pane.CharacterRect(CLOGPOS { 0, 0 }), m_pane.palette().color(QPalette::Text).rgb()), 0);

    // Find from the top: the match near the end, with the case toggle on.
    m_pane.setFocus();
    m_pane.SetSelection(CLOGPOS { 0, 0 }, CLOGPOS { 0, 0 });
    QTest::keyClick(&m_pane, Qt::Key_F, Qt::ControlModifier);
    COutputFindBar* pFind = m_pane.FindBar();
    pFind->CaseToggle()->setChecked(true);
    QTest::keyClicks(pFind->Edit(), "Needle");
    Settle(pFind);
    EXPECT_EQ(pFind->Status().toStdString(), "No matches");
    pFind->CaseToggle()->setChecked(false);
    Settle(pFind);
    EXPECT_EQ(pFind->Status().toStdString(), "1 of 1");
    EXPECT_EQ(m_pane.Anchor().nLine, 900000);
    EXPECT_EQ(m_pane.SelectedText().toStdString(), "needle");
    // A regular expression: the line of five nines alone.
    pFind->Edit()->setText(QStringLiteral("^9{5}$"));
    pFind->RegexToggle()->setChecked(true);
    Settle(pFind);
    EXPECT_EQ(pFind->Status().toStdString(), "1 of 1");
    EXPECT_EQ(m_pane.SelectedText().toStdString(), "99999");
    pFind->Edit()->setText(QStringLiteral("(unclosed"));
    pFind->RegexToggle()->setChecked(false);
    pFind->RegexToggle()->setChecked(true);
    Settle(pFind);
    EXPECT_FALSE(pFind->Status().contains(QStringLiteral("match"))) << pFind->Status().toStdString();
}

#include "OutputPane_test.moc"
