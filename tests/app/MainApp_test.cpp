// The application object opens its dialog on the script it was given, a file
// of any name, instead of "Forgekit.ini" in the current directory.
//
// A request from outside to end the program (hang-up, interrupt, terminate)
// ends the build as "&Stop" does, writes the ticks back, leaves no log
// channel and no process of the build behind, and ends with 128 + the
// signal's number: in the application object during a build, and in the real
// program between builds.
#include "../exec/PipeTestSupport.h"
#include "../platform/process_probe.h"
#include "res/resource.h"
#include "modal_catcher.h"
#include "test_support.h"
#include "ui/DialogBuilder.h"
#include "app/MainApp.h"
#include "ui/MainDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using process_probe::WaitUntil;

namespace {

const char kScript[] =
    "[Common]\r\n"
    "Project=Signals\r\n"
    "BaseDir=.\r\n"
    "PreCompile=true\r\n"
    "PostCompile=true\r\n"
    "Items=1\r\n"
    "[Item1]\r\n"
    "Component=step\r\n"
    "Command=sh step.sh\r\n"
    "Select=YES\r\n";

// The step leaves a process in its group and one in a session of its own,
// then waits; each writes its pid once it runs.
const char kStep[] =
    "sleep 1000 &\n"
    "echo $! > group.pid\n"
    "setsid -f sh -c 'echo $$ > escaped.pid; exec sleep 1000'\n"
    "echo $$ > step.pid\n"
    "exec sleep 1000\n";

struct SIGNALCASE
{
    const char* pszName;
    int nSignal;
};

const SIGNALCASE kSignals[] = {
    { "SIGTERM", SIGTERM },
    { "SIGINT", SIGINT },
    { "SIGHUP", SIGHUP },
};

int ReadPid(const std::string& strPath)
{
    const std::string strText = ReadTextFile(strPath);
    return strText.find('\n') == std::string::npos ? 0 : std::stoi(strText);
}

bool IsGone(int nPid)
{
    return nPid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(nPid));
}

// Entries of a directory other than . and .., e.g. a log channel left behind.
QStringList Entries(const QString& strDir)
{
    return QDir(strDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the application object; once its dialog is up, fnLook sees it and
// the dialog is closed. Returns what InitInstance returned.
BOOL RunAndLook(CMainApp& app, const std::function<void(CMainDlg&)>& fnLook)
{
    CModalCatcher closer([&](QWidget* pWindow) {
        if (auto* pDlg = qobject_cast<CMainDlg*>(pWindow)) {
            fnLook(*pDlg);
            pDlg->done(0);
        }
    });
    return app.InitInstance();
}

class MainAppTest : public ::testing::Test
{
protected:
    MainAppTest()
        : m_env("XDG_RUNTIME_DIR", m_runtime.path().toUtf8().constData())
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_project.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        m_strOldCwd = QDir::currentPath();
    }

    void TearDown() override { QDir::setCurrent(m_strOldCwd); }

    std::string Path(const char* pszName) const { return (m_project.path() + "/" + pszName).toStdString(); }

    QTemporaryDir m_project;
    QTemporaryDir m_runtime;
    CScopedEnv m_env;
    QString m_strOldCwd;
};

} // namespace

