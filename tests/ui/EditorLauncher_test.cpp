// The editor and the desktop's opener, started for real from a link: the
// fields of FORGEKIT_EDITOR, and that what the tool starts of its own is never
// ended with a build step, however it detaches.
#include "platform/process.h"
#include "ui/EditorLauncher.h"
#include "../platform/process_probe.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

using process_probe::IsAlive;
using process_probe::WaitUntil;

namespace {

class EditorLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string Path(const std::string& strName) const { return m_dir.filePath(QString::fromStdString(strName)).toStdString(); }

    std::string Script(const std::string& strName, const std::string& strBody)
    {
        const std::string strPath = Path(strName);
        EXPECT_TRUE(WriteTextFile(strPath, "#!/bin/sh\n" + strBody + "\n", true));
        return strPath;
    }

    // The lines a script wrote into a file, once the file is there.
    std::vector<std::string> WaitForLines(const std::string& strPath, size_t nLines)
    {
        std::vector<std::string> vecLines;
        WaitUntil([&] {
            const std::string strText = ReadTextFile(strPath);
            vecLines.clear();
            size_t nAt = 0;
            for (size_t n; (n = strText.find('\n', nAt)) != std::string::npos; nAt = n + 1)
                vecLines.push_back(strText.substr(nAt, n - nAt));
            return vecLines.size() >= nLines;
        }, 10);
        return vecLines;
    }

    QTemporaryDir m_dir;
};

int ParentOf(int nPid)
{
    const std::string strStat = ReadTextFile("/proc/" + std::to_string(nPid) + "/stat");
    const size_t nClose = strStat.rfind(')');
    if (nClose == std::string::npos)
        return 0;
    // ") S PARENT ..."
    return std::atoi(strStat.c_str() + nClose + 4);
}

bool IsGone(int nPid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(nPid));
}

} // namespace

// The fields are replaced in one pass: a file name that holds a field's name
// reaches the editor as it is.
TEST_F(EditorLauncherTest, FieldsAreReplacedInOnePassNeverInsideAFileName)
{
    struct CASE
    {
        const char* pszFile;
        const char* pszWord;
        const char* pszResult;
    } cases[] = {
        { "/src/a{line}b.c", "+{line}:{column} {file}", "+11:12 /src/a{line}b.c" },
        { "/src/{column}.c", "{file}:{line}", "/src/{column}.c:11" },
        { "/src/{file}.c", "{file}{file}", "/src/{file}.c/src/{file}.c" },
        { "/src/x{line}{column}{file}.c", "--goto={file}:{line}:{column}", "--goto=/src/x{line}{column}{file}.c:11:12" },
        { "/src/plain.c", "{line}{{column}}{li", "11{12}{li" },
    };
    for (const CASE& c : cases) {
        bool bFile = false;
        EXPECT_EQ(ReplaceEditorFields(QString::fromUtf8(c.pszWord), QString::fromUtf8(c.pszFile), 11, 12, &bFile).toStdString(),
                  c.pszResult)
            << c.pszFile;
        EXPECT_EQ(bFile, std::string(c.pszWord).find("{file}") != std::string::npos) << c.pszWord;
    }

    // The same through a real editor command.
    const std::string strRecord = Path("args.txt");
    const std::string strEditor = Script("editor.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + strRecord
                                                          + ".part'\nmv '" + strRecord + ".part' '" + strRecord + "'");
    const std::string strCommand = "'" + strEditor + "' '+{line}:{column}' {file}";
    CScopedEnv editor("FORGEKIT_EDITOR", strCommand.c_str());
    for (const char* pszName : { "a{line}b.c", "{column}.c", "{file}" }) {
        QFile::remove(QString::fromStdString(strRecord));
        const QString strFile = QString::fromStdString(Path(pszName));
        QString strError;
        ASSERT_TRUE(OpenInEditor(strFile, 11, 12, strError)) << strError.toStdString();
        EXPECT_EQ(WaitForLines(strRecord, 2), (std::vector<std::string> { "+11:12", strFile.toStdString() })) << pszName;
    }
}

