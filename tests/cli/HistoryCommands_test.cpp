// The history on the command line, end to end: the built forgekit records
// its --run builds in a temporary XDG_STATE_HOME, and --history, --json,
// --log and --run --failed read them back; the options are parsed as the
// table says.
#include "cli/CommandLineOptions.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/LogKeeper.h"
#include "test_support.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RESULT = CProgramRun;

// Each step: its name goes to order.txt; it exits with the number in
// code-NAME (0 without one); with "wait" in wait-NAME it waits to be stopped.
const char* const kStepScript = R"SH(#!/bin/sh
echo "$1" >> "$FKBASEDIR/order.txt"
echo "output of $1"
env > "$FKBASEDIR/env-$1.txt"
if [ -f "$FKBASEDIR/wait-$1" ]; then
  echo started > "$FKBASEDIR/started-$1"
  sleep 300
fi
[ -f "$FKBASEDIR/code-$1" ] && exit "$(cat "$FKBASEDIR/code-$1")"
exit 0
)SH";

// Environment() hands this value to each program the fixture starts, as FORGEKIT_TEST_TOKEN. It is
// distinctive enough that finding it in a history file can only mean the environment was written
// there.
const char kSecret[] = "hunter2-very-secret-4c1d";

// Each test gets its own temporary project: three targets a, b and c between a pre-build and a
// post-build step, all of them running step.sh. A test steers the steps through marker files
// (code-NAME, wait-NAME), starts the real program, and learns which steps ran from order.txt and
// what was recorded from the program's own output.
class HistoryCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strBase = m_dir.path().toStdString();
        m_strProject = m_strBase + "/project";
        ASSERT_TRUE(WriteTextFile(m_strProject + "/step.sh", kStepScript, true));
        // Items=3 has to agree with the number of sections the loop below appends. %basedir% goes
        // into the script unexpanded, and the recorded command is later expected in just that
        // form.
        std::string strIni = "[Common]\nProject=demo\nItems=3\nBaseDir=" + m_strProject
            + "\nPreCompile=sh %basedir%/step.sh pre\nPostCompile=sh %basedir%/step.sh post\n";
        // The section number comes from the letter: "b" gives '1' + 1, so target b is [Item2].
        // Targets therefore run in the order a, b, c.
        for (const char* pszName : {"a", "b", "c"})
            strIni += std::string("[Item") + static_cast<char>('1' + (pszName[0] - 'a')) + "]\nComponent=" + pszName
                + "\nCommand=sh %basedir%/step.sh " + pszName + "\nSelect=yes\n";
        m_strScript = m_strProject + "/Forgekit.ini";
        ASSERT_TRUE(WriteTextFile(m_strScript, strIni));
        // These are set in the test process itself, so the children inherit them through
        // Environment() and HistoryDirectory() called in a test finds the same directory. They are
        // pointers because their values depend on m_strBase, which is known only here.
        m_pState = std::make_unique<CScopedEnv>("XDG_STATE_HOME", (m_strBase + "/state").c_str());
        m_pRuntime = std::make_unique<CScopedEnv>("XDG_RUNTIME_DIR", m_strBase.c_str());
    }

    // Copies the current environment at each call, so it must run after SetUp() has set the XDG
    // variables. The display variables are removed so that no run can depend on a screen, and TZ
    // is fixed so that printed times do not vary with the machine's zone.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NO_COLOR"})
            env.remove(QString::fromLatin1(pszName));
        env.insert(QStringLiteral("FORGEKIT_TEST_TOKEN"), QString::fromLatin1(kSecret));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return env;
    }

    // Returns without waiting, which lets a test signal a running build or overlap several. The
    // caller keeps the process alive and passes it to FinishProgram(). The working directory is
    // the project, so commands given no PATH work on its Forgekit.ini.
    void Start(QProcess& process, const QStringList& args) const
    {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(QString::fromStdString(m_strProject));
        process.start(QString::fromStdString(BuiltProgram("forgekit")), args);
    }

    RESULT Run(const QStringList& args) const
    {
        QProcess process;
        Start(process, args);
        return FinishProgram(process);
    }

    // The setting lasts over later runs until it is set back to 0, which removes the file.
    // SetCode("b", 3) writes "3" to code-b and step.sh exits with 3. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void SetCode(const char* pszName, int nCode)
    {
        const std::string strPath = m_strProject + "/code-" + pszName;
        if (nCode == 0)
            ::unlink(strPath.c_str());
        else
            ASSERT_TRUE(WriteTextFile(strPath, std::to_string(nCode) + "\n"));
    }

    // Reading also deletes the file, so each call reports only the steps started since the last
    // one. A step writes its name before it does anything else, so failed and stopped steps are
    // listed too; an empty string means that no step ran.
    std::string TakeOrder()
    {
        const std::string strOrder = ReadTextFile(m_strProject + "/order.txt");
        ::unlink((m_strProject + "/order.txt").c_str());
        return strOrder;
    }

    // Newest build first, read through the program's own --json output rather than from its files.
    // The limit is always passed because the default is 10. The checks are EXPECT since ASSERT
    // cannot be used in a function returning a value; output that does not parse yields an empty
    // array, which the callers' size checks catch.
    QJsonArray Builds(int nLimit = 50) const
    {
        const RESULT r = Run({"--history", "--json", "--limit", QString::number(nLimit)});
        EXPECT_EQ(r.nExit, 0) << r.strErr;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.strOut), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.strOut;
        return doc.object().value(QStringLiteral("builds")).toArray();
    }

    // Declared first and so destroyed last: the environment variables pointing into the directory
    // go before the directory itself is removed.
    QTemporaryDir m_dir;
    std::string m_strBase;
    std::string m_strProject;
    std::string m_strScript;
    std::unique_ptr<CScopedEnv> m_pState;
    std::unique_ptr<CScopedEnv> m_pRuntime;
};

} // namespace

