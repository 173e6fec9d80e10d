// Qt's standard options on forgekit's command line: stepped over by the
// tool's own parser and left to QApplication, which takes them; the real
// binary started with them as a child process without any display, so only
// a -platform option that reached Qt lets the window start at all.
#include "cli/CommandLineOptions.h"
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

TEST(QtOptions, QtsOptionsAreSteppedOverWithTheirValues)
{
    struct CASE
    {
        QStringList args;
        QStringList own;
        QStringList qt;
    } cases[] = {
        {{"forgekit", "-style", "Fusion", "dir"}, {"forgekit", "dir"}, {"-style", "Fusion"}},
        {{"forgekit", "-style=Fusion", "dir"}, {"forgekit", "dir"}, {"-style=Fusion"}},
        {{"forgekit", "--style", "Fusion"}, {"forgekit"}, {"--style", "Fusion"}},
        {{"forgekit", "-platform", "xcb", "-display", ":1", "-geometry", "600x400+0+0"},
         {"forgekit"}, {"-platform", "xcb", "-display", ":1", "-geometry", "600x400+0+0"}},
        {{"forgekit", "-reverse", "-C", "dir"}, {"forgekit", "-C", "dir"}, {"-reverse"}},
        {{"forgekit", "-platformtheme", "gtk3", "--run"}, {"forgekit", "--run"}, {"-platformtheme", "gtk3"}},
        // The tool's own options and PATHs stay, and so does all after "--".
        {{"forgekit", "--list", "-C", "-style"}, {"forgekit", "--list", "-C"}, {"-style"}},
        {{"forgekit", "--", "-reverse"}, {"forgekit", "--", "-reverse"}, {}},
        {{"forgekit", "-reversed", "-stylish"}, {"forgekit", "-reversed", "-stylish"}, {}},
        // Qt takes a value after '=' for the style options only.
        {{"forgekit", "--platform=xcb", "-stylesheet=a.qss"}, {"forgekit", "--platform=xcb"}, {"-stylesheet=a.qss"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList qt;
        EXPECT_EQ(WithoutQtOptions(c.args, &qt), c.own);
        EXPECT_EQ(qt, c.qt);
    }
    // The tool's parser no longer calls them unknown, and --help names them.
    EXPECT_EQ(ParseCommandLine({"forgekit", "-style", "Fusion", "-reverse", "-platform", "xcb"}).nExit, -1);
    const FKCOMMANDLINE help = ParseCommandLine({"forgekit", "--help"});
    EXPECT_EQ(help.nExit, 0);
    for (const char* pszOption : {"Qt's options", "-platform NAME", "-style NAME", "-reverse", "-display", "-geometry"})
        EXPECT_NE(help.strOut.find(pszOption), std::string::npos) << pszOption;
    // An unknown option is still one.
    EXPECT_EQ(ParseCommandLine({"forgekit", "-bogus"}).nExit, 2);
}

TEST(QtOptions, TheWindowStartsWithQtsOptionsAndQtTakesThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        std::ofstream script((dir.path() + "/Forgekit.ini").toStdString());
        script << "[Common]\nProject=P\nAuthor=A\nBaseDir=.\nItems=1\n[Item1]\nComponent=a\nCommand=true\nSelect=yes\n";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(pszName));
    struct CASE
    {
        const char* pszName;
        QStringList args;
        bool bStarts;
    } cases[] = {
        {"the offscreen platform, Fusion, right to left",
         {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-geometry", "600x500+0+0"}, true},
        {"with two dashes and '='", {"--platform", "offscreen", "--style=Fusion"}, true},
        {"a platform that does not exist", {"-platform", "nosuchplatform"}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), c.args);
        ASSERT_TRUE(process.waitForStarted(10000));
        if (c.bStarts) {
            // Running with its window: it ends on a request as it always does.
            ASSERT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
            const pid_t pid = static_cast<pid_t>(process.processId());
            ASSERT_GT(pid, 0);
            ::kill(pid, SIGTERM);
            ASSERT_TRUE(process.waitForFinished(20000));
            EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
        } else {
            ASSERT_TRUE(process.waitForFinished(20000));
            EXPECT_NE(process.exitCode(), 2) << "a usage error: the option never reached Qt";
        }
        const std::string strErr = process.readAllStandardError().toStdString();
        EXPECT_EQ(strErr.find("Unknown option"), std::string::npos) << strErr;
        if (!c.bStarts) {
            EXPECT_NE(strErr.find("nosuchplatform"), std::string::npos) << strErr;
        }
    }
}
