// End-to-end builds through the real main dialog: a Forgekit.ini in a
// temporary directory, real child scripts that record what they saw, the
// question box answered by the test, "&Stop" clicked while a child runs.
#include "ui/MainDlg.h"

#include "exec/ProcessRunner.h"
#include "platform/local_socket.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "modal_catcher.h"
#include "test_support.h"
#include "../platform/process_probe.h"

#include "controls/RepaintPacer.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// Each step runs this script: it writes what it saw into ran-NAME.txt, adds
// its name to order.txt, says something on standard output, and, when asked,
// marks that it started and waits (so the test can press "&Stop").
const char* const kRecordScript = R"SH(#!/bin/sh
name=$1
code=$2
{
  printf 'cwd=%s\n' "$(pwd)"
  printf 'INCLUDE=%s\n' "$INCLUDE"
  printf 'LIB=%s\n' "$LIB"
  printf 'PATH=%s\n' "$PATH"
  printf 'FKBASEDIR=%s\n' "$FKBASEDIR"
  printf 'FKPIPE=%s\n' "$FKPIPE"
  printf 'argc=%s\n' "$#"
  for a in "$@"; do printf 'arg=%s\n' "$a"; done
} > "$FKBASEDIR/ran-$name.txt"
echo "$name" >> "$FKBASEDIR/order.txt"
echo "output of $name"
if [ -n "$3" ]; then
  : > "$FKBASEDIR/started-$name"
  sleep "$3"
fi
exit "$code"
)SH";

const char* const kEnvNames[] = {"INCLUDE", "LIB", "PATH", "FKBASEDIR", "FKPIPE", "XDG_RUNTIME_DIR", "CPATH", "LIBRARY_PATH"};

std::map<std::string, std::string> ParseRecord(const std::string& strText)
{
    std::map<std::string, std::string> record;
    size_t nStart = 0;
    int nArg = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = strText.substr(nStart, nEnd - nStart);
        const size_t nEq = strLine.find('=');
        if (nEq != std::string::npos) {
            std::string strKey = strLine.substr(0, nEq);
            if (strKey == "arg")
                strKey += std::to_string(nArg++);
            record[strKey] = strLine.substr(nEq + 1);
        }
        nStart = nEnd + 1;
    }
    return record;
}

// Answers every question box that comes up with the given button and keeps
// what the boxes said.
class CBoxAnswerer
{
public:
    explicit CBoxAnswerer(QMessageBox::StandardButton answer)
        : m_answer(answer)
        , m_catcher([this](QWidget* pWindow) { Answer(pWindow); })
    {
    }
    void SetAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

    std::vector<std::string> m_texts;
    std::vector<std::string> m_titles;

private:
    void Answer(QWidget* pWindow)
    {
        auto* pBox = qobject_cast<QMessageBox*>(pWindow);
        if (!pBox || !pBox->isVisible())
            return;
        m_texts.push_back(pBox->text().toStdString());
        m_titles.push_back(pBox->windowTitle().toStdString());
        if (QAbstractButton* pButton = pBox->button(m_answer))
            pButton->click();
    }

    QMessageBox::StandardButton m_answer;
    CModalCatcher m_catcher;
};

struct ITEMSPEC
{
    std::string strName;
    std::string strSelect;
    int nExitCode;
    int nSleep; // seconds; 0 = ends at once
};

class MainDlgBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szCwd[4096];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        m_strOldCwd = szCwd;
        for (const char* pszName : kEnvNames) {
            const char* pszValue = std::getenv(pszName);
            m_oldEnv.emplace_back(pszName, pszValue ? std::optional<std::string>(pszValue) : std::nullopt);
        }
        ASSERT_TRUE(m_dir.isValid());
        m_strBase = m_dir.path().toStdString() + "/base";
        ASSERT_TRUE(WriteTextFile(m_strBase + "/record.sh", kRecordScript, true));
        // A log channel of the test's own, never that of a real build.
        const std::string strRuntime = m_dir.path().toStdString() + "/run";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strRuntime)));
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(strRuntime),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        setenv("XDG_RUNTIME_DIR", strRuntime.c_str(), 1);
    }

    void TearDown() override
    {
        m_pDlg.reset();
        ASSERT_EQ(chdir(m_strOldCwd.c_str()), 0);
        for (const auto& [name, value] : m_oldEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    static std::string StepCommand(const std::string& strName, int nExitCode, int nSleep)
    {
        std::string strCommand = "sh %BaseDir%/record.sh " + strName + " " + std::to_string(nExitCode);
        if (nSleep > 0)
            strCommand += " " + std::to_string(nSleep);
        return strCommand;
    }

    // Writes the script and opens the dialog in the start directory.
    void OpenDialog(const std::vector<ITEMSPEC>& items, bool bPreCompile = true, const std::string& strExtraCommon = "")
    {
        std::string strIni = "[Common]\nProject=Sequencer Test\nAuthor=Tester\n";
        strIni += "Items=" + std::to_string(items.size()) + "\n";
        strIni += "BaseDir=" + m_strBase + "\n";
        if (bPreCompile)
            strIni += "PreCompile=" + StepCommand("pre", 0, 0) + "\n";
        strIni += "PostCompile=" + StepCommand("post", 0, 0) + "\n";
        strIni += strExtraCommon;
        for (size_t i = 0; i < items.size(); ++i) {
            strIni += "[Item" + std::to_string(i + 1) + "]\n";
            strIni += "Component=" + items[i].strName + "\n";
            strIni += "Comments=item " + items[i].strName + "\n";
            strIni += "Command=" + StepCommand(items[i].strName, items[i].nExitCode, items[i].nSleep) + "\n";
            strIni += "Select=" + items[i].strSelect + "\n";
        }
        OpenDialogWithScript(strIni);
    }

    void OpenDialogWithScript(const std::string& strIni)
    {
        m_strStart = m_dir.path().toStdString() + "/start";
        ASSERT_TRUE(WriteTextFile(m_strStart + "/Forgekit.ini", strIni));
        ASSERT_EQ(chdir(m_strStart.c_str()), 0);
        m_pDlg = std::make_unique<CMainDlg>();
        m_pDlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pDlg.get()));
    }

    QPushButton* Button(int nId) const { return qobject_cast<QPushButton*>(GetDlgItem(m_pDlg.get(), nId)); }

    void ClickBuild()
    {
        QPushButton* pBuild = Button(IDC_BUILD);
        ASSERT_NE(pBuild, nullptr);
        ASSERT_TRUE(pBuild->isEnabled());
        pBuild->click();
    }

    // Presses "&Stop" as soon as the named step has started, checking on the
    // way that the controls are in the running state.
    void StopWhenStarted(const std::string& strName)
    {
        WhenStarted(strName, [this] {
            m_bRunningStateSeen = m_pDlg->Session().Runner() != nullptr && Button(IDC_STOP)->isEnabled()
                && !Button(IDC_BUILD)->isEnabled() && !Button(IDCANCEL)->isEnabled()
                && !m_pDlg->List().isEnabled();
            QTest::mouseClick(Button(IDC_STOP), Qt::LeftButton);
        });
    }

    // Runs action once, as soon as the named step has started.
    void WhenStarted(const std::string& strName, std::function<void()> action)
    {
        m_startTimer.setInterval(10);
        QObject::connect(&m_startTimer, &QTimer::timeout, [this, strName, action] {
            if (!QFile::exists(QString::fromStdString(m_strBase + "/started-" + strName)))
                return;
            m_startTimer.stop();
            action();
        });
        m_startTimer.start();
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        std::string strText = ReadTextFile(m_strBase + "/order.txt");
        size_t nStart = 0;
        while (nStart < strText.size()) {
            size_t nEnd = strText.find('\n', nStart);
            order.push_back(strText.substr(nStart, nEnd - nStart));
            nStart = nEnd + 1;
        }
        return order;
    }

    // What assistive technology reads for each status cell, through the
    // list's accessible table: the word, then the time the cell shows when
    // it shows one. The word is returned; a name of another shape is
    // returned whole, so it shows in the failure.
    std::vector<std::string> Heard() const
    {
        std::vector<std::string> heard;
        QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(&m_pDlg->List());
        QAccessibleTableInterface* pTable = pList ? pList->tableInterface() : nullptr;
        if (pTable == nullptr)
            return heard;
        for (int i = 0; i < m_pDlg->List().GetItemCount(); ++i) {
            QAccessibleInterface* pCell = pTable->cellAt(i, CMainDlg::kStatusColumn);
            if (pCell == nullptr) {
                heard.push_back("(no cell)");
                continue;
            }
            const QString strName = pCell->text(QAccessible::Name);
            const QString strTime = m_pDlg->List().GetItemText(i, CMainDlg::kStatusColumn).trimmed();
            const QString strTail = strTime.isEmpty() ? QString() : ", " + strTime;
            heard.push_back(strName.endsWith(strTail) ? strName.chopped(strTail.size()).toStdString()
                                                      : strName.toStdString());
        }
        return heard;
    }

    std::vector<int> Statuses() const
    {
        std::vector<int> statuses;
        for (int i = 0; i < m_pDlg->List().GetItemCount(); ++i)
        {
            const XCELLDATA* pCell = m_pDlg->List().GetCellData(i, 2);
            statuses.push_back(pCell ? pCell->nImage : -100);
        }
        return statuses;
    }

    std::string Pane() const { return m_pDlg->Output().toPlainText().toStdString(); }
    // The pane without the tool's own step and summary lines: what the
    // children and the log channel wrote.
    std::string ChildOutput() const
    {
        std::string strOut;
        for (const std::string& strLine : PaneLines())
            if (strLine.rfind("==> ", 0) != 0 && strLine.rfind("<== ", 0) != 0)
                strOut += strLine + "\n";
        return strOut;
    }
    std::vector<std::string> PaneLines() const
    {
        std::vector<std::string> lines;
        const QStringList parts = m_pDlg->Output().toPlainText().split(QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            lines.push_back(parts[i].toStdString());
        return lines;
    }

    bool ControlsIdle() const
    {
        return m_pDlg->Session().Runner() == nullptr && Button(IDC_BUILD)->isEnabled() && !Button(IDC_STOP)->isEnabled()
            && Button(IDCANCEL)->isEnabled() && m_pDlg->List().isEnabled();
    }

    QTemporaryDir m_dir;
    std::string m_strBase;
    std::string m_strStart;
    std::string m_strOldCwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_oldEnv;
    std::unique_ptr<CMainDlg> m_pDlg;
    QTimer m_startTimer;
    bool m_bRunningStateSeen = false;
};

} // namespace

TEST_F(MainDlgBuildTest, ChildrenSeeTheBaseDirectoryTheListsAndTheirOwnArguments)
{
    OpenDialog({{"alpha", "yes", 0, 0}}, true,
               "IncDir=%basedir%/inc;/opt/Inc\nLibDir=/opt/lib\nExeDir=%BASEDIR%/bin\n");
    const std::string strOldPath = m_oldEnv[2].second.value_or("");
    ClickBuild();

    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "alpha", "post"}));
    auto record = ParseRecord(ReadTextFile(m_strBase + "/ran-alpha.txt"));
    EXPECT_EQ(record["cwd"], m_strBase);
    EXPECT_EQ(record["FKBASEDIR"], m_strBase);
    EXPECT_EQ(record["INCLUDE"].rfind(m_strBase + "/inc:/opt/Inc", 0), 0u) << record["INCLUDE"];
    EXPECT_EQ(record["LIB"].rfind("/opt/lib", 0), 0u) << record["LIB"];
    EXPECT_EQ(record["PATH"], m_strBase + "/bin" + (strOldPath.empty() ? "" : ":" + strOldPath));
    EXPECT_EQ(record["FKPIPE"], m_dir.path().toStdString() + "/run/Forgekit-" + std::to_string(::getpid()));
    EXPECT_EQ(record["argc"], "2");
    EXPECT_EQ(record["arg0"], "alpha");
    EXPECT_EQ(record["arg1"], "0");
    EXPECT_EQ(ChildOutput(), "output of pre\noutput of alpha\noutput of post\n") << Pane();
    EXPECT_EQ(Statuses(), (std::vector<int>{0}));
    EXPECT_TRUE(ControlsIdle());
}

