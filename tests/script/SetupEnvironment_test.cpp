/*
 * Checks SetupEnvironment by its effect on real child processes: a test fills a CBuildScript or
 * reads one from a file, calls SetupEnvironment, then starts a child and looks at the variables
 * and the working directory it inherits. Old values must be in place before the call, because the
 * script's lists are put in front of them. All of this changes the test process itself, so the
 * fixture saves the variables and the current directory and puts them back. Unset and set but
 * empty are kept apart throughout, with nullopt for unset.
 */
#include "script/SetupEnvironment.h"
#include "platform/environment.h"
#include "test_support.h"
#include "../platform/child_run.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

namespace {

typedef std::optional<std::string> OptText;  // nullopt: the variable is not set

// The fixture saves and restores exactly these. A further variable that SetupEnvironment comes to
// change has to be added here, or its value leaks into later tests.
const char* const kVariables[] = {"INCLUDE", "LIB", "CPATH", "LIBRARY_PATH", "PATH", "FKBASEDIR"};

// What a child process started now sees: its environment, from /usr/bin/env.
std::map<std::string, std::string> ChildEnvironment()
{
    QProcess child;
    // Named by its full path, so it starts whatever the test has put into PATH, and run without an
    // environment of its own, so it inherits the one of this process.
    child.start("/usr/bin/env", {});
    EXPECT_TRUE(child.waitForFinished(30000));
    std::map<std::string, std::string> variables;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        // Splits at the first equals sign, so a value may hold more of them. The empty piece after
        // the last line end gives -1 and is skipped.
        const int nEq = line.indexOf('=');
        if (nEq > 0)
            variables[line.left(nEq).toStdString()] = line.mid(nEq + 1).toStdString();
    }
    return variables;
}

OptText ChildVariable(const char* pszName)
{
    const auto variables = ChildEnvironment();
    auto it = variables.find(pszName);
    if (it == variables.end())
        return std::nullopt;
    return it->second;
}

std::string ChildDirectory()
{
    QProcess child;
    child.start("/bin/pwd", {});
    EXPECT_TRUE(child.waitForFinished(30000));
    return child.readAllStandardOutput().trimmed().toStdString();
}

// Resolves symbolic links on the expected side, since pwd may print the real path of a temporary
// directory that is reached through a link. A path that does not exist gives an empty text.
std::string Canonical(const std::string& strPath)
{
    return QFileInfo(QString::fromStdString(strPath)).canonicalFilePath().toStdString();
}

void SetOrUnset(const char* pszName, const OptText& value)
{
    if (value)
        SetEnvironmentText(pszName, value->c_str());
    else
        UnsetEnvironmentText(pszName);
}

// Puts the variables this code changes and the current directory back after each
// test, so no test sees another's environment.
class SetupEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A variable that is not set is stored as nullopt, so TearDown unsets it again instead of
        // leaving it empty.
        for (const char* pszName : kVariables)
            m_saved[pszName] = IsEnvironmentSet(pszName) ? OptText(GetEnvironmentText(pszName)) : std::nullopt;
        m_strOldDir = GetCurrentDirectoryPath();
    }
    void TearDown() override
    {
        for (const auto& saved : m_saved)
            SetOrUnset(saved.first.c_str(), saved.second);
        SetCurrentDirectoryPath(m_strOldDir.c_str());
    }

    std::map<std::string, OptText> m_saved;
    std::string m_strOldDir;
};

