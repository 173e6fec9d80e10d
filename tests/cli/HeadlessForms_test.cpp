// The headless run's forms for programs and CI systems, end to end through
// the built forgekit binary: --list by display width, --list --json, --run
// --json, --junit, --dry-run and the CI sections. JSON is read back with
// QJsonDocument, the report with QXmlStreamReader.
#include "cli/CiMarkers.h"
#include "cli/DisplayWidth.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using RESULT = CProgramRun;

// Runs the built forgekit binary on a small script in a temporary directory and checks what it
// prints or writes. SetUp makes two shell scripts, WriteScript makes the Forgekit.ini that calls
// them, and Run starts the tool there with a controlled environment and returns its exit code and
// both outputs. The shell scripts append to order.txt, so that file's absence after a run shows
// that neither was started. A test has to call WriteScript before Run, because SetUp leaves the
// directory without a build script.
class HeadlessFormsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against half a
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strBase = m_dir.path().toStdString();
        // A step that prints 60 numbered lines and a compiler's error line,
        // then fails with code 2; one that prints a byte that is no UTF-8.
        ASSERT_TRUE(WriteTextFile(m_strBase + "/fail.sh",
                                  "#!/bin/sh\necho fail >> \"$FKBASEDIR/order.txt\"\n"
                                  "i=1; while [ $i -le 60 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                                  "echo 'src/a.c:12:5: error: expected ;'\nexit 2\n"));
        // The doubled backslash leaves \377 for the shell's printf, which turns it into the byte
        // 0xFF. Called with cafe, the script prints "ok", that byte and "cafe" on one line, which
        // the JSON test expects back with a replacement character.
        ASSERT_TRUE(WriteTextFile(m_strBase + "/ok.sh", "#!/bin/sh\necho \"$1\" >> \"$FKBASEDIR/order.txt\"\n"
                                                        "printf 'ok \\377 %s\\n' \"$1\"\n"));
    }

    // Targets: café (ticked, ok), 日本語 (unticked), e + ring (no box), fail
    // (ticked, fails), plain (ticked).
    void WriteScript()
    {
        // The three values of Select cover the three states of a target: yes is ticked, no is
        // unticked, and maybe, being neither, gives a target without a box. A plain run therefore
        // has five steps: pre-build, café, fail, plain and post-build, which makes fail step 3 of
        // 5 throughout these tests. %basedir% stays in the file as written; the tool puts the
        // directory in when it runs a step.
        const std::string strIni = "[Common]\nProject=Forms\nItems=5\nBaseDir=" + m_strBase
            + "\nPreCompile=sh %basedir%/ok.sh pre\nPostCompile=sh %basedir%/ok.sh post\n"
              "[Item1]\nComponent=caf\xC3\xA9\nComments=accented\nCommand=sh %basedir%/ok.sh cafe\nSelect=yes\n"
              "[Item2]\nComponent=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nComments=wide\nCommand=sh %basedir%/ok.sh wide\nSelect=no\n"
              "[Item3]\nComponent=e\xCC\x8Ax\nComments=combining\nCommand=true\nSelect=maybe\n"
              "[Item4]\nComponent=fail\nComments=fails\nCommand=sh %basedir%/fail.sh\nSelect=yes\n"
              "[Item5]\nComponent=plain\nComments=ascii\nCommand=sh %basedir%/ok.sh plain\nSelect=yes\n";
        ASSERT_TRUE(WriteTextFile(m_strBase + "/Forgekit.ini", strIni));
    }

    // Variables in env are set last, so a test can put back one that was just removed, as the CI
    // test does with GITHUB_ACTIONS and GITLAB_CI.
    RESULT Run(const QStringList& args, const std::map<QString, QString>& env = {})
    {
        // An order.txt left by an earlier run in the same test would look like a step of this one.
        // On the first run there is no such file and the failed removal does not matter.
        QFile::remove(m_dir.path() + "/order.txt");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests may themselves run under a CI system or on a desktop. Inherited CI variables
        // would add section marks to the output compared here, and without the display variables
        // the tool has to manage with no window.
        for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "GITHUB_ACTIONS", "GITLAB_CI"})
            environment.remove(QString::fromLatin1(pszName));
        // Gives the tool a runtime directory of the test's own, apart from that of the user's
        // other programs.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        for (const auto& variable : env)
            environment.insert(variable.first, variable.second);
        QProcess process;
        process.setProcessEnvironment(environment);
        // Relative arguments such as out/report.xml, and the search for Forgekit.ini when no path
        // is given, start from this directory.
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromStdString(BuiltProgram("forgekit")), args);
        return FinishProgram(process);
    }

    std::string Order() const { return ReadTextFile(m_strBase + "/order.txt"); }

    // Splits at line feeds and drops them. A final line feed adds no empty entry, a last line
    // without one is kept, and blank lines in between stay: "a\n\nb\n" gives "a", "" and "b".
    // Carriage returns are left in place, which the GitLab check relies on.
    static std::vector<std::string> Lines(const std::string& strText)
    {
        std::vector<std::string> lines;
        size_t nStart = 0;
        while (nStart < strText.size()) {
            size_t nEnd = strText.find('\n', nStart);
            if (nEnd == std::string::npos)
                nEnd = strText.size();
            lines.push_back(strText.substr(nStart, nEnd - nStart));
            nStart = nEnd + 1;
        }
        return lines;
    }

    // Deleted with its contents when the fixture object goes; GoogleTest makes a new fixture for
    // each test, so no files pass from one test to another.
    QTemporaryDir m_dir;
    std::string m_strBase;
};

} // namespace