// A pre-build command that cannot start: the box shows 0xFFFFFFFF; Yes goes
// on with the items, No ends the build with every status still grey.
TEST_F(MainDlgBuildTest, PreBuildThatCannotStartAsksAndTheAnswerDecides)
{
    struct CASE { QMessageBox::StandardButton answer; std::vector<std::string> order; std::vector<int> statuses; };
    const CASE cases[] = {
        {QMessageBox::Yes, {"a", "b", "post"}, {0, 0}},
        {QMessageBox::No, {}, {2, 2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        OpenDialog({{"a", "yes", 0, 0}, {"b", "yes", 0, 0}}, false, "PreCompile=%basedir%/no-such-tool\n");
        DebugCapture debug;
        CBoxAnswerer answerer(c.answer);
        ClickBuild();
        ASSERT_EQ(answerer.m_texts.size(), 1u);
        EXPECT_EQ(answerer.m_texts[0], "Compiling error: 0xFFFFFFFF.\n\nDo you wish to continue?     ");
        EXPECT_EQ(answerer.m_titles[0], "Forgeworks");
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(ChildOutput().rfind("Failed to create process: 0x", 0), 0u) << Pane();
        const auto lines = debug.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "\nCompiling error: 0xFFFFFFFF."), lines.end());
        const bool bPreFailedLine
            = std::find(lines.begin(), lines.end(), "\nRunScript Failed: Pre-Build.") != lines.end();
        EXPECT_EQ(bPreFailedLine, c.answer == QMessageBox::No);
        EXPECT_TRUE(ControlsIdle());
        m_pDlg.reset();
    }
}

// A pre- or post-build line with nothing to run is no step: the targets
// build, nothing fails and nothing is asked.
TEST_F(MainDlgBuildTest, EmptyPreAndPostBuildLinesAreNoSteps)
{
    const std::string strMark = m_strBase + "/mark.sh";
    ASSERT_TRUE(WriteTextFile(strMark, "#!/bin/sh\necho \"$1\" >> '" + m_strBase + "/order.txt'\n", true));
    struct CASE { const char* pszName; std::string strCommon; };
    const CASE cases[] = {
        {"missing", "BaseDir=" + m_strBase + "\n"},
        {"empty", "BaseDir=" + m_strBase + "\nPreCompile=\nPostCompile=\n"},
        {"blanks", "BaseDir=" + m_strBase + "\nPreCompile=\"   \"\nPostCompile=\" \t \"\n"},
        {"base directory of nothing", "PreCompile=%basedir%\nPostCompile=\"  %BASEDIR% \"\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        OpenDialogWithScript("[Common]\nItems=2\n" + c.strCommon + "[Item1]\nComponent=a\nCommand=sh " + strMark +
                             " a\nSelect=yes\n[Item2]\nComponent=b\nCommand=sh " + strMark + " b\nSelect=yes\n");
        DebugCapture debug;
        CBoxAnswerer answerer(QMessageBox::No);
        ClickBuild();
        EXPECT_TRUE(answerer.m_texts.empty());
        EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(Statuses(), (std::vector<int>{0, 0}));
        EXPECT_EQ(ChildOutput(), "") << Pane();
        const std::vector<std::string> lines = PaneLines();
        ASSERT_EQ(lines.size(), 5u) << Pane();
        EXPECT_EQ(lines[0], "==> [1/2] a: sh " + strMark + " a");
        EXPECT_EQ(lines[1].rfind("<== a: succeeded after ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "==> [2/2] b: sh " + strMark + " b");
        EXPECT_EQ(lines[3].rfind("<== b: succeeded after ", 0), 0u) << lines[3];
        EXPECT_EQ(lines[4].rfind("==> Build succeeded: 2 succeeded, 0 failed", 0), 0u) << lines[4];
        EXPECT_TRUE(debug.Lines().empty());
        EXPECT_TRUE(ControlsIdle());
        m_pDlg.reset();
    }
}

// A ticked target without a command still fails and asks, and the pane names it.
TEST_F(MainDlgBuildTest, TargetWithoutACommandFailsNamingTheTarget)
{
    OpenDialogWithScript("[Common]\nItems=2\nBaseDir=" + m_strBase + "\nPostCompile=" + StepCommand("post", 0, 0) +
                         "\n[Item1]\nComponent=Empty Target\nCommand=\"  \"\nSelect=yes\n"
                         "[Item2]\nComponent=after\nCommand=" + StepCommand("after", 0, 0) + "\nSelect=yes\n");
    CBoxAnswerer answerer(QMessageBox::Yes);
    ClickBuild();
    ASSERT_EQ(answerer.m_texts.size(), 1u);
    EXPECT_EQ(answerer.m_texts[0], "Compiling error: 0xFFFFFFFF.\n\nDo you wish to continue?     ");
    EXPECT_EQ(ChildOutput().rfind("Target \"Empty Target\" has no command.\nFailed to create process: 0x", 0), 0u)
        << Pane();
    EXPECT_EQ(Order(), (std::vector<std::string>{"after", "post"}));
    EXPECT_EQ(Statuses(), (std::vector<int>{1, 0}));
}

// Whatever the base directory holds stays characters of the word where
// "%basedir%" stood, in the pre-build, the item and the post-build line;
// a message shows the line with the base directory put in.
TEST_F(MainDlgBuildTest, BaseDirectoryStaysInsideItsWord)
{
    const std::string strArgv = "#!/bin/sh\nname=$1\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done"
                                " > \"$FKBASEDIR/argv-$name.txt\"\n";
    const char* const names[] = {"My Projects/app", "it's \"quoted\"", "back\\slash \\", "$HOME", "*", "a  b\tc"};
    for (const char* pszName : names) {
        SCOPED_TRACE(pszName);
        const std::string strBase = m_dir.path().toStdString() + "/bases/" + pszName;
        ASSERT_TRUE(WriteTextFile(strBase + "/argv.sh", strArgv, true));
        // What the splitting of the old way would have run instead.
        ASSERT_TRUE(WriteTextFile(m_dir.path().toStdString() + "/bases/My", "#!/bin/sh\nexit 0\n", true));
        OpenDialogWithScript("[Common]\nItems=2\nBaseDir=" + strBase +
                             "\nPreCompile=sh %basedir%/argv.sh pre %basedir%/a \"%BaseDir%/b c\" '%basedir%'\n"
                             "PostCompile=sh %basedir%/argv.sh post %basedir%\n"
                             "[Item1]\nComponent=one\nCommand=sh %basedir%/argv.sh item x%basedir%y\\ z\nSelect=yes\n"
                             "[Item2]\nComponent=two\nCommand=%basedir%/missing-tool --flag\nSelect=yes\n");
        CBoxAnswerer answerer(QMessageBox::Yes);
        ClickBuild();
        EXPECT_EQ(ReadTextFile(strBase + "/argv-pre.txt"), strBase + "/a\n" + strBase + "/b c\n" + strBase + "\n");
        EXPECT_EQ(ReadTextFile(strBase + "/argv-item.txt"), "x" + strBase + "y z\n");
        EXPECT_EQ(ReadTextFile(strBase + "/argv-post.txt"), strBase + "\n");
        EXPECT_EQ(Statuses(), (std::vector<int>{0, 1}));
        EXPECT_EQ(answerer.m_texts.size(), 1u);
        EXPECT_NE(Pane().find("Failed to create process: 0x00000002\n" + strBase + "/missing-tool --flag\n"),
                  std::string::npos) << Pane();
        EXPECT_NE(Pane().find("==> [3/4] two: " + strBase + "/missing-tool --flag\n"), std::string::npos) << Pane();
        m_pDlg.reset();
    }
}

// Values of any length are read, run and handed on whole.
TEST_F(MainDlgBuildTest, LongCommandsAndDirectoryListsReachTheChildWhole)
{
    const std::string strArgv = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FKBASEDIR/argv.txt\"\n"
                                "printf '%s' \"$CPATH\" > \"$FKBASEDIR/cpath.txt\"\n";
    ASSERT_TRUE(WriteTextFile(m_strBase + "/argv.sh", strArgv, true));
    const std::string strLongWord = m_strBase + "/keep/" + std::string(5000, 'd') + "/sub/file";
    std::string strList;
    std::string strExpected;
    for (int i = 0; i < 300; ++i) {
        strList += "%basedir%/include/dir" + std::to_string(i) + ";";
        strExpected += (i ? ":" : "") + m_strBase + "/include/dir" + std::to_string(i);
    }
    OpenDialogWithScript("[Common]\nItems=1\nBaseDir=" + m_strBase + "\nIncDir=" + strList +
                         "\n[Item1]\nComponent=long\nCommand=sh %basedir%/argv.sh " + strLongWord +
                         " last\nSelect=yes\n");
    ClickBuild();
    EXPECT_EQ(Statuses(), (std::vector<int>{0}));
    EXPECT_TRUE(ReadTextFile(m_strBase + "/argv.txt") == strLongWord + "\nlast\n");
    const std::string strCpath = ReadTextFile(m_strBase + "/cpath.txt");
    EXPECT_EQ(strCpath.substr(0, strExpected.size()).size(), strExpected.size());
    EXPECT_TRUE(strCpath.rfind(strExpected, 0) == 0) << strCpath.substr(0, 200);
}

TEST_F(MainDlgBuildTest, NothingTickedStillRunsPreAndPostBuild)
{
    OpenDialog({{"a", "no", 0, 0}, {"b", "", 0, 0}});
    ClickBuild();
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(Statuses(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"not run", "not run"}));
}

// Three ticked items, the second fails with 1: Yes builds on, No ends the
// build before the third item and the post-build step.
TEST_F(MainDlgBuildTest, FailedItemAsksWhetherToGoOn)
{
    struct CASE
    {
        QMessageBox::StandardButton answer;
        std::vector<std::string> order;
        std::vector<int> statuses;
        std::vector<std::string> heard;
    };
    const CASE cases[] = {
        {QMessageBox::Yes, {"pre", "one", "two", "three", "post"}, {0, 1, 0}, {"succeeded", "failed", "succeeded"}},
        {QMessageBox::No, {"pre", "one", "two"}, {0, 1, 2}, {"succeeded", "failed", "not run"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        QFile::remove(QString::fromStdString(m_strBase + "/order.txt"));
        OpenDialog({{"one", "yes", 0, 0}, {"two", "yes", 1, 0}, {"three", "YES", 0, 0}});
        DebugCapture debug;
        CBoxAnswerer answerer(c.answer);
        ClickBuild();
        ASSERT_EQ(answerer.m_texts.size(), 1u);
        EXPECT_EQ(answerer.m_texts[0], "Compiling error: 0x00000001.\n\nDo you wish to continue?     ");
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(Heard(), c.heard);
        const auto lines = debug.Lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "\nRunScript Failed.") != lines.end(),
                  c.answer == QMessageBox::No);
        EXPECT_TRUE(ControlsIdle());
        m_pDlg.reset();
    }
}

TEST_F(MainDlgBuildTest, StopDuringAnItemEndsTheBuildWithoutAQuestion)
{
    OpenDialog({{"one", "yes", 0, 0}, {"two", "yes", 0, 30}, {"three", "yes", 0, 0}});
    CBoxAnswerer answerer(QMessageBox::Yes);
    StopWhenStarted("two");
    ClickBuild();
    EXPECT_TRUE(m_bRunningStateSeen);
    EXPECT_TRUE(answerer.m_texts.empty());
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "one", "two"}));
    // A stopped target has an image of its own, apart from a failed one.
    EXPECT_EQ(Statuses(), (std::vector<int>{0, CMainDlg::kImageStopped, 2}));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"succeeded", "stopped", "not run"}));
    EXPECT_NE(Pane().find("Cancelled.\n\nProcess terminated successfully.\n"), std::string::npos) << Pane();
    EXPECT_TRUE(ControlsIdle());
}