TEST_F(SetupEnvironmentTest, ListsGoInFrontJoinedWithColonsAndWithoutEmptyEntries)
{
    struct Case
    {
        const char* pszList;
        OptText old;
        OptText expected;
    };
    // Lists are split at semicolons and colons, trimmed and stripped of empty entries, which in
    // PATH or CPATH would mean the current directory. So " /a ; /My Dir " in front of "/c" gives
    // "/a:/My Dir:/c". The old value is kept as it is, even with a colon at its end, and an empty
    // old value adds no colon. A list without entries leaves the variable alone: unset stays
    // unset.
    const Case cases[] = {
        {"/inc", std::string("/sdk/include"), std::string("/inc:/sdk/include")},
        {"/inc", std::nullopt, std::string("/inc")},
        {"/inc", std::string(""), std::string("/inc")},
        {"/a;/b", std::string("/c"), std::string("/a:/b:/c")},
        {"/a:/b;/c", std::nullopt, std::string("/a:/b:/c")},
        {";/a;;/b;", std::nullopt, std::string("/a:/b")},
        {":/a::/b:", std::string("/c"), std::string("/a:/b:/c")},
        {" /a ; /My Dir ", std::string("/c"), std::string("/a:/My Dir:/c")},
        {"/a", std::string("/c:"), std::string("/a:/c:")},
        {";;", std::string("/keep"), std::string("/keep")},
        {";", std::nullopt, std::nullopt},
        {"", std::string("/keep"), std::string("/keep")},
        {"", std::nullopt, std::nullopt},
        {"", std::string(""), std::string("")},
    };
    struct Target
    {
        const char* pszVariable;
        std::string& (*member)(CBuildScript&);
    };
    // The include list feeds both INCLUDE and CPATH, the library list both LIB and LIBRARY_PATH.
    // Each function returns a reference, so the loop can assign the list straight to the field.
    const Target targets[] = {
        {"INCLUDE", [](CBuildScript& s) -> std::string& { return s.m_szIncDir; }},
        {"LIB", [](CBuildScript& s) -> std::string& { return s.m_szLibDir; }},
        {"CPATH", [](CBuildScript& s) -> std::string& { return s.m_szIncDir; }},
        {"LIBRARY_PATH", [](CBuildScript& s) -> std::string& { return s.m_szLibDir; }},
        {"PATH", [](CBuildScript& s) -> std::string& { return s.m_szExeDir; }},
    };
    for (const Target& target : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target.pszVariable) + " <- '" + c.pszList + "'");
            SetOrUnset(target.pszVariable, c.old);
            CBuildScript script;
            target.member(script) = c.pszList;
            SetupEnvironment(script);
            // A copy, since the table is shared by all five variables and only PATH needs the
            // addition: "/inc" with PATH unset becomes "/inc:" and the default path.
            OptText expected = c.expected;
            // An unset PATH stands for the system's default search path.
            if (!c.old && expected && std::strcmp(target.pszVariable, "PATH") == 0)
                expected = *expected + ":" + GetDefaultSearchPath();
            EXPECT_EQ(ChildVariable(target.pszVariable), expected);
        }
    }
}

// The compiler and the linker of this platform find what the lists name.
TEST_F(SetupEnvironmentTest, CompilerAndLinkerFindTheListedDirectories)
{
    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    ASSERT_TRUE(WriteTextFile(strDir + "/inc/fk_probe.h", "int fk_probe(void);\n"));
    ASSERT_TRUE(WriteTextFile(strDir + "/src/probe.c", "#include \"fk_probe.h\"\nint fk_probe(void) { return 7; }\n"));
    ASSERT_TRUE(WriteTextFile(strDir + "/src/main.c", "#include <fk_probe.h>\nint main(void) { return fk_probe(); }\n"));
    // No source file goes into lib, so the directory is made here for the object and the archive
    // built below.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(strDir + "/lib")));
    // Old values could lead the compiler to other directories, so the lists of the script have to
    // be the only entries.
    UnsetEnvironmentText("CPATH");
    UnsetEnvironmentText("LIBRARY_PATH");
    CBuildScript script;
    script.m_szIncDir = strDir + "/inc";
    script.m_szLibDir = strDir + "/lib";
    SetupEnvironment(script);
    // No -I or -L is given, so fk_probe.h and libfkprobe.a can be found only through CPATH and
    // LIBRARY_PATH. The 7 comes from fk_probe by way of main, which shows that the library was
    // linked and the program ran; a failing step ends the chain with its own code.
    const CHILDRUN result = RunCommandLine(
        "sh -c 'cc -c -o lib/probe.o src/probe.c && ar rc lib/libfkprobe.a lib/probe.o && "
        "cc -o main src/main.c -lfkprobe && ./main'", strDir.c_str());
    EXPECT_EQ(result.dwExitCode, 7u) << result.strOutput;
}

// With PATH unset, the executable directories go in front of the system's
// default search path, so plain commands still start.
TEST_F(SetupEnvironmentTest, UnsetPathKeepsTheDefaultSearchPath)
{
    QTemporaryDir dir;
    const std::string strTools = dir.path().toStdString() + "/tools";
    // The tool itself is found only in the listed directory, while ls needs the default path
    // behind it. The "/" that ls prints and the PATH printed after it make up the output expected
    // below.
    ASSERT_TRUE(WriteTextFile(strTools + "/fk-own-tool", "#!/bin/sh\nls -d / && printf '%s' \"$PATH\"\n", true));
    UnsetEnvironmentText("PATH");
    CBuildScript script;
    script.m_szExeDir = strTools;
    SetupEnvironment(script);
    ASSERT_FALSE(GetDefaultSearchPath().empty());
    const CHILDRUN result = RunCommandLine("sh -c fk-own-tool");
    EXPECT_EQ(result.dwExitCode, 0u) << result.strOutput;
    EXPECT_EQ(result.strOutput, "/\n" + strTools + ":" + GetDefaultSearchPath());
}

