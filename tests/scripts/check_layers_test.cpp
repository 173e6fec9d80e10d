// scripts/check-layers, run as CI runs it, on small trees of our own: a tree
// that keeps to its floors passes, and each kind of upward include fails it
// with the file and line named.
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the check-layers script in a bash child over throw-away source trees and judges it by its
// exit code and what it writes to standard error. For each table row the test fills a fresh
// directory with the same good tree, adds one file and runs the script once, so a complaint can be
// traced to the added file. A row with an empty message expects exit code 0. Any other row expects
// 1, with the message somewhere in the errors.
struct RESULT
{
    int nExitCode;
    std::string strErrors;
};

// The folder in strSrc goes last on the command line and stands in for the real source folder.
// Standard output is not looked at, so a message printed there would not count.
RESULT CheckLayers(const QString& strSrc)
{
    // Without FORGEKIT_SOURCE_DIR the script is looked for under ".", which works only when the
    // test is started from the source root.
    const char* pszSource = std::getenv("FORGEKIT_SOURCE_DIR");
    const char* pszQtHeaders = std::getenv("FORGEKIT_QT_HEADERS");
    QProcess check;
    QStringList args { QString::fromUtf8(pszSource ? pszSource : ".") + "/scripts/check-layers" };
    // An unset variable and an empty one are treated alike: the option is left out rather than
    // passed with an empty folder.
    if (pszQtHeaders && *pszQtHeaders)
        args << "--qt-headers" << QString::fromUtf8(pszQtHeaders);
    args << strSrc;
    check.start("bash", args);
    // This is an EXPECT because an ASSERT can only be used in a function that returns void. If a
    // minute is not enough, the failure is noted and the function still returns a result.
    EXPECT_TRUE(check.waitForFinished(60000));
    return { check.exitCode(), check.readAllStandardError().toStdString() };
}

// A tree whose every include keeps to its floor.
const std::vector<std::pair<std::string, std::string>> kGoodTree = {
    { "platform/a.h", "#pragma once\n#include <cstdint>\n" },
    { "script/b.h", "#include \"platform/a.h\"\n" },
    { "exec/c.cpp", "#include \"script/b.h\"\n#include <QString>\n#include <QtCore/QObject>\n#include \"c.moc\"\n" },
    { "controls/d.h", "#include \"platform/a.h\"\n#include <QWidget>\n" },
    { "res/e.cpp", "#include <QIcon>\n" },
    { "ui/f.cpp", "#include \"exec/c.h\"\n#include \"controls/d.h\"\n#include \"res/e.h\"\n#include <QDialog>\n" },
    { "logclient/g.cpp", "#include \"platform/a.h\"\n#include <string>\n" },
};

} // namespace