TEST_F(MainDlgBuildTest, StopDuringThePreBuildRunsNoItem)
{
    OpenDialog({{"one", "yes", 0, 0}}, false, "PreCompile=" + StepCommand("pre", 0, 30) + "\n");
    CBoxAnswerer answerer(QMessageBox::Yes);
    StopWhenStarted("pre");
    ClickBuild();
    EXPECT_TRUE(answerer.m_texts.empty());
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre"}));
    EXPECT_EQ(Statuses(), (std::vector<int>{2}));
    EXPECT_TRUE(ControlsIdle());
}

// Rows are scrolled into view as the loop passes them, ticked or not; a row
// without a box is passed over.
TEST_F(MainDlgBuildTest, RowsAreScrolledPastAndBoxlessRowsNeverRun)
{
    std::vector<ITEMSPEC> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({"row" + std::to_string(i), i == 39 ? "" : (i == 0 ? "yes" : "no"), 0, 0});
    OpenDialog(items);
    ClickBuild();
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "row0", "post"}));
    CXListCtrl& list = m_pDlg->List();
    QRect rcLast;
    ASSERT_TRUE(list.GetCellRect(39, 0, rcLast));
    EXPECT_TRUE(list.viewport()->rect().contains(rcLast)) << "last row not scrolled into view";
}

