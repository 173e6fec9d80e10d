/*
 * Checks how a line of tool output becomes a link to a source file. The work has two stages that
 * run in order on one CDIAGNOSTICLINK: FindDiagnosticLocation recognises a location in the text,
 * then ResolveDiagnosticFile turns its file name into the path of an existing file, given a base
 * directory. A line yields a link when both succeed. The table runs compiler, linker, Python and
 * make output against a temporary directory with a few real files; absolute paths and directories
 * are tried on their own afterwards.
 */
#include "log/DiagnosticLinks.h"

#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DiagnosticLinks, EachToolsLocationIsFoundWhenTheFileExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These files must exist before the table runs, since a well-formed location whose file is
    // absent gives no link.
    for (const char* pszFile : { "src/main.c", "src/lib.rs", "tool.py", "Makefile", "inc/a b.h" })
        ASSERT_TRUE(WriteTextFile(dir.filePath(pszFile).toStdString(), "x\n"));
    const QString strAbsolute = dir.filePath("tool.py");

    // nColumn 0 stands for a location without a column. pszLinkText is the part of the line the
    // link covers, which for Python is the name without its quotes.
    struct CASE
    {
        const char* pszLine;
        const char* pszFile; // relative to the directory; null: no link
        int nLine;
        int nColumn;
        const char* pszLinkText;
    } cases[] = {
        { "src/main.c:12:5: error: 'y' undeclared", "src/main.c", 12, 5, "src/main.c:12:5" },
        { "src/main.c:7: warning: no column", "src/main.c", 7, 0, "src/main.c:7" },
        { "inc/a b.h:3:1: note: a path with a blank", "inc/a b.h", 3, 1, "inc/a b.h:3:1" },
        { "In file included from src/main.c:2:", "src/main.c", 2, 0, "src/main.c:2" },
        { "                 from src/main.c:4,", "src/main.c", 4, 0, "src/main.c:4" },
        { "src/main.c:40: undefined reference to `foo'", "src/main.c", 40, 0, "src/main.c:40" },
        { "   --> src/lib.rs:3:9", "src/lib.rs", 3, 9, "src/lib.rs:3:9" },
        { "  File \"tool.py\", line 7, in <module>", "tool.py", 7, 0, "tool.py" },
        { "make: *** [Makefile:12: all] Error 1", "Makefile", 12, 0, "Makefile:12" },
        { "make[2]: *** [Makefile:3: sub] Error 2", "Makefile", 3, 0, "Makefile:3" },
        { "Makefile:12: recipe for target 'all' failed", "Makefile", 12, 0, "Makefile:12" },
        // The file does not exist.
        { "src/gone.c:12:5: error: x", nullptr, 0, 0, nullptr },
        { "  File \"gone.py\", line 7", nullptr, 0, 0, nullptr },
        { "make: *** [gone.mk:1: all] Error 1", nullptr, 0, 0, nullptr },
        // Not a location at all.
        { "main.o:(.text+0x1a): undefined reference to `foo'", nullptr, 0, 0, nullptr },
        { "cc -O2 -c main.c -o main.o", nullptr, 0, 0, nullptr },
        { "make: Nothing to be done for 'all'.", nullptr, 0, 0, nullptr },
        { "src/main.c: In function 'main':", nullptr, 0, 0, nullptr },
        { "12:30:01 build started", nullptr, 0, 0, nullptr },
        { "", nullptr, 0, 0, nullptr },
    };
    for (const CASE& c : cases) {
        const QString strLine = QString::fromUtf8(c.pszLine);
        CDIAGNOSTICLINK link;
        // The order matters: the second call works on what the first put into link, and && skips
        // it when no location was found.
        const bool bFound = FindDiagnosticLocation(strLine, link) && ResolveDiagnosticFile(dir.path(), link);
        ASSERT_EQ(bFound, c.pszFile != nullptr) << c.pszLine;
        if (!bFound)
            continue;
        EXPECT_EQ(link.strFile, QDir::cleanPath(dir.filePath(QString::fromUtf8(c.pszFile)))) << c.pszLine;
        EXPECT_EQ(link.nLine, c.nLine) << c.pszLine;
        EXPECT_EQ(link.nColumn, c.nColumn) << c.pszLine;
        // nFrom and nTo are a half-open range in characters of the line, so their difference is
        // the length of the link text.
        EXPECT_EQ(strLine.mid(link.nFrom, link.nTo - link.nFrom).toStdString(), c.pszLinkText) << c.pszLine;
    }

    // An absolute path needs no base directory.
    CDIAGNOSTICLINK link;
    const QString strLine = QStringLiteral("  File \"%1\", line 3").arg(strAbsolute);
    ASSERT_TRUE(FindDiagnosticLocation(strLine, link));
    // The base directory does not exist here, so success shows that it plays no part for an
    // absolute path.
    EXPECT_TRUE(ResolveDiagnosticFile(QStringLiteral("/nonexistent"), link));
    EXPECT_EQ(link.strFile, strAbsolute);

    // A directory is not a file to open.
    CDIAGNOSTICLINK dirLink;
    ASSERT_TRUE(FindDiagnosticLocation(QStringLiteral("src:3: x"), dirLink));
    EXPECT_FALSE(ResolveDiagnosticFile(dir.path(), dirLink));
}