TEST(DisplayWidth, ColumnsATerminalGivesATextAndPaddingToThem)
{
    // Width is counted in terminal columns, not bytes or characters: the three CJK characters take
    // nine bytes but six columns, combining marks and control characters add none, and a byte that
    // is no UTF-8 counts as one. The literal "a\xFF" "b" is split because b is a hex digit and
    // would otherwise be read as part of the escape.
    const struct
    {
        const char* pszName;
        std::string strText;
        int nWidth;
    } cases[] = {
        {"ascii", "plain", 5},
        {"accented, precomposed", "caf\xC3\xA9", 4},
        {"accented, combining", "cafe\xCC\x81", 4},
        {"wide CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6},
        {"full-width Latin", "\xEF\xBC\xA1", 2},
        {"two combining marks", "e\xCC\x8A\xCC\x81x", 2},
        {"emoji beyond the BMP", "\xF0\x9F\x94\xA8", 2},
        {"a byte that is no UTF-8", "a\xFF" "b", 3},
        {"control characters", "a\tb\x1b", 2},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(DisplayWidth(c.strText), c.nWidth);
        // Measures the padded text again instead of comparing strings, so the padding must make up
        // the difference in columns: café gets four spaces, the six-column CJK text two.
        EXPECT_EQ(DisplayWidth(PadToWidth(c.strText, 8)), std::max(8, c.nWidth));
    }
    // A text wider than the field comes back whole; padding never cuts, here with 7 columns
    // against 3.
    EXPECT_EQ(PadToWidth("toolong", 3), "toolong");
}

TEST_F(HeadlessFormsTest, ListLinesUpByDisplayWidthAndAsJson)
{
    WriteScript();
    const RESULT r = Run({"--list"});
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    // Widths 4, 6, 2, 4, 5: every comment starts in column 6 + 6 + 2.
    EXPECT_EQ(r.strOut, "1 [x] caf\xC3\xA9    accented\n"
                        "2 [ ] \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  wide\n"
                        "3     e\xCC\x8Ax      combining\n"
                        "4 [x] fail    fails\n"
                        "5 [x] plain   ascii\n");
    // Checks the alignment by measuring, independently of the literal text above. The fixture's
    // comments are single words, so the last space of a line is the one right before its comment.
    // The 14 columns are six for the number, the box and their spaces, six for the widest name and
    // two as a gap.
    for (const std::string& strLine : Lines(r.strOut)) {
        const size_t nComment = strLine.find_last_of(' ') + 1;
        EXPECT_EQ(DisplayWidth(strLine.substr(0, nComment)), 14) << strLine;
    }

    const RESULT j = Run({"--list", "--json"});
    ASSERT_EQ(j.nExit, 0) << j.strErr;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(j.strOut), &error);
    // Fatal, like the two checks that follow, because the loop below indexes five entries.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << j.strOut;
    ASSERT_TRUE(doc.isArray());
    const QJsonArray targets = doc.array();
    ASSERT_EQ(targets.size(), 5);
    const struct
    {
        const char* pszComponent;
        const char* pszComments;
        bool bBox, bTicked;
    } expected[] = {
        {"caf\xC3\xA9", "accented", true, true},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "wide", true, false},
        {"e\xCC\x8Ax", "combining", false, false},
        {"fail", "fails", true, true},
        {"plain", "ascii", true, true},
    };
    // Target numbers start at 1 while the array starts at 0. The target without a box is reported
    // with both box and ticked false, which keeps it apart from the unticked one, where box is
    // true.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject target = targets[i].toObject();
        EXPECT_EQ(target.value("number").toInt(), i + 1);
        EXPECT_EQ(target.value("component").toString(), QString::fromUtf8(expected[i].pszComponent));
        EXPECT_EQ(target.value("comments").toString(), QString::fromUtf8(expected[i].pszComments));
        EXPECT_EQ(target.value("box").toBool(), expected[i].bBox);
        EXPECT_EQ(target.value("ticked").toBool(), expected[i].bTicked);
        EXPECT_TRUE(target.value("command").isString());
    }
    // The list gives the command as the script has it, with %basedir% still in it; the step_start
    // event of a run gives it with the directory put in.
    EXPECT_EQ(targets[3].toObject().value("command").toString().toStdString(), "sh %basedir%/fail.sh");
}