TEST_F(MainDlgBuildTest, SecondBuildClearsThePaneAndTheStatuses)
{
    OpenDialog({{"one", "yes", 0, 0}, {"two", "yes", 1, 0}});
    CBoxAnswerer answerer(QMessageBox::Yes);
    ClickBuild();
    EXPECT_EQ(Statuses(), (std::vector<int>{0, 1}));
    ClickCheckBox(m_pDlg->List(), 0, 0);
    m_pDlg->Output().AppendText("left over");
    EXPECT_NE(m_pDlg->List().GetItemText(0, 2), " ");
    ClickBuild();
    EXPECT_EQ(Statuses(), (std::vector<int>{2, 1}));
    // The first target's time went with its image; the second has a new one.
    EXPECT_EQ(m_pDlg->List().GetItemText(0, 2), " ");
    EXPECT_NE(m_pDlg->List().GetItemText(1, 2), " ");
    EXPECT_EQ(Pane().find("left over"), std::string::npos);
    EXPECT_EQ(Pane().find("output of one"), std::string::npos);
    EXPECT_EQ(ChildOutput().rfind("output of pre\n", 0), 0u) << Pane();

    // Ending the dialog writes the ticks back and nothing of the times.
    const std::string strScript = m_strStart + "/Forgekit.ini";
    std::string strExpected = ReadTextFile(strScript);
    const size_t nSelect = strExpected.find("Select=yes\n", strExpected.find("[Item1]"));
    ASSERT_NE(nSelect, std::string::npos) << strExpected;
    strExpected.replace(nSelect, 11, "Select=no\n");
    m_pDlg->done(0);
    EXPECT_EQ(ReadTextFile(strScript), strExpected);
}

TEST_F(MainDlgBuildTest, ScriptWritesIntoThePaneThroughTheLogChannel)
{
    const std::string strLog = BuiltProgram("forgekit-log");
    ASSERT_TRUE(WriteTextFile(m_strBase + "/log.sh",
                              "#!/bin/sh\necho before\n\"" + strLog + "\" hello from the script\necho after\n", true));
    OpenDialogWithScript("[Common]\nItems=1\nBaseDir=" + m_strBase + "\nPreCompile=true\nPostCompile=true\n"
                         "[Item1]\nComponent=log\nCommand=sh %basedir%/log.sh\nSelect=yes\n");
    ClickBuild();
    // The pane and the channel are two roads; only the channel's text as a
    // whole line is certain, not its place between the child's own lines.
    EXPECT_NE(Pane().find("hello from the script\n"), std::string::npos) << Pane();
    EXPECT_NE(Pane().find("after"), std::string::npos) << Pane();
    EXPECT_EQ(Statuses(), (std::vector<int>{0}));
}

TEST_F(MainDlgBuildTest, WindowRefusesToCloseWhileAChildRunsAndSavesTicksAfter)
{
    OpenDialog({{"slow", "yes", 0, 30}, {"other", "no", 0, 0}});
    bool bStillOpenDuringRun = false;
    WhenStarted("slow", [&] {
        m_pDlg->close();
        QTest::keyClick(m_pDlg.get(), Qt::Key_Escape);
        bStillOpenDuringRun = m_pDlg->isVisible();
        QTest::mouseClick(Button(IDC_STOP), Qt::LeftButton);
    });
    ClickBuild();
    EXPECT_TRUE(bStillOpenDuringRun);
    EXPECT_TRUE(m_pDlg->isVisible());

    ClickCheckBox(m_pDlg->List(), 1, 1);
    m_pDlg->close();
    EXPECT_FALSE(m_pDlg->isVisible());
    const std::string strIni = ReadTextFile(m_strStart + "/Forgekit.ini");
    EXPECT_NE(strIni.find("[Item1]\nComponent=slow\nComments=item slow\nCommand=sh %BaseDir%/record.sh slow 0 30\nSelect=yes\n"),
              std::string::npos) << strIni;
    EXPECT_NE(strIni.find("Select=yes\n", strIni.find("[Item2]")), std::string::npos) << strIni;
}

// The last step's own messages to the log channel are part of its output: a
// script that has sent its text and ended before the build is over must not
// lose it to the server's end.
TEST_F(MainDlgBuildTest, TextTheLastStepSentThroughTheLogChannelIsShown)
{
    const std::string strLog = BuiltProgram("forgekit-log");
    ASSERT_TRUE(WriteTextFile(m_strBase + "/post.sh",
                              "#!/bin/sh\n\"" + strLog + "\" build finished\n", true));
    OpenDialogWithScript("[Common]\nItems=0\nBaseDir=" + m_strBase + "\nPreCompile=true\n"
                         "PostCompile=sh %basedir%/post.sh\n");
    for (int i = 0; i < 20; ++i) {
        ClickBuild();
        ASSERT_EQ(ChildOutput(), "build finished\n") << "build " << i;
        // Taken in before the summary, as the last step's own output.
        ASSERT_EQ(PaneLines().back().rfind("==> Build succeeded", 0), 0u) << Pane();
    }
}

// A stopped build takes nothing more from the log channel: text a client
// sends after "&Stop" never follows the cancel message, however long the
// client goes on.
TEST_F(MainDlgBuildTest, AfterStopNothingMoreComesThroughTheLogChannel)
{
    OpenDialog({{"long", "yes", 0, 30}});
    LOCALSOCKET hClient = INVALID_LOCALSOCKET;
    WhenStarted("long", [&] {
        const char* pszChannel = std::getenv("FKPIPE");
        ASSERT_NE(pszChannel, nullptr);
        hClient = LocalConnect(pszChannel);
        ASSERT_NE(hClient, INVALID_LOCALSOCKET);
        QTest::mouseClick(Button(IDC_STOP), Qt::LeftButton);
        // Sent after the click, before the build has ended; this thread
        // handles no event until the server has read it.
        const std::string strLate = "sent after stop\n";
        ASSERT_TRUE(LocalWriteAll(hClient, strLate.data(), strLate.size()));
        int nQueued = 1;
        for (int i = 0; i < 5000 && (::ioctl(hClient, SIOCOUTQ, &nQueued) != 0 || nQueued > 0); ++i)
            ::usleep(1000);
        EXPECT_EQ(nQueued, 0);
    });
    ClickBuild();
    LocalClose(hClient);
    const std::string strPane = Pane();
    const size_t nCancel = strPane.find("Cancelled.\n\nProcess terminated successfully.\n");
    ASSERT_NE(nCancel, std::string::npos) << strPane;
    EXPECT_EQ(strPane.find("sent after stop", nCancel), std::string::npos) << strPane;
    EXPECT_TRUE(ControlsIdle());
}