TEST_F(SetupEnvironmentTest, LongValuesAreExtendedWhole)
{
    std::string strOld;
    // Each entry holds its own offset, so a lost or repeated piece shows in the comparison.
    while (strOld.size() < 40000)
        strOld += "/very/long/entry/" + std::to_string(strOld.size()) + ":";
    strOld += "/usr/bin";
    SetEnvironmentText("PATH", strOld.c_str());
    SetEnvironmentText("LIB", strOld.c_str());
    const std::string strList(1039, 'x');
    CBuildScript script;
    script.m_szExeDir = "/tools/bin";
    // Replaces the first x by a slash, which keeps the length at 1039.
    script.m_szLibDir = "/" + strList.substr(1);
    SetupEnvironment(script);
    const auto child = ChildEnvironment();
    // Fatal, since at() throws when the variable is missing.
    ASSERT_EQ(child.count("PATH"), 1u);
    EXPECT_EQ(child.at("PATH"), "/tools/bin:" + strOld);
    EXPECT_EQ(child.at("LIB"), "/" + strList.substr(1) + ":" + strOld);
}

TEST_F(SetupEnvironmentTest, BaseDirectoryBecomesFkbasedirAndTheWorkingDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("My Base"));
    const std::string strBase = (dir.path() + "/My Base").toStdString();
    const std::string strFile = (dir.path() + "/plain.txt").toStdString();
    ASSERT_TRUE(WriteTextFile(strFile, "not a directory"));
    const std::string strStart = GetCurrentDirectoryPath();
    struct Case
    {
        std::string strBaseDir;
        bool bEntered;
    };
    const Case cases[] = {
        {strBase, true},
        {"", false},
        {dir.path().toStdString() + "/missing", false},
        {strFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.strBaseDir + "'");
        // An earlier case may have entered its base directory, so each one begins again from the
        // same place.
        ASSERT_TRUE(SetCurrentDirectoryPath(strStart.c_str()));
        UnsetEnvironmentText("FKBASEDIR");
        CBuildScript script;
        script.m_szBaseDir = c.strBaseDir;
        // Has to exist before the call whose debug output it collects.
        DebugCapture capture;
        SetupEnvironment(script);
        // FKBASEDIR gets the text as given, even when it is empty or names no directory.
        EXPECT_EQ(ChildVariable("FKBASEDIR"), OptText(c.strBaseDir));
        EXPECT_EQ(ChildDirectory(), Canonical(c.bEntered ? c.strBaseDir : strStart));
        // An empty base directory is passed over silently; only a given one that cannot be entered
        // is reported.
        const bool bDiagnostic = !c.bEntered && !c.strBaseDir.empty();
        EXPECT_EQ(capture.Lines(),
                  bDiagnostic ? std::vector<std::string>{"\nError! Base Directory is invalid."} : std::vector<std::string>{});
    }
}

TEST_F(SetupEnvironmentTest, AReadScriptPreparesTheChildEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Base"));
    const std::string strBase = (dir.path() + "/Base").toStdString();
    // The empty LibDir must leave LIB unset, and the semicolon at the end of ExeDir must not add
    // an empty entry to PATH.
    ASSERT_TRUE(WriteTextFile((dir.path() + "/Forgekit.ini").toStdString(),
                              "[Common]\nBaseDir=" + strBase + "\nIncDir=%BaseDir%/Include;/usr/Include\n"
                              "LibDir=\nExeDir=%basedir%/Bin;\n"));
    // Has to come before the script object is built, since the constructor fixes the path.
    ASSERT_TRUE(SetCurrentDirectoryPath(dir.path().toUtf8().constData()));
    SetEnvironmentText("INCLUDE", "/old/include");
    UnsetEnvironmentText("LIB");
    // Read before the call, since the expected PATH is the new entry followed by this old value.
    const std::string strPath = GetEnvironmentText("PATH");
    CBuildScript script;
    script.Read();
    SetupEnvironment(script);
    const auto child = ChildEnvironment();
    EXPECT_EQ(child.at("INCLUDE"), strBase + "/Include:/usr/Include:/old/include");
    EXPECT_EQ(child.count("LIB"), 0u);
    EXPECT_EQ(child.at("PATH"), strBase + "/Bin:" + strPath);
    EXPECT_EQ(child.at("FKBASEDIR"), strBase);
    EXPECT_EQ(ChildDirectory(), Canonical(strBase));
    // The script stays where the tool started, whatever the working directory is now.
    EXPECT_EQ(script.m_strPath, (dir.path() + "/Forgekit.ini").toStdString());
}

} // namespace