TEST_F(HeadlessFormsTest, RunAsJsonGivesOneObjectPerLinePerEvent)
{
    WriteScript();
    // Without --keep-going the run would stop at fail, and the events of plain and post-build
    // would be missing. The exit code is 1 all the same, since one target failed.
    const RESULT r = Run({"--run", "--json", "--keep-going"});
    EXPECT_EQ(r.nExit, 1) << r.strErr;
    std::vector<QJsonObject> events;
    // Each line must be a JSON object by itself, so a header or a blank line in between would fail
    // the parse here.
    for (const std::string& strLine : Lines(r.strOut)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(strLine), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << strLine;
        ASSERT_TRUE(doc.isObject()) << strLine;
        events.push_back(doc.object());
    }
    // The events in order, without the output pieces; the output by step.
    std::vector<std::string> sequence;
    // Output events are joined by step number and kept out of the sequence, because how many
    // pieces a step's output arrives in depends on timing.
    std::map<int, QString> output;
    for (const QJsonObject& event : events) {
        const std::string strEvent = event.value("event").toString().toStdString();
        if (strEvent == "output") {
            output[event.value("number").toInt()] += event.value("text").toString();
            continue;
        }
        sequence.push_back(strEvent + (event.contains("name") ? " " + event.value("name").toString().toStdString() : ""));
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"build_start", "step_start pre-build", "step_end pre-build",
                                                  "step_start caf\xC3\xA9", "step_end caf\xC3\xA9", "step_start fail",
                                                  "step_end fail", "step_start plain", "step_end plain",
                                                  "step_start post-build", "step_end post-build", "build_end"}));
    // The minimum is build_start, a start and an end for five steps, and build_end: 1 + 10 + 1 =
    // 12. Output events come on top. Being fatal, the check also protects the front() calls below.
    ASSERT_GE(events.size(), 12u);
    EXPECT_EQ(events.front().value("project").toString(), "Forms");
    EXPECT_EQ(events.front().value("steps").toInt(), 5);
    // The byte that is no UTF-8 is carried as U+FFFD; a step's text whole.
    EXPECT_EQ(output[2], QString::fromUtf8("ok \xEF\xBF\xBD cafe\n"));
    EXPECT_TRUE(output[3].startsWith("line 1\nline 2\n"));
    EXPECT_TRUE(output[3].endsWith("line 60\nsrc/a.c:12:5: error: expected ;\n"));
    for (const QJsonObject& event : events) {
        const QString strEvent = event.value("event").toString();
        SCOPED_TRACE(QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString());
        if (strEvent == "step_start" && event.value("name") == "fail") {
            EXPECT_EQ(event.value("number").toInt(), 3);
            EXPECT_EQ(event.value("count").toInt(), 5);
            EXPECT_EQ(event.value("kind").toString(), "target");
            EXPECT_EQ(event.value("command").toString().toStdString(), "sh " + m_strBase + "/fail.sh");
        } else if (strEvent == "step_start" && event.value("name") == "pre-build") {
            EXPECT_EQ(event.value("kind").toString(), "pre-build");
        } else if (strEvent == "step_end") {
            const bool bFail = event.value("name") == "fail";
            EXPECT_EQ(event.value("result").toString(), bFail ? "failed" : "succeeded");
            EXPECT_EQ(event.value("exit_code").toInt(), bFail ? 2 : 0);
            // The default of -1 makes a missing or non-numeric field fail; with the usual default
            // of 0 it would pass as a valid duration. The same goes for the error and warning
            // counts below.
            EXPECT_GE(event.value("duration_ms").toInteger(-1), 0);
            // The compiler's error line of fail.sh, as the window's log counts it.
            EXPECT_EQ(event.value("errors").toInt(-1), bFail ? 1 : 0);
            EXPECT_EQ(event.value("warnings").toInt(-1), 0);
        } else if (strEvent == "build_end") {
            EXPECT_EQ(event.value("result").toString(), "failed");
            // These totals count targets and leave out the pre- and post-build steps: café and
            // plain succeeded, fail failed, and the two targets not selected count as not run, 2 +
            // 1 + 2 = 5. The targets array likewise holds all five in script order, so index 3 is
            // fail and index 1 is the unticked 日本語.
            EXPECT_EQ(event.value("succeeded").toInt(), 2);
            EXPECT_EQ(event.value("failed").toInt(), 1);
            EXPECT_EQ(event.value("not_run").toInt(), 2);
            EXPECT_FALSE(event.value("stopped_by_request").toBool());
            const QJsonArray targets = event.value("targets").toArray();
            ASSERT_EQ(targets.size(), 5);
            EXPECT_EQ(targets[3].toObject().value("result").toString(), "failed");
            EXPECT_FALSE(targets[1].toObject().value("selected").toBool());
        }
    }
    // Nothing but JSON: no header line, no escape code.
    EXPECT_EQ(r.strOut.find("==>"), std::string::npos);
    EXPECT_EQ(r.strOut.find('\x1b'), std::string::npos);
}