// Stopping a build ends the step and all it started, never the editor or
// the desktop's opener that a link started meanwhile: not one that stays
// the process started, nor one that forks and lets its first process end.
TEST_F(EditorLauncherTest, StoppingAStepNeverEndsWhatTheToolStartedItself)
{
    struct CASE
    {
        const char* pszName;
        const char* pszVariable; // FORGEKIT_EDITOR, VISUAL, or nullptr for the opener
        std::string strBody;     // the program; writes the pid to keep alive into $PIDFILE
    } cases[] = {
        { "an editor that stays", "FORGEKIT_EDITOR", "echo $$ > \"$PIDFILE.part\"; mv \"$PIDFILE.part\" \"$PIDFILE\"; exec sleep 1000" },
        { "an editor that detaches", "FORGEKIT_EDITOR",
          "sleep 1000 & echo $! > \"$PIDFILE.part\"; mv \"$PIDFILE.part\" \"$PIDFILE\"; exit 0" },
        { "an editor in a session of its own", "VISUAL",
          "setsid sh -c 'echo $$ > \"$PIDFILE.part\"; mv \"$PIDFILE.part\" \"$PIDFILE\"; exec sleep 1000' &\nexit 0" },
        { "the desktop's opener", nullptr, "sleep 1000 & echo $! > \"$PIDFILE.part\"; mv \"$PIDFILE.part\" \"$PIDFILE\"; exit 0" },
    };
    int i = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strDir = Path("bin" + std::to_string(i));
        const std::string strPidFile = Path("editor" + std::to_string(i) + ".pid");
        const std::string strProgram = c.pszVariable ? Script("bin" + std::to_string(i) + "/editor", c.strBody)
                                                     : Script("bin" + std::to_string(i) + "/xdg-open", c.strBody);
        ++i;
        CScopedEnv pidFile("PIDFILE", strPidFile.c_str());
        CScopedEnv own("FORGEKIT_EDITOR", c.pszVariable && std::string(c.pszVariable) == "FORGEKIT_EDITOR" ? strProgram.c_str() : nullptr);
        CScopedEnv visual("VISUAL", c.pszVariable && std::string(c.pszVariable) == "VISUAL" ? strProgram.c_str() : nullptr);
        const std::string strPath = strDir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        CScopedEnv path("PATH", strPath.c_str());

        // A build step runs while the link is opened.
        CChildProcess step;
        ASSERT_TRUE(step.CreateOutputPipe());
        ASSERT_TRUE(step.Start("sleep 100", nullptr));
        QString strError;
        ASSERT_TRUE(OpenInEditor(QString::fromStdString(Path("main.c")), 3, 1, strError)) << strError.toStdString();
        const std::vector<std::string> vecPid = WaitForLines(strPidFile, 1);
        ASSERT_EQ(vecPid.size(), 1u);
        const int nEditor = std::stoi(vecPid[0]);
        ASSERT_TRUE(IsAlive(nEditor));
        // Whatever of the launch could end has ended and come back by now.
        QThread::msleep(100);
        // Its parent is the keeper, a small program of its own, not a copy
        // of this one that would hold on to this one's memory.
        const int nKeeper = ParentOf(nEditor);
        EXPECT_NE(nKeeper, static_cast<int>(::getpid()));
        EXPECT_EQ(ReadTextFile("/proc/" + std::to_string(nKeeper) + "/cmdline").substr(0, 16), std::string("forgekit-keeper\0", 16));

        ASSERT_TRUE(step.Terminate());
        EXPECT_TRUE(WaitUntil([&] { return step.HasEnded() == TRUE; }));
        step.CloseProcess();
        QThread::msleep(100);
        EXPECT_TRUE(IsAlive(nEditor)) << "the stop ended it";

        // Once it ends, nothing of it is left behind, not even a zombie.
        ::kill(nEditor, SIGKILL);
        EXPECT_TRUE(WaitUntil([&] {
            ReapAdoptedProcesses();
            return IsGone(nEditor);
        }, 10)) << (IsAlive(nEditor) ? "still runs" : "is left a zombie");
    }
}

// A program that cannot start is said at once, with the system's reason.
TEST_F(EditorLauncherTest, AnEditorThatCannotStartIsSaid)
{
    CScopedEnv editor("FORGEKIT_EDITOR", "/nonexistent/editor {file}");
    QString strError;
    EXPECT_FALSE(OpenInEditor(QStringLiteral("/src/main.c"), 1, 1, strError));
    EXPECT_EQ(strError.toStdString(), "The editor could not be started: /nonexistent/editor {file}: No such file or directory");
}