TEST_F(MainAppTest, ASignalDuringABuildStopsItWritesTheTicksAndEndsWithItsCode)
{
    for (const SIGNALCASE& c : kSignals) {
        ASSERT_TRUE(WriteTextFile(Path("Forgekit.ini"), kScript));
        ASSERT_TRUE(WriteTextFile(Path("step.sh"), kStep));
        for (const char* pszPidFile : { "step.pid", "group.pid", "escaped.pid" })
            QFile::remove(QString::fromStdString(Path(pszPidFile)));
        ASSERT_TRUE(QDir::setCurrent(m_project.path()));

        // Once the dialog runs, "&Build" (the click returns when the build
        // has ended); once every process of the step runs, the signal, sent
        // to this process by the system, from a timer, since the click
        // does not return meanwhile.
        CModalCatcher starter([](QWidget* pWindow) {
            if (auto* pDlg = qobject_cast<CMainDlg*>(pWindow)) {
                // A tick changed in the window, so there is one to write
                // back: off and on again, written as "yes".
                ClickCheckBox(pDlg->List(), 0, 0);
                ClickCheckBox(pDlg->List(), 0, 1);
                if (auto* pBuild = qobject_cast<QAbstractButton*>(pDlg->GetDlgItem(IDC_BUILD)))
                    pBuild->click();
            }
        });
        bool bSent = false;
        QTimer sender;
        QObject::connect(&sender, &QTimer::timeout, [&] {
            if (bSent || !ReadPid(Path("step.pid")) || !ReadPid(Path("group.pid")) || !ReadPid(Path("escaped.pid")))
                return;
            bSent = true;
            ASSERT_EQ(::kill(::getpid(), c.nSignal), 0);
        });
        sender.start(10);
        theApp.InitInstance();
        sender.stop();

        EXPECT_TRUE(bSent) << c.pszName;
        EXPECT_EQ(theApp.GetExitCode(), 128 + c.nSignal) << c.pszName;
        for (const char* pszPidFile : { "step.pid", "group.pid", "escaped.pid" }) {
            const int nPid = ReadPid(Path(pszPidFile));
            EXPECT_TRUE(WaitUntil([&] { return IsGone(nPid); }, 5)) << c.pszName << ": " << pszPidFile << " " << nPid;
            if (!IsGone(nPid))
                ::kill(nPid, SIGKILL);
        }
        const std::string strIni = ReadTextFile(Path("Forgekit.ini"));
        EXPECT_NE(strIni.find("Select=yes\r\n"), std::string::npos) << c.pszName << ": " << strIni;
        EXPECT_EQ(Entries(m_runtime.path()), QStringList()) << c.pszName;
        QDir::setCurrent(m_strOldCwd);
    }
}

// A request that comes while the question after a failed step is up ends
// the build there: no later step runs, the ticks are written, the code is
// the signal's.
TEST_F(MainAppTest, ASignalWhileTheQuestionIsUpEndsTheBuildThere)
{
    const char kFailing[] =
        "[Common]\r\nProject=Question\r\nBaseDir=.\r\nPreCompile=true\r\nPostCompile=touch post.ran\r\n"
        "Items=2\r\n[Item1]\r\nComponent=fails\r\nCommand=false\r\nSelect=yes\r\n"
        "[Item2]\r\nComponent=later\r\nCommand=touch later.ran\r\nSelect=no\r\n";
    ASSERT_TRUE(WriteTextFile(Path("Forgekit.ini"), kFailing));
    ASSERT_TRUE(QDir::setCurrent(m_project.path()));

    // Once the dialog runs, "&Build"; once the question shows, the signal.
    bool bSent = false;
    CModalCatcher catcher([&](QWidget* pWindow) {
        if (auto* pDlg = qobject_cast<CMainDlg*>(pWindow)) {
            // The second item ticked by hand, so the write-back has a
            // change to make.
            ClickCheckBox(pDlg->List(), 1, 1);
            if (auto* pBuild = qobject_cast<QAbstractButton*>(pDlg->GetDlgItem(IDC_BUILD)))
                pBuild->click();
        } else if (!bSent && qobject_cast<QMessageBox*>(pWindow)) {
            bSent = true;
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        }
    });
    theApp.InitInstance();

    EXPECT_TRUE(bSent);
    EXPECT_EQ(theApp.GetExitCode(), 128 + SIGTERM);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("later.ran"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("post.ran"))));
    const std::string strIni = ReadTextFile(Path("Forgekit.ini"));
    EXPECT_NE(strIni.find("Component=later\r\nCommand=touch later.ran\r\nSelect=yes\r\n"), std::string::npos)
        << strIni;
    EXPECT_EQ(Entries(m_runtime.path()), QStringList());
    QDir::setCurrent(m_strOldCwd);
}