TEST_F(HeadlessFormsTest, TheJUnitReportHasACasePerStepAndTheLastFiftyLinesOfAFailure)
{
    WriteScript();
    const std::string strReport = m_strBase + "/out/report.xml";
    // The tool is not expected to create the report's directory; the last run of this test shows
    // that a path in a directory that does not exist is an error.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/out"));
    const RESULT r = Run({"--run", "--junit", "out/report.xml"});
    EXPECT_EQ(r.nExit, 1) << r.strErr;
    // The count stays at the five planned steps although this run stops after the third.
    EXPECT_NE(r.strOut.find("==> [3/5] fail"), std::string::npos) << "the terminal lines are still there";

    QFile file(QString::fromStdString(strReport));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::map<std::string, std::string> suite;
    // What one testcase element and its children say. strFailure and strMessage stay empty for a
    // step without a failure element, which is how a success is recognised.
    struct CASE
    {
        std::string strName, strClass, strFailure, strMessage, strOut;
        bool bSkipped = false;
        double dTime = -1;
    };
    std::vector<CASE> cases;
    std::string strCurrent;
    // A testcase start adds an entry, and the child elements that follow fill in the latest one
    // through cases.back(). Elements with other names are passed over.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            strCurrent = xml.name().toString().toStdString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (strCurrent == "testsuite") {
                for (const QXmlStreamAttribute& attribute : attributes)
                    suite[attribute.name().toString().toStdString()] = attribute.value().toString().toStdString();
            } else if (strCurrent == "testcase") {
                CASE c;
                c.strName = attributes.value("name").toString().toStdString();
                c.strClass = attributes.value("classname").toString().toStdString();
                c.dTime = attributes.value("time").toDouble();
                cases.push_back(c);
            } else if (strCurrent == "failure") {
                // The attribute is taken before readElementText, which moves the reader on to the
                // end of the element.
                cases.back().strMessage = attributes.value("message").toString().toStdString();
                cases.back().strFailure = xml.readElementText().toStdString();
            } else if (strCurrent == "skipped") {
                cases.back().bSkipped = true;
            } else if (strCurrent == "system-out") {
                cases.back().strOut = xml.readElementText().toStdString();
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(suite["name"], "Forms");
    // Four cases: pre-build, café, fail and plain. The build stops at fail, so plain is reported
    // as skipped, while post-build and the two targets not selected get no case.
    EXPECT_EQ(suite["tests"], "4");
    EXPECT_EQ(suite["failures"], "1");
    EXPECT_EQ(suite["skipped"], "1");
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[0].strName, "pre-build");
    EXPECT_EQ(cases[0].strClass, "forgekit.pre-build");
    EXPECT_EQ(cases[1].strName, "caf\xC3\xA9");
    EXPECT_EQ(cases[1].strClass, "forgekit.target");
    EXPECT_EQ(cases[1].strFailure, "");
    EXPECT_GE(cases[1].dTime, 0.0);
    EXPECT_EQ(cases[2].strName, "fail");
    EXPECT_EQ(cases[2].strMessage, "exit code 2");
    std::string strTail;
    for (int i = 12; i <= 60; ++i)
        strTail += "line " + std::to_string(i) + "\n";
    strTail += "src/a.c:12:5: error: expected ;";
    EXPECT_EQ(cases[2].strFailure, strTail); // the last 50 lines
    EXPECT_EQ(cases[2].strOut, strTail);
    EXPECT_EQ(cases[3].strName, "plain"); // never reached: the build stopped at fail
    EXPECT_TRUE(cases[3].bSkipped);

    // A report that cannot be written is said, and the run ends with 2.
    const RESULT bad = Run({"--run", "--junit", "no/such/dir/report.xml"});
    // The same script with a writable report ends with 1 above, so the code 2 shows that the
    // report's failure takes precedence over the failed build.
    EXPECT_EQ(bad.nExit, 2);
    EXPECT_NE(bad.strErr.find("report.xml: cannot write the report"), std::string::npos) << bad.strErr;
}