// A stop request that is still pending when the next step would begin (here
// made while the question box is up) keeps that step from starting: its row
// stays grey, the build ends there, and the request is used up.
TEST_F(MainDlgBuildTest, APendingStopRequestKeepsTheNextStepFromStarting)
{
    OpenDialog({{"one", "yes", 1, 0}, {"two", "yes", 0, 0}});
    bool bAsked = false;
    CModalCatcher answerer([&](QWidget* pWindow) {
        auto* pBox = qobject_cast<QMessageBox*>(pWindow);
        if (!pBox || !pBox->isVisible())
            return;
        bAsked = true;
        m_pDlg->OnStop();
        pBox->button(QMessageBox::Yes)->click();
    });
    ClickBuild();
    EXPECT_TRUE(bAsked);
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "one"}));
    EXPECT_EQ(Statuses(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"failed", "not run"}));
    EXPECT_FALSE(m_pDlg->Session().StopPending());
    EXPECT_TRUE(ControlsIdle());
}

// Every step sets the pane's limit to 1,048,576 characters itself.
TEST_F(MainDlgBuildTest, EachStepSetsThePaneLimit)
{
    OpenDialog({{"one", "yes", 0, 0}});
    m_pDlg->Output().SetLimitText(4);
    ClickBuild();
    EXPECT_EQ(m_pDlg->Output().GetLimitText(), 0x100000);
    EXPECT_EQ(ChildOutput(), "output of pre\noutput of one\noutput of post\n");
}

// A build you can follow: while a target runs its Status cell shows the
// running image; when it ends, its result image and its time; the pane has a
// bold header before each step and one bold summary line after the last, and
// a copy of the pane is plain text.
TEST_F(MainDlgBuildTest, RunningImageTimesStepHeadersAndSummary)
{
    OpenDialog({{"ok", "yes", 0, 0}, {"bad", "yes", 1, 0}, {"skip", "no", 0, 0}, {"slow", "yes", 0, 30},
                {"after", "yes", 0, 0}});
    CBoxAnswerer answerer(QMessageBox::Yes);
    int nImageWhileRunning = -100;
    QString strTextWhileRunning;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!QFile::exists(QString::fromStdString(m_strBase + "/started-slow")))
            return;
        watcher.stop();
        nImageWhileRunning = m_pDlg->List().GetCellData(3, 2)->nImage;
        strTextWhileRunning = m_pDlg->List().GetItemText(3, 2);
    });
    watcher.start(10);
    // What a listener of the build's end learns, and what it sees then.
    std::vector<BUILDSUMMARY> ended;
    bool bIdleAtEnd = false;
    std::string strPaneAtEnd;
    QObject::connect(m_pDlg.get(), &CMainDlg::BuildEnded, [&](const BUILDSUMMARY& summary) {
        ended.push_back(summary);
        bIdleAtEnd = ControlsIdle();
        strPaneAtEnd = Pane();
    });
    StopWhenStarted("slow");
    ClickBuild();

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(bIdleAtEnd);
    EXPECT_EQ(strPaneAtEnd, Pane());
    EXPECT_EQ(ended[0].nSucceeded, 1);
    EXPECT_EQ(ended[0].nFailed, 1);
    EXPECT_EQ(ended[0].nStopped, 1);
    EXPECT_EQ(ended[0].nNotRun, 2);
    EXPECT_TRUE(ended[0].bStopped);
    ASSERT_EQ(ended[0].targets.size(), 5u);
    EXPECT_EQ(ended[0].targets[1].strName, "bad");
    EXPECT_EQ(ended[0].targets[1].result, EStepResult::Failed);
    EXPECT_EQ(ended[0].targets[1].dwCode, 1u);

    EXPECT_EQ(nImageWhileRunning, CMainDlg::kImageRunning);
    EXPECT_EQ(strTextWhileRunning, " ");
    EXPECT_EQ(Statuses(), (std::vector<int>{0, 1, 2, CMainDlg::kImageStopped, 2}));
    const QRegularExpression reTime(QStringLiteral("^\\d\\.\\d s$"));
    for (int nRow : {0, 1, 3})
        EXPECT_TRUE(reTime.match(m_pDlg->List().GetItemText(nRow, 2)).hasMatch())
            << nRow << ": " << m_pDlg->List().GetItemText(nRow, 2).toStdString();
    for (int nRow : {2, 4})
        EXPECT_EQ(m_pDlg->List().GetItemText(nRow, 2), " ") << nRow;
    // On screen the time stands right of the image (text pixels off the
    // background); a cell without one shows nothing there. The list paints at most once a frame: wait for it.
    QTest::qWait(2 * CRepaintPacer::kFrameMs);
    const auto TextPixelsRightOfImage = [&](int nRow) {
        QRect rc;
        if (!m_pDlg->List().GetCellRect(nRow, 2, rc))
            return -1;
        const QImage image = m_pDlg->List().viewport()->grab(rc).toImage();
        const QColor crBack = m_pDlg->List().palette().color(QPalette::Base);
        int nPixels = 0;
        // The image is 13 pixels wide after a small spacing; leave 20 to it.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 20; x < image.width(); ++x)
                nPixels += image.pixelColor(x, y) != crBack ? 1 : 0;
        return nPixels;
    };
    EXPECT_GT(TextPixelsRightOfImage(0), 20);
    EXPECT_EQ(TextPixelsRightOfImage(2), 0);

    std::vector<std::string> notes;
    for (const std::string& strLine : PaneLines())
        if (strLine.rfind("==> ", 0) == 0)
            notes.push_back(strLine);
    const auto Header = [&](const char* pszNumber, const std::string& strName, const std::string& strStep,
                            const char* pszArgs) {
        return "==> [" + std::string(pszNumber) + "/6] " + strName + ": sh " + m_strBase + "/record.sh " + strStep
            + " " + pszArgs;
    };
    ASSERT_EQ(notes.size(), 5u) << Pane();
    EXPECT_EQ(notes[0], Header("1", "pre-build", "pre", "0"));
    EXPECT_EQ(notes[1], Header("2", "ok", "ok", "0"));
    EXPECT_EQ(notes[2], Header("3", "bad", "bad", "1"));
    EXPECT_EQ(notes[3], Header("4", "slow", "slow", "0 30"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
        "^==> Build stopped: 1 succeeded, 1 failed, 1 stopped, 2 not run; total \\d\\.\\d s, "
        "\\d\\.\\d s of it waiting for an answer$"))
                    .match(QString::fromStdString(notes[4])).hasMatch()) << notes[4];
    EXPECT_EQ(PaneLines().back(), notes[4]);
    // What "slow" wrote before it was stopped shows, ahead of the cancel text.
    EXPECT_EQ(ChildOutput(), "output of pre\noutput of ok\noutput of bad\noutput of slow\n"
                             "\nCancelled.\n\nProcess terminated successfully.\n");

    // The tool's lines (headers, the steps' result lines, the summary) are
    // bold, the children's are not.
    CMsgOutPut& pane = m_pDlg->Output();
    int nBold = 0;
    for (std::int64_t nLine = 0; nLine < pane.LineCount(); ++nLine) {
        const CLOGLINE line = pane.ShownLine(nLine);
        if (line.strText.isEmpty())
            continue;
        ASSERT_FALSE(line.vecSpans.empty()) << line.strText.toStdString();
        const bool bNote = line.strText.startsWith(QStringLiteral("==> ")) || line.strText.startsWith(QStringLiteral("<== "));
        const bool bBold = line.vecSpans.front().style.Has(CTextStyle::kTool);
        EXPECT_EQ(bBold, bNote) << line.strText.toStdString();
        nBold += bBold ? 1 : 0;
    }
    EXPECT_EQ(nBold, 9); // four headers, four result lines, the summary

    const std::int64_t nLast = pane.LineCount() - 1;
    pane.SetSelection(CLOGPOS { 0, 0 }, CLOGPOS { nLast, static_cast<int>(pane.LineText(nLast).size()) });
    QTest::keyClick(&m_pDlg->Output(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* pCopied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pCopied, nullptr);
    EXPECT_FALSE(pCopied->hasHtml());
    EXPECT_EQ(pCopied->text(), m_pDlg->Output().toPlainText());
}