// The real program, idle in its dialog, signalled from outside.
TEST_F(MainAppTest, TheProgramEndsOnASignalWithItsCodeAndLeavesTheScriptAsWritten)
{
    const std::string strProgram = BuiltProgram("forgekit");
    ASSERT_TRUE(QFile::exists(QString::fromStdString(strProgram))) << strProgram;
    ASSERT_TRUE(QDir(m_project.path()).mkdir(QStringLiteral("base")));
    const std::string strBase = QDir(m_project.path() + "/base").canonicalPath().toStdString();
    for (const SIGNALCASE& c : kSignals) {
        ASSERT_TRUE(WriteTextFile(Path("Forgekit.ini"), std::string(kScript).replace(
                                      std::string(kScript).find("BaseDir=."), 9, "BaseDir=base")));

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_project.path().toUtf8().constData());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        char* argv[] = { const_cast<char*>(strProgram.c_str()), nullptr };
        pid_t nPid = 0;
        ASSERT_EQ(::posix_spawn(&nPid, strProgram.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // The dialog has made the base directory current as the last step of
        // its initialisation: the program waits in its event loop.
        const QString strCwd = QStringLiteral("/proc/%1/cwd").arg(nPid);
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo(strCwd).canonicalFilePath().toStdString() == strBase; }))
            << c.pszName;
        ASSERT_EQ(::kill(nPid, c.nSignal), 0);
        int nStatus = 0;
        ASSERT_TRUE(WaitUntil([&] { return ::waitpid(nPid, &nStatus, WNOHANG) == nPid; }, 30)) << c.pszName;
        EXPECT_TRUE(WIFEXITED(nStatus)) << c.pszName << ": ended by signal " << WTERMSIG(nStatus);
        EXPECT_EQ(WEXITSTATUS(nStatus), 128 + c.nSignal) << c.pszName;
        // Nobody changed a tick in the window: the script is left as written
        // (the test above has a tick changed and written on a signal).
        const std::string strIni = ReadTextFile(Path("Forgekit.ini"));
        EXPECT_NE(strIni.find("Select=YES\r\n"), std::string::npos) << c.pszName << ": " << strIni;
    }
}

// Channels that crashed runs left are cleared when the program starts; the
// channel of a build running in another program stays.
TEST_F(MainAppTest, AtStartTheChannelsOfCrashedRunsGo)
{
    ASSERT_TRUE(WriteTextFile(Path("Forgekit.ini"), "[Common]\nProject=Start\nItems=0\n"));
    ASSERT_TRUE(QDir::setCurrent(m_project.path()));
    const std::string strRuntime = m_runtime.path().toStdString();
    const std::string strStale = LogChannelPath(strRuntime, EndedProcessId());
    ASSERT_TRUE(MakeStaleSocket(strStale));
    CStandIn other;
    ASSERT_GT(other.Pid(), 0);
    CLocalListener live;
    ASSERT_TRUE(live.Open(LogChannelPath(strRuntime, other.Pid())));

    bool bSeen = false;
    CMainApp app;
    RunAndLook(app, [&](CMainDlg&) { bSeen = !QFile::exists(QString::fromStdString(strStale)); });
    EXPECT_TRUE(bSeen);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(live.GetPath())));
}

TEST(MainApp, OpensTheGivenScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strBase = dir.path().toStdString();
    ASSERT_TRUE(WriteTextFile(strBase + "/Forgekit.ini", "[Common]\nProject=the default\nItems=0\n"));
    ASSERT_TRUE(WriteTextFile(strBase + "/other.cfg", "[Common]\nProject=the other\nAuthor=the other\nItems=1\nBaseDir=" + strBase
                                                          + "\n[Item1]\nComponent=one\nCommand=true\nSelect=yes\n"));
    const QString strOldCwd = QDir::currentPath();
    ASSERT_EQ(chdir(strBase.c_str()), 0);

    QString strTitle;
    int nRows = -1;
    CMainApp app;
    app.m_strScriptPath = strBase + "/other.cfg";
    EXPECT_FALSE(RunAndLook(app, [&](CMainDlg& dlg) {
        strTitle = dlg.windowTitle();
        nRows = dlg.List().GetItemCount();
    }));
    EXPECT_NE(strTitle.toStdString().find("the other"), std::string::npos) << strTitle.toStdString();
    EXPECT_EQ(nRows, 1);
    ASSERT_EQ(chdir(strOldCwd.toLocal8Bit().constData()), 0);
}