TEST_F(HeadlessFormsTest, ADryRunPrintsTheStepsOfARealRunAndRunsNothing)
{
    WriteScript();
    // Each pair is a dry run and the real run whose steps it must list. The first real run needs
    // --keep-going, since it would otherwise stop at fail and show three headers instead of five.
    // In the second, --only also selects the target without a box, giving pre-build, e + ring,
    // plain and post-build: four steps.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"--run", "--dry-run"}, {"--run", "--keep-going"}},
        {{"--run", "--dry-run", "--only", "plain,e\xCC\x8Ax"}, {"--run", "--only", "plain,e\xCC\x8Ax"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.join(' ').toStdString());
        const RESULT dry = Run(c.first);
        EXPECT_EQ(dry.nExit, 0) << dry.strErr;
        // Has to be checked before the real run, whose steps create order.txt.
        EXPECT_FALSE(QFile::exists(m_dir.path() + "/order.txt")) << "a step ran";
        const RESULT real = Run(c.second);
        std::vector<std::string> headers;
        // The bracket after the arrow picks out the step headers and leaves out the closing
        // summary, which also begins with an arrow. The steps' own output is dropped too.
        for (const std::string& strLine : Lines(real.strOut))
            if (strLine.rfind("==> [", 0) == 0)
                headers.push_back(strLine);
        // The count is taken before the summary line is added, so it covers the headers alone.
        // Comparing whole lists then also proves that the dry run prints nothing else.
        headers.push_back("==> Dry run: " + std::to_string(headers.size()) + " steps, nothing was run");
        EXPECT_EQ(Lines(dry.strOut), headers);
    }
    // As JSON: the step_start of each step.
    const RESULT json = Run({"--run", "--dry-run", "--json"});
    EXPECT_EQ(json.nExit, 0);
    const std::vector<std::string> lines = Lines(json.strOut);
    // Five lines for five steps, so a dry run prints no build_start or build_end event; index 2 is
    // the third step, fail.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(lines[2])).object().value("name").toString(), "fail");
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/order.txt"));
}

