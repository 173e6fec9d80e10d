// The runner and the log server write to any build output, not only to the
// window's pane: here to a plain text holder with no widget behind it.
#include "exec/BuildOutput.h"
#include "exec/PipeServer.h"
#include "exec/ProcessRunner.h"

#include "PipeTestSupport.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Keeps what it is given, up to its limit, as a headless writer would.
class CTextOutput : public IBuildOutput
{
public:
    explicit CTextOutput(int nLimit)
        : m_nLimit(nLimit)
    {
    }

    void AppendText(const QString& strText) override
    {
        m_nAppends++;
        m_strText += strText.left(m_nLimit - m_strText.size());
    }

    std::string Text() const { return m_strText.toStdString(); }
    int Appends() const { return m_nAppends; }

private:
    const int m_nLimit;
    QString m_strText;
    int m_nAppends = 0;
};

} // namespace

TEST(BuildOutputTest, TheRunnerWritesAChildsOutputToAnyOutputWhichDecidesWhatItKeeps)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strScript = dir.filePath("say.sh").toStdString();
    ASSERT_TRUE(WriteTextFile(strScript, "#!/bin/sh\necho 'h\xc3\xa9llo'\necho oops >&2\nexit 4\n", true));

    CTextOutput wide(1 << 20);
    CProcessRunner runner(strScript.c_str(), &wide);
    EXPECT_EQ(runner.Run(), 4u);
    EXPECT_EQ(wide.Text(), "h\xc3\xa9llo\noops\n");

    // The output decides what it keeps: a full one keeps nothing more.
    CTextOutput full(0);
    CProcessRunner quiet(strScript.c_str(), &full);
    EXPECT_EQ(quiet.Run(), 4u);
    EXPECT_GT(full.Appends(), 0);
    EXPECT_EQ(full.Text(), "");
}

TEST(BuildOutputTest, TheLogServerDeliversAClientsTextToAnyOutputOnTheOwnersThread)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    CScopedEnv env("XDG_RUNTIME_DIR", tmp.path().toUtf8().constData());
    CTextOutput output(1 << 20);
    {
        CPipeServer server(&output);
        ASSERT_TRUE(server.StartListener());
        const std::string strPath = server.GetPath();
        std::thread client([&strPath] {
            CTestClient c(strPath);
            ASSERT_TRUE(c.IsConnected());
            ASSERT_TRUE(c.Write("from a script\n"));
        });
        EXPECT_TRUE(PumpUntil([&] { return output.Text() == "from a script\n"; })) << output.Text();
        client.join();
    }
    EXPECT_TRUE(PumpUntil([] { return CPipeWorker::RunningThreads() == 0; }));
}