// A failed build, then --failed builds only what failed, until nothing did.
TEST_F(HistoryCommandsTest, RunFailedBuildsWhatFailedLastTime)
{
    // With no build recorded yet, --failed is a success that runs nothing, not even the pre-build
    // step.
    RESULT r = Run({"--run", "--failed"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strOut, "Nothing failed in the last build of " + RealScriptPath(m_strScript) + ".\n");
    EXPECT_EQ(TakeOrder(), "");

    // With --keep-going, c and the post-build step still run after b has failed. The program exits
    // with 1, not with the step's own 3.
    SetCode("b", 3);
    r = Run({"--run", "--keep-going"});
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(TakeOrder(), "pre\na\nb\nc\npost\n");

    // Only b is built, but the pre-build step runs again. Without --keep-going the failure ends
    // the build before the post-build step.
    r = Run({"--run", "--failed"});
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(TakeOrder(), "pre\nb\n");

    // The last record now holds a build of b alone, and that is the one --failed goes by. As b
    // succeeds this time, the post-build step runs as well.
    SetCode("b", 0);
    r = Run({"--run", "--failed"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(TakeOrder(), "pre\nb\npost\n");

    r = Run({"--run", "--failed"});
    EXPECT_EQ(r.nExit, 0);
    EXPECT_NE(r.strOut.find("Nothing failed in the last build"), std::string::npos);
    EXPECT_EQ(TakeOrder(), "");

    // Five runs leave three records, because the two that found nothing to build add none. Index 0
    // is the repaired build, 1 the failed retry and 2 the --keep-going build.
    const QJsonArray builds = Builds();
    ASSERT_EQ(builds.size(), 3);
    EXPECT_EQ(builds[0].toObject().value("outcome").toString(), "succeeded");
    EXPECT_EQ(builds[1].toObject().value("outcome").toString(), "failed");
    EXPECT_EQ(builds[2].toObject().value("outcome").toString(), "failed");
    const QJsonArray steps = builds[2].toObject().value("steps").toArray();
    // The steps are pre, a, b, c and post in running order, which puts b at index 2 and the
    // post-build step at 4.
    ASSERT_EQ(steps.size(), 5);
    EXPECT_EQ(steps[0].toObject().value("kind").toString(), "pre-build");
    EXPECT_EQ(steps[2].toObject().value("name").toString(), "b");
    EXPECT_EQ(steps[2].toObject().value("exit_code").toInt(), 3);
    EXPECT_EQ(steps[2].toObject().value("command").toString(), "sh %basedir%/step.sh b");
    EXPECT_EQ(steps[4].toObject().value("kind").toString(), "post-build");
}

// SIGTERM stops the build; the record says stopped and --failed picks the
// stopped target.
TEST_F(HistoryCommandsTest, StoppedBuildIsRecordedAndBuiltAgain)
{
    // Only the file's existence matters: step b then writes started-b and sleeps for 300 seconds,
    // far longer than the test needs to stop it.
    ASSERT_TRUE(WriteTextFile(m_strProject + "/wait-b", "\n"));
    QProcess process;
    Start(process, {"--run"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Waits up to 500 times 10 ms, about 5 seconds, for b to report that it is running. A signal
    // sent earlier could hit the build during another step, and the record would then not name b
    // as the stopped target.
    for (int i = 0; i < 500 && ::access((m_strProject + "/started-b").c_str(), F_OK) != 0; ++i)
        ::usleep(10000);
    ASSERT_EQ(::access((m_strProject + "/started-b").c_str(), F_OK), 0);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const RESULT stopped = FinishProgram(process);
    // 143 is 128 + 15, the shell's convention for a program ended by SIGTERM.
    EXPECT_EQ(stopped.nExit, 143) << stopped.strErr;
    ::unlink((m_strProject + "/wait-b").c_str());
    // Drops the names left by the stopped build, so that the check at the end sees only the retry.
    // With wait-b gone as well, b can finish this time.
    TakeOrder();

    const QJsonArray builds = Builds();
    ASSERT_EQ(builds.size(), 1);
    EXPECT_EQ(builds[0].toObject().value("outcome").toString(), "stopped");
    // A stopped target counts like a failed one. Target c, which the stopped build had not
    // reached, is not picked up.
    const RESULT r = Run({"--run", "--failed"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(TakeOrder(), "pre\nb\npost\n");
}

// --history as text: newest first, --limit, and a script named any way.
TEST_F(HistoryCommandsTest, HistoryText)
{
    RESULT r = Run({"--history"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strOut, "No builds of " + RealScriptPath(m_strScript) + " are recorded.\n");
    EXPECT_EQ(Run({"--run"}).nExit, 0);
    SetCode("c", 2);
    EXPECT_EQ(Run({"--run"}).nExit, 1);
    // The detour through ".." names the same file, so the builds recorded without any PATH must be
    // found under it.
    r = Run({"--history", m_dir.path() + "/project/../project/Forgekit.ini"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    // Anchored at the start only, so the text may go on after the second build's first target. The
    // failed build comes first because it is the newer one, and durations are matched by pattern
    // as they vary. Pre-build and post-build steps have no line here, unlike in the JSON.
    const QRegularExpression first(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Build failed: 2 succeeded, 1 failed, 0 stopped, 0 not run; total \\d+\\.\\d s\n"
        "    a: succeeded, \\d+\\.\\d s\n"
        "    b: succeeded, \\d+\\.\\d s\n"
        "    c: failed \\(exit code 2\\), \\d+\\.\\d s\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Build succeeded: 3 succeeded, 0 failed, 0 stopped, 0 not run; total \\d+\\.\\d s\n"
        "    a: succeeded, \\d+\\.\\d s\n"));
    EXPECT_TRUE(first.match(QString::fromStdString(r.strOut)).hasMatch()) << r.strOut;
    r = Run({"--history", "--limit", "1"});
    // One build takes four lines: its summary and one for each of the three targets.
    EXPECT_EQ(std::count(r.strOut.begin(), r.strOut.end(), '\n'), 4) << r.strOut;
}

// Eight runs of the same script at once: every one is recorded.
TEST_F(HistoryCommandsTest, EightConcurrentRunsAllRecorded)
{
    // Held by pointer because a QProcess can be neither copied nor moved. All eight are started
    // before the first is waited for, so that their builds overlap.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 8; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        Start(*processes.back(), {"--run"});
    }
    for (auto& pProcess : processes) {
        const RESULT r = FinishProgram(*pProcess);
        EXPECT_EQ(r.nExit, 0) << r.strErr;
        // Trouble with the history shows as a line on standard error while the build still exits
        // with 0, so the exit code alone would not reveal it.
        EXPECT_EQ(r.strErr, "");
    }
    const QJsonArray builds = Builds();
    EXPECT_EQ(builds.size(), 8);
    // The count shows that no record was lost; five steps in each show that none was cut short or
    // mixed with another.
    for (const QJsonValue& build : builds)
        EXPECT_EQ(build.toObject().value("steps").toArray().size(), 5);
}

// What a step's environment holds never reaches the history's files.
TEST_F(HistoryCommandsTest, EnvironmentNeverInTheHistory)
{
    // Each step writes its environment to env-NAME.txt in the project, outside the state directory
    // searched below.
    EXPECT_EQ(Run({"--run"}).nExit, 0);
    ASSERT_NE(ReadTextFile(m_strProject + "/env-a.txt").find(kSecret), std::string::npos)
        << "the secret did not reach the step, so its absence below would prove nothing";
    int nFiles = 0;
    // Hidden files are included, so that a lock or temporary file starting with a dot is searched
    // too.
    QDirIterator it(m_dir.path() + "/state", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string strPath = it.next().toStdString();
        ++nFiles;
        EXPECT_EQ(ReadTextFile(strPath).find(kSecret), std::string::npos) << strPath;
    }
    // Without at least one file the loop would have checked nothing and the test would pass on an
    // empty directory.
    EXPECT_GE(nFiles, 1);
}

// --log gives back a kept log's bytes: plain text, or as received with --raw.
TEST_F(HistoryCommandsTest, LogOfTheNthLastBuild)
{
    const std::string strScript = RealScriptPath(m_strScript);
    // A missing log is an error with exit code 1, whereas --history with nothing recorded exits
    // with 0.
    RESULT r = Run({"--log"});
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(r.strErr, "forgekit: no log of " + strScript + " is kept\n");
    const std::string strOld = "old build\n";
    // Holds what a terminal log can contain: colour sequences, a progress line rewritten after a
    // carriage return, a byte that is not valid UTF-8 and a NUL. The length of 6 is needed because
    // the string would otherwise end at the NUL after one byte.
    const std::string strNew = "\x1b[32mok\x1b[0m 50%\r100%\n" + std::string("\xff\0end\n", 6);
    {
        // The logs are placed directly through the keeper, under the resolved script path that the
        // program looks up. The second has the larger time and is therefore the latest.
        CLogKeeper keeper(HistoryDirectory(), {});
        std::string strError;
        ASSERT_TRUE(WriteTextFile(m_strBase + "/1.log", strOld));
        ASSERT_TRUE(WriteTextFile(m_strBase + "/2.log", strNew));
        ASSERT_TRUE(keeper.Keep(m_strBase + "/1.log", strScript, 1798189200000, &strError));
        ASSERT_TRUE(keeper.Keep(m_strBase + "/2.log", strScript, 1798189300000, &strError));
    }
    r = Run({"--log", "--raw"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_TRUE(r.strOut == strNew);
    // As plain text the colour sequences are gone and "100%" has replaced the "ok 50%" before the
    // carriage return. The 0xff and NUL bytes still come through unchanged.
    r = Run({"--log"});
    EXPECT_TRUE(r.strOut == "100%\n" + std::string("\xff\0end\n", 6)) << r.strOut;
    // N counts back from the newest log, which is 1, so 2 is the older one. The PATH may be the
    // directory that holds the script.
    r = Run({"--log", "2", QString::fromStdString(m_strProject)});
    EXPECT_EQ(r.strOut, strOld);
    r = Run({"--log", "3"});
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(r.strErr, "forgekit: only 2 logs of " + strScript + " are kept\n");
}

// A state directory that cannot hold the history: the build runs as
// always and one line says why the history is off.
TEST_F(HistoryCommandsTest, HistoryOffStillBuilds)
{
    // A regular file stands where the directory is needed, so creating anything below it fails
    // with "Not a directory", whatever the user's rights are.
    ASSERT_TRUE(WriteTextFile(m_strBase + "/state", "not a directory\n"));
    const RESULT r = Run({"--run"});
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(TakeOrder(), "pre\na\nb\nc\npost\n");
    EXPECT_EQ(r.strErr, "forgekit: The build history is off: cannot make " + m_strBase
                            + "/state/forgekit: Not a directory.\n");
    // Reading treats the unusable directory as an empty history, not as an error.
    const RESULT history = Run({"--history"});
    EXPECT_EQ(history.nExit, 0);
    EXPECT_NE(history.strOut.find("No builds"), std::string::npos);
}

// Calls the parser in this process, without starting the program. A row with an error text checks
// only the exit code and the message; its remaining values are placeholders that are never
// compared.
TEST(HistoryOptionsTest, ParsedAsTheTableSays)
{
    struct CASE
    {
        QStringList args;
        const char* pszErr; // empty: parsed
        ERunMode mode;
        // Stays at 10 when --limit is not given, also in modes that do not use it.
        int nLimit;
        bool bJson;
        // Stays at 1, the newest log, when no number is given.
        int nLogIndex;
        bool bRaw;
        bool bFailed;
    };
    const CASE cases[] = {
        {{"--history"}, "", ERunMode::History, 10, false, 1, false, false},
        {{"--history", "--limit", "3", "--json"}, "", ERunMode::History, 3, true, 1, false, false},
        {{"--log"}, "", ERunMode::Log, 10, false, 1, false, false},
        {{"--log", "4", "--raw"}, "", ERunMode::Log, 10, false, 4, true, false},
        {{"--log", "2", "."}, "", ERunMode::Log, 10, false, 2, false, false},
        {{"--run", "--failed"}, "", ERunMode::Run, 10, false, 1, false, true},
        {{"--limit", "3"}, "--limit needs --history", ERunMode::Window, 0, false, 0, false, false},
        {{"--json"}, "--json needs --list, --run or --history", ERunMode::Window, 0, false, 0, false, false},
        {{"--raw"}, "--raw needs --log", ERunMode::Window, 0, false, 0, false, false},
        {{"--failed"}, "--failed needs --run", ERunMode::Window, 0, false, 0, false, false},
        {{"--history", "--limit", "0"}, "--limit needs a whole number of 1 or more, not '0'", ERunMode::Window, 0, false, 0, false, false},
        {{"--history", "--limit", "x"}, "--limit needs a whole number of 1 or more, not 'x'", ERunMode::Window, 0, false, 0, false, false},
        {{"--log", "0"}, "--log N needs a whole number of 1 or more", ERunMode::Window, 0, false, 0, false, false},
        {{"--log", "2", ".", "."}, "only one PATH may be given", ERunMode::Window, 0, false, 0, false, false},
        {{"--run", "--failed", "--only", "a"}, "give either --only or --failed, not both", ERunMode::Window, 0, false, 0, false, false},
        {{"--run", "--history"}, "give either --run or --history, not both", ERunMode::Window, 0, false, 0, false, false},
        {{"--history", "--log"}, "give either --history or --log, not both", ERunMode::Window, 0, false, 0, false, false},
        {{"--list", "--history", "--log"}, "give only one of --list, --history, --log", ERunMode::Window, 0, false, 0, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The parser expects the program's name as the first argument, as in argv.
        const FKCOMMANDLINE result = ParseCommandLine(QStringList {"forgekit"} + c.args);
        if (*c.pszErr) {
            // 2 marks a usage error, and the message is compared whole, with its prefix and the
            // hint at --help.
            EXPECT_EQ(result.nExit, 2);
            EXPECT_EQ(result.strErr, std::string("forgekit: ") + c.pszErr + "\nTry 'forgekit --help' for more information.\n");
            continue;
        }
        // -1 means that parsing neither failed nor finished the job, as --help would, so the
        // options are valid to read.
        ASSERT_EQ(result.nExit, -1) << result.strErr;
        EXPECT_EQ(result.options.mode, c.mode);
        EXPECT_EQ(result.options.nLimit, c.nLimit);
        EXPECT_EQ(result.options.bJson, c.bJson);
        EXPECT_EQ(result.options.nLogIndex, c.nLogIndex);
        EXPECT_EQ(result.options.bRaw, c.bRaw);
        EXPECT_EQ(result.options.bFailed, c.bFailed);
    }
}