TEST_F(HeadlessFormsTest, CiSectionsUnderEachSystemAndNothingElsewhere)
{
    WriteScript();
    const std::string strFailHeader = "==> [3/5] fail: sh " + m_strBase + "/fail.sh";
    struct CASE
    {
        const char* pszName;
        std::map<QString, QString> env;
        std::vector<std::string> around; // the lines that must follow each other
        // Texts looked for anywhere in the raw output, unlike the entries of around, which must
        // equal whole lines.
        std::vector<std::string> absent;
    } cases[] = {
        {"GitHub", {{"GITHUB_ACTIONS", "true"}},
         {"::group::" + strFailHeader, "line 1"},
         {"section_start"}},
        {"GitHub, the end of the failed step", {{"GITHUB_ACTIONS", "true"}},
         {"src/a.c:12:5: error: expected ;", "::endgroup::", "::error file=src/a.c,line=12,col=5::expected ;",
          "<== fail: failed (exit code 2) after T"},
         {}},
        {"GitHub wins over GitLab", {{"GITHUB_ACTIONS", "true"}, {"GITLAB_CI", "true"}},
         {"::group::" + strFailHeader},
         {"section_start"}},
        {"GitLab", {{"GITLAB_CI", "true"}}, {}, {"::group::", "::error"}},
        {"neither", {}, {strFailHeader, "line 1"}, {"::group::", "section_", "::error"}},
        {"a variable that is not true", {{"GITHUB_ACTIONS", "false"}, {"GITLAB_CI", "1"}}, {strFailHeader},
         {"::group::", "section_"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        const RESULT r = Run({"--run"}, c.env);
        EXPECT_EQ(r.nExit, 1) << r.strErr;
        // Times as "T": a slow machine takes longer than 0.0 s.
        std::vector<std::string> lines = Lines(r.strOut);
        // Turns "after 0.0 s" or "after 2 min 5 s" at the end of a line into "after T", so result
        // lines can be compared exactly.
        static const QRegularExpression reTime(QStringLiteral("after (\\d+ min )?\\d+(\\.\\d)? s$"));
        for (std::string& strLine : lines)
            strLine = QString::fromStdString(strLine).replace(reTime, QStringLiteral("after T")).toStdString();
        if (!c.around.empty()) {
            // Finds the first expected line, then walks both lists in step, so the lines must
            // follow one another with nothing in between. The check inside the loop keeps the
            // iterator from being read past the end when the output is too short.
            auto it = std::find(lines.begin(), lines.end(), c.around.front());
            ASSERT_NE(it, lines.end()) << r.strOut;
            for (const std::string& strNext : c.around) {
                ASSERT_NE(it, lines.end()) << r.strOut;
                EXPECT_EQ(*it++, strNext) << r.strOut;
            }
        }
        for (const std::string& strAbsent : c.absent)
            EXPECT_EQ(r.strOut.find(strAbsent), std::string::npos) << strAbsent << "\n" << r.strOut;
        // GitLab's section marks carry a timestamp, so they need patterns instead of the exact
        // lines in around, which is empty for this case.
        if (std::string(c.pszName) == "GitLab") {
            // The start mark and the header share one line: the mark ends in a carriage return, at
            // which Lines does not split. The header is escaped because its square brackets, and
            // possibly characters of the path, mean something in a pattern.
            const QRegularExpression reStart(QStringLiteral("^\\x1b\\[0Ksection_start:\\d+:forgekit_step_3\\r\\x1b\\[0K")
                                             + QRegularExpression::escape(QString::fromStdString(strFailHeader)) + "$");
            const QRegularExpression reEnd(QStringLiteral("^\\x1b\\[0Ksection_end:\\d+:forgekit_step_3\\r\\x1b\\[0K$"));
            int nStart = -1, nEnd = -1;
            for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
                if (reStart.match(QString::fromStdString(lines[i])).hasMatch())
                    nStart = i;
                if (reEnd.match(QString::fromStdString(lines[i])).hasMatch())
                    nEnd = i;
            }
            ASSERT_GE(nStart, 0) << r.strOut;
            EXPECT_EQ(lines[nStart + 1], "line 1");
            EXPECT_EQ(nEnd, nStart + 62) << "60 lines and the error between";
            EXPECT_EQ(lines[nEnd + 1], "<== fail: failed (exit code 2) after T");
        }
    }
}

TEST(CiMarkers, CompilerLocationsBecomeGitHubAnnotations)
{
    // A line becomes an annotation only with a file, a numeric line and a severity; otherwise the
    // result is empty. The column is left out when the compiler gave none, a fatal error counts as
    // an error, and later colons stay in the message. Colour codes and a trailing carriage return
    // are removed. A comma in the file name becomes %2C, since commas separate the properties, and
    // a percent sign in the message becomes %25, since it introduces such codes.
    const struct
    {
        const char* pszLine;
        const char* pszAnnotation;
    } cases[] = {
        {"src/a.c:12:5: error: expected ;", "::error file=src/a.c,line=12,col=5::expected ;"},
        {"a.c:3: warning: unused x", "::warning file=a.c,line=3::unused x"},
        {"lib/b.cpp:1:2: fatal error: no.h: No such file", "::error file=lib/b.cpp,line=1,col=2::no.h: No such file"},
        {"\x1b[01m\x1b[Ka.c:4:1:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[Kx", "::error file=a.c,line=4,col=1::x"},
        {"dir, with comma/a.c:7:1: error: 100% wrong\r", "::error file=dir%2C with comma/a.c,line=7,col=1::100%25 wrong"},
        {"make: *** [all] Error 2", ""},
        {"a.c:x: error: no line", ""},
        {"just text: error: nothing", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(CCiMarkers::GitHubAnnotation(QString::fromUtf8(c.pszLine)), c.pszAnnotation);
    }
}

TEST_F(HeadlessFormsTest, UsageErrorsOfTheNewOptions)
{
    // With a valid script in place, the errors below can come only from the options.
    WriteScript();
    const struct
    {
        QStringList args;
        const char* pszError;
    } cases[] = {
        {{"--json"}, "forgekit: --json needs --list, --run or --history\n"},
        {{"--list", "--dry-run"}, "forgekit: --dry-run needs --run\n"},
        {{"--list", "--junit", "r.xml"}, "forgekit: --junit needs --run\n"},
        {{"--run", "--junit", "r.xml", "--dry-run"}, "forgekit: give either --junit or --dry-run, not both\n"},
        {{"--run", "--junit", ""}, "forgekit: --junit needs a FILE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RESULT r = Run(c.args);
        EXPECT_EQ(r.nExit, 2);
        // Compares the start of standard error, so further text may follow, but the line end in
        // each expected text means the first line must match in full.
        EXPECT_EQ(r.strErr.rfind(c.pszError, 0), 0u) << r.strErr;
        EXPECT_EQ(r.strOut, "");
        // The combinations with --run are turned down before a step starts.
        EXPECT_FALSE(QFile::exists(m_dir.path() + "/order.txt"));
    }
}