namespace {

// Counts the enabled-state changes of the widgets it watches.
class CEnabledChangeCounter : public QObject
{
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::EnabledChange)
            ++m_nChanges;
        return QObject::eventFilter(pObject, pEvent);
    }
    int m_nChanges = 0;
};

} // namespace

// The controls enter the running state once per build and leave it once at
// its end, however many steps it has; a step costs no repaint of them.
TEST_F(MainDlgBuildTest, ControlsChangeStateOncePerBuild)
{
    OpenDialog({{"one", "yes", 0, 0}, {"two", "yes", 0, 0}, {"three", "yes", 0, 0}});
    CEnabledChangeCounter counter;
    for (int nId : {IDC_BUILD, IDC_STOP, IDCANCEL})
        Button(nId)->installEventFilter(&counter);
    m_pDlg->List().installEventFilter(&counter);
    ClickBuild();
    EXPECT_EQ(Order(), (std::vector<std::string>{"pre", "one", "two", "three", "post"}));
    EXPECT_EQ(counter.m_nChanges, 2 * 4);
    EXPECT_TRUE(ControlsIdle());
}

// The question says what failed and with which code; with "Don't ask again
// during this build" ticked, Yes answers the later failures of that build,
// and the next build asks again. While it is up, the pane scrolls and its
// links open, and nothing in the window starts, stops or leaves the build.
TEST_F(MainDlgBuildTest, QuestionSaysWhatFailedLeavesThePaneUsableAndCanStopAsking)
{
    ASSERT_TRUE(WriteTextFile(m_strBase + "/fail.sh",
                              "#!/bin/sh\necho 'src/main.c:12:5: error: x'\nseq 1 400\nexit \"$1\"\n", true));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_strBase + "/src")));
    ASSERT_TRUE(WriteTextFile(m_strBase + "/src/main.c", "int main(void) { return x; }\n"));
    const std::string strRecord = m_strBase + "/editor-args.txt";
    ASSERT_TRUE(WriteTextFile(m_strBase + "/editor.sh",
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + strRecord + ".part'\nmv '" + strRecord
                                  + ".part' '" + strRecord + "'\n",
                              true));
    const std::string strEditor = "'" + m_strBase + "/editor.sh' {file}:{line}";
    CScopedEnv editor("FORGEKIT_EDITOR", strEditor.c_str());
    OpenDialogWithScript("[Common]\nItems=3\nBaseDir=" + m_strBase + "\nPreCompile=true\nPostCompile=true\n"
                         "[Item1]\nComponent=compile\nCommand=sh %basedir%/fail.sh 1\nSelect=yes\n"
                         "[Item2]\nComponent=test\nCommand=sh %basedir%/fail.sh 2\nSelect=yes\n"
                         "[Item3]\nComponent=install\nCommand=sh %basedir%/record.sh install 0\nSelect=yes\n");
    m_pDlg->OnDetails();
    struct SEEN
    {
        std::string strText, strInformative, strCheckBox;
        bool bDefaultYes = false, bWindowFree = false, bControlsLocked = false, bScrolled = false, bLinkOpened = false, bStayed = false;
    };
    std::vector<SEEN> seen;
    bool bDontAsk = true;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    CModalCatcher catcher([&](QWidget* pWindow) {
        auto* pBox = qobject_cast<QMessageBox*>(pWindow);
        if (!pBox || !pBox->isVisible())
            return;
        SEEN s;
        s.strText = pBox->text().toStdString();
        s.strInformative = pBox->informativeText().toStdString();
        s.strCheckBox = pBox->checkBox() ? pBox->checkBox()->text().toStdString() : "";
        s.bDefaultYes = pBox->defaultButton() == pBox->button(QMessageBox::Yes);
        // What the window system would hold back from the window while a
        // modal box is up.
        s.bWindowFree = QApplication::activeModalWidget() == nullptr && pBox->windowModality() == Qt::NonModal;
        s.bControlsLocked = !m_pDlg->GetDlgItem(IDC_BUILD)->isEnabled() && !m_pDlg->GetDlgItem(IDC_STOP)->isEnabled()
            && !m_pDlg->GetDlgItem(IDCANCEL)->isEnabled() && !m_pDlg->List().isEnabled();
        CMsgOutPut& pane = m_pDlg->Output();
        const int nBefore = pane.verticalScrollBar()->value();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(pane.viewport(), Qt::Key_PageUp);
        QWheelEvent wheel(QPointF(10, 10), pane.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 360),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane.viewport(), &wheel);
        s.bScrolled = pane.verticalScrollBar()->value() < nBefore;
        QFile::remove(QString::fromStdString(strRecord));
        const int nAt = pane.toPlainText().indexOf(QStringLiteral("main.c:12")) + 2;
        pane.EnsureVisible(nAt);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, pane.CharacterRect(nAt).center());
        s.bLinkOpened = QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(strRecord)); }, 5000);
        m_pDlg->close();
        s.bStayed = m_pDlg->isVisible() && pBox->isVisible();
        seen.push_back(s);
        if (pBox->checkBox())
            pBox->checkBox()->setChecked(bDontAsk);
        if (QAbstractButton* pButton = pBox->button(answer))
            pButton->click();
    });

    ClickBuild();
    ASSERT_EQ(seen.size(), 1u) << "the second failure asked again";
    EXPECT_EQ(seen[0].strText, "Compiling error: 0x00000001.\n\nDo you wish to continue?     ");
    EXPECT_EQ(seen[0].strInformative, "Target \"compile\" failed with exit code 1.");
    EXPECT_EQ(seen[0].strCheckBox, "Don't ask again during this build");
    EXPECT_TRUE(seen[0].bDefaultYes);
    EXPECT_TRUE(seen[0].bWindowFree);
    EXPECT_TRUE(seen[0].bControlsLocked);
    EXPECT_TRUE(seen[0].bScrolled);
    EXPECT_TRUE(seen[0].bLinkOpened);
    EXPECT_TRUE(seen[0].bStayed);
    EXPECT_EQ(Statuses(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(ChildOutput().find("output of install"), ChildOutput().rfind("output of install"));
    EXPECT_TRUE(ControlsIdle());

    // The next build asks again; No ends it there.
    bDontAsk = false;
    answer = QMessageBox::No;
    ClickBuild();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].strInformative, "Target \"compile\" failed with exit code 1.");
    EXPECT_EQ(Statuses(), (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(ControlsIdle());
}

// What a step sent through the log channel right before it ended shows
// before the next step's header, build after build: also the end of a text
// long enough that the channel still holds some of it when the step ends.
TEST_F(MainDlgBuildTest, AStepsChannelLinesStayInItsStep)
{
    const std::string strLog = BuiltProgram("forgekit-log");
    ASSERT_TRUE(WriteTextFile(m_strBase + "/logger.sh",
                              "#!/bin/sh\n{ seq 1 60000; echo last words of the logger; } | \"" + strLog + "\"\n", true));
    OpenDialogWithScript("[Common]\nItems=2\nBaseDir=" + m_strBase + "\nPreCompile=true\nPostCompile=true\n"
                         "[Item1]\nComponent=logger\nCommand=sh %basedir%/logger.sh\nSelect=yes\n"
                         "[Item2]\nComponent=next\nCommand=true\nSelect=yes\n");
    // A logger that cannot start must fail the test, not wait for an answer.
    CBoxAnswerer answerer(QMessageBox::No);
    for (int i = 0; i < 10; ++i) {
        ClickBuild();
        const std::string strPane = Pane();
        const size_t nWords = strPane.find("last words of the logger");
        ASSERT_NE(nWords, std::string::npos) << "build " << i << "\n" << strPane.substr(strPane.size() - 300);
        ASSERT_LT(nWords, strPane.find("==> [3/4] next")) << "build " << i;
    }
}

// A failed command with a word only a shell understands gets the hint in
// the pane, after the step's own output.
TEST_F(MainDlgBuildTest, AFailedShellLineGetsTheShellHint)
{
    OpenDialogWithScript("[Common]\nItems=1\nBaseDir=" + m_strBase + "\nPreCompile=true\nPostCompile=true\n"
                         "[Item1]\nComponent=one\nCommand=ls no-such-file && echo done\nSelect=yes\n");
    CBoxAnswerer answerer(QMessageBox::No);
    ClickBuild();
    const std::string strPane = Pane();
    const size_t nHint = strPane.find("No shell runs a step's command, so \"&&\" was given");
    ASSERT_NE(nHint, std::string::npos) << strPane;
    EXPECT_NE(strPane.find("    sh -c 'ls no-such-file && echo done'", nHint), std::string::npos) << strPane;
    EXPECT_LT(strPane.find("'no-such-file': No such file"), nHint) << strPane;
}

// Killed outright during a build, the window leaves nothing of the step
// running. The window that is killed is this same test run anew in a
// process of its own, told by FK_KILLED_WINDOW_DIR where to build.
TEST_F(MainDlgBuildTest, AKilledWindowLeavesNoStepRunning)
{
    if (const char* pszDir = std::getenv("FK_KILLED_WINDOW_DIR")) {
        const std::string strDir = pszDir;
        ASSERT_TRUE(WriteTextFile(strDir + "/long.sh", "echo $$ > \"$FKBASEDIR/pgid\"\nsleep 300 &\nsleep 300\n"));
        OpenDialogWithScript("[Common]\nItems=1\nBaseDir=" + strDir + "\n[Item1]\nComponent=long\n"
                             "Command=sh %basedir%/long.sh\nSelect=yes\n");
        ClickBuild();
        ADD_FAILURE() << "the build ended before it was killed";
        return;
    }
    const std::string strDir = m_dir.path().toStdString() + "/killed";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strDir)));
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FK_KILLED_WINDOW_DIR"), QString::fromStdString(strDir));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral("/proc/self/exe"),
                 {QStringLiteral("--gtest_filter=MainDlgBuildTest.AKilledWindowLeavesNoStepRunning")});
    ASSERT_TRUE(window.waitForStarted());
    pid_t pgid = 0;
    for (int i = 0; i < 2000 && pgid == 0; ++i) {
        pgid = std::atoi(ReadTextFile(strDir + "/pgid").c_str());
        if (pgid == 0)
            QThread::msleep(5);
    }
    if (pgid == 0) {
        window.kill();
        window.waitForFinished();
        FAIL() << "the window's build did not start";
    }
    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    ASSERT_TRUE(window.waitForFinished(10000));
    bool bGone = false;
    for (int i = 0; i < 1000 && !bGone; ++i) {
        bGone = process_probe::LiveGroupMembers(pgid).empty();
        if (!bGone)
            QThread::msleep(10);
    }
    if (!bGone)
        ::kill(-pgid, SIGKILL);
    EXPECT_TRUE(bGone) << "the step outlived the window";
}