TEST(CheckLayersTest, AnIncludeAboveItsFloorFailsTheCheckAndNamesTheLine)
{
    // The added file's folder decides which floor's rules apply. The same QDBusMessage include
    // style thus passes under platform/desktop and fails in platform itself. Headers named in the
    // includes need not exist: ui/f.cpp in the good tree includes exec/c.h, though the tree holds
    // only exec/c.cpp.
    struct CASE
    {
        const char* pszFile;    // added to the good tree
        const char* pszText;
        const char* pszMessage; // empty: the check passes
    } cases[] = {
        { "ui/more.cpp", "#include \"platform/a.h\"\n", "" },
        { "exec/up.cpp", "#include <QString>\n#include \"ui/MainDlg.h\"\n", "exec/up.cpp:2: exec may not include ui/MainDlg.h" },
        { "exec/widget.cpp", "#include <QWidget>\n", "exec/widget.cpp:1: exec may not include <QWidget> (QtWidgets)" },
        { "exec/path.cpp", "#include <QtWidgets/QPushButton>\n", "exec may not include <QtWidgets/QPushButton>" },
        { "platform/qt.h", "#include <QString>\n", "platform may not include <QString> (QtCore)" },
        { "platform/bus.cpp", "#include <QDBusConnection>\n", "platform may not include <QDBusConnection> (QtDBus)" },
        { "platform/desktop/n.cpp", "#include \"platform/a.h\"\n#include <QDBusMessage>\n#include <QString>\n", "" },
        { "platform/desktop/w.cpp", "#include <QWidget>\n", "platform/desktop may not include <QWidget> (QtWidgets)" },
        { "platform/desktop/up.cpp", "#include \"ui/f.h\"\n", "platform/desktop may not include ui/f.h" },
        { "ui/bus.cpp", "#include <QDBusConnection>\n", "ui may not include <QDBusConnection> (QtDBus)" },
        { "ui/notice.cpp", "#include \"platform/desktop/n.h\"\n", "" },
        { "script/rel.cpp", "#include \"../exec/c.h\"\n", "script may not include ../exec/c.h (layer exec)" },
        { "controls/exec.cpp", "#include \"exec/c.h\"\n", "controls may not include exec/c.h" },
        { "res/ui.cpp", "#include \"ui/f.h\"\n", "res may not include ui/f.h" },
        { "res/controls.cpp", "#include \"controls/d.h\"\n", "res may not include controls/d.h" },
        { "res/artwork/draw.cpp", "#include \"controls/d.h\"\n#include <QImage>\n", "" },
        { "res/artwork/up.cpp", "#include \"ui/f.h\"\n", "res/artwork may not include ui/f.h" },
        { "logclient/qt.cpp", "  #  include <QByteArray>\n", "logclient may not include <QByteArray>" },
        { "script/qt.cpp", "#include <QString>\n", "script may not include <QString> (QtCore)" },
        { "cli/run.cpp", "#include \"exec/c.h\"\n#include <QCoreApplication>\n", "" },
        { "cli/ui.cpp", "#include \"ui/f.h\"\n", "cli may not include ui/f.h" },
        { "cli/controls.cpp", "#include \"controls/d.h\"\n", "cli may not include controls/d.h" },
        { "cli/widget.cpp", "#include <QWidget>\n", "cli may not include <QWidget> (QtWidgets)" },
        { "session/s.cpp", "#include \"exec/c.h\"\n#include <QObject>\n", "" },
        { "session/widget.cpp", "#include <QWidget>\n", "session may not include <QWidget> (QtWidgets)" },
        { "session/ui.cpp", "#include \"ui/f.h\"\n", "session may not include ui/f.h" },
        { "session/cli.cpp", "#include \"cli/h.h\"\n", "session may not include cli/h.h" },
        { "exec/session.cpp", "#include \"session/s.h\"\n", "exec may not include session/s.h" },
        { "cli/session.cpp", "#include \"session/s.h\"\n", "" },
        { "ui/session.cpp", "#include \"session/s.h\"\n", "" },
        { "ui/cli.cpp", "#include \"cli/h.h\"\n", "ui may not include cli/h.h" },
        { "app/main.cpp", "#include \"ui/f.h\"\n#include \"cli/h.h\"\n#include <QApplication>\n", "" },
        { "ui/app.cpp", "#include \"app/MainApp.h\"\n", "ui may not include app/MainApp.h" },
        { "cli/app.cpp", "#include \"app/MainApp.h\"\n", "cli may not include app/MainApp.h" },
        { "extra/x.cpp", "\n", "src/extra: no floor is set" },
    };
    for (const CASE& c : cases) {
        // The directory is removed at the end of each round, so a file added by one row cannot
        // fail the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The folders in these paths do not exist yet and nothing here makes them, so
        // WriteTextFile is relied on to do it.
        for (const auto& file : kGoodTree)
            ASSERT_TRUE(WriteTextFile(dir.filePath(QString::fromStdString(file.first)).toStdString(), file.second));
        // A row's path must differ from those in the good tree, or it would replace that file
        // instead of adding one.
        ASSERT_TRUE(WriteTextFile(dir.filePath(c.pszFile).toStdString(), c.pszText));

        const RESULT result = CheckLayers(dir.path());
        if (!*c.pszMessage) {
            EXPECT_EQ(result.nExitCode, 0) << c.pszFile << "\n" << result.strErrors;
        } else {
            // Exactly 1 is asked for, not just any failure: bash ends with 127 when it cannot find
            // the script, and that must not pass for a broken floor.
            EXPECT_EQ(result.nExitCode, 1) << c.pszFile << "\n" << result.strErrors;
            // The message is matched as a substring, so a row may leave out the location. The
            // exec/up.cpp row spells it out: its bad include is the second line, hence
            // "exec/up.cpp:2:".
            EXPECT_NE(result.strErrors.find(c.pszMessage), std::string::npos) << c.pszFile << "\n" << result.strErrors;
        }
    }
}
