// The log channel of the window's builds: its own, whatever other windows
// listen on, named to the steps through FKPIPE; and when there is none, the
// pane says so at the start of every build. Real dialog, real forgekit-log.
#include "MainDlgFixture.h"

#include "../exec/PipeTestSupport.h"
#include "exec/PipeServer.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kNoChannel[] = "No log channel for this build, forgekit-log cannot reach it: ";


// One ticked item that sends a line through the channel and records FKPIPE;
// its exit code is that of forgekit-log, on its own line.
std::string ScriptSending(const std::string& strText)
{
    return "[Common]\nProject=Channel\nBaseDir=.\nPreCompile=true\nPostCompile=true\nItems=1\n"
           "[Item1]\nComponent=send\nSelect=yes\nCommand=sh -c '\"$0\" "
           + strText + "; echo \"sent: $?\"; printf %s \"$FKPIPE\" > fkpipe.txt' " + BuiltProgram("forgekit-log") + "\n";
}


class MainDlgChannelTest : public MainDlgFixture
{
protected:
    MainDlgChannelTest()
        : m_fkpipe("FKPIPE", std::getenv("FKPIPE"))
    {
    }

    void SetUp() override
    {
        MainDlgFixture::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
    }

    void Build()
    {
        auto* pBuild = qobject_cast<QAbstractButton*>(m_pDlg->GetDlgItem(IDC_BUILD));
        ASSERT_NE(pBuild, nullptr);
        pBuild->click();
    }

    std::string Pane() const { return m_pDlg->Output().toPlainText().toStdString(); }
    std::string Fkpipe() const { return ReadTextFile((m_dir.path() + "/fkpipe.txt").toStdString()); }

    QTemporaryDir m_runtime;
    CScopedEnv m_fkpipe; // the builds change it; put back afterwards
};

size_t Count(const std::string& strText, const std::string& strPart)
{
    size_t nCount = 0;
    for (size_t nPos = strText.find(strPart); nPos != std::string::npos; nPos = strText.find(strPart, nPos + 1))
        ++nCount;
    return nCount;
}

} // namespace

// An older window listening on the shared name of the past, and another
// window building on a channel of its own: this window's step reaches this
// window's pane and nothing else.
TEST_F(MainDlgChannelTest, AStepReachesItsOwnWindowWhileOthersListen)
{
    const std::string strRuntime = m_runtime.path().toStdString();
    CScopedEnv runtime("XDG_RUNTIME_DIR", strRuntime.c_str());
    CLocalListener older;
    ASSERT_TRUE(older.Open(strRuntime + "/Forgekit"));
    CStandIn other;
    ASSERT_GT(other.Pid(), 0);
    CMsgOutPut otherPane;
    otherPane.SetLimitText(1 << 20);
    CPipeServer otherServer(&otherPane, LogChannelPath(strRuntime, other.Pid()));
    ASSERT_TRUE(otherServer.StartListener());

    WriteScript(ScriptSending("from this window"));
    MakeDialog();
    Build();

    EXPECT_EQ(Fkpipe(), strRuntime + "/Forgekit-" + std::to_string(::getpid()));
    EXPECT_NE(Pane().find("from this window\n"), std::string::npos) << Pane();
    EXPECT_NE(Pane().find("sent: 0\n"), std::string::npos) << Pane();
    EXPECT_EQ(Count(Pane(), kNoChannel), 0u) << Pane();
    otherServer.Flush();
    EXPECT_EQ(PaneText(otherPane), "");
    EXPECT_FALSE(older.HasWaitingPeer());
    // The build's channel went with the build.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Fkpipe())));
}

// No channel can be opened: every build starts by saying why, once, and a
// step's forgekit-log says its build has none instead of reaching another.
TEST_F(MainDlgChannelTest, WithoutAChannelThePaneSaysWhyAtTheStartOfEachBuild)
{
    const std::string strRuntime = m_runtime.path().toStdString();
    // Deep enough that a channel's path no longer fits a local socket's name.
    std::string strDeep = strRuntime;
    while (strDeep.size() < 120)
        strDeep += "/deeper";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strDeep)));
    ASSERT_EQ(::chmod(strDeep.c_str(), 0700), 0);
    const std::string strMine = LogChannelPath(strRuntime);

    struct CASE
    {
        const char* pszName;
        std::string strRuntimeDir;
        bool bTakeName; // another program listens on this program's name
        std::string strReason;
    } cases[] = {
        { "name taken", strRuntime, true, strMine + " is in use by another program" },
        { "path too long", strDeep, false,
          "the channel's path " + LogChannelPath(strDeep) + " is too long for a local socket" },
    };
    for (const CASE& c : cases) {
        CScopedEnv runtime("XDG_RUNTIME_DIR", c.strRuntimeDir.c_str());
        CLocalListener taker;
        if (c.bTakeName) {
            ASSERT_TRUE(taker.Open(strMine)) << c.pszName;
        }
        WriteScript(ScriptSending("lost"));
        MakeDialog();
        for (int nBuild = 0; nBuild < 2; ++nBuild) {
            Build();
            const std::string strPane = Pane();
            const std::string strFirst = kNoChannel + c.strReason + "\n";
            EXPECT_EQ(strPane.compare(0, strFirst.size(), strFirst), 0) << c.pszName << ": " << strPane;
            EXPECT_EQ(Count(strPane, kNoChannel), 1u) << c.pszName << ": " << strPane;
            EXPECT_NE(strPane.find("forgekit-log: the build that started this has no log channel (its output says "
                                   "why)\nsent: 1\n"),
                      std::string::npos)
                << c.pszName << ": " << strPane;
            EXPECT_EQ(Fkpipe(), "") << c.pszName;
        }
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}
