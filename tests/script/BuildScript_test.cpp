/*
 * Runs CBuildScript and CIniFile on real files: a test writes a Forgekit.ini into a temporary
 * directory, has it read, compares the fields and item records, and after a write-back compares
 * the file with the expected bytes. A script object takes its path from the directory that is
 * current when it is constructed, so the fixture changes directory before a test builds one.
 * ItemSection turns a record's index into a section name, and WriteSelections takes such names
 * paired with the new Select text. The marker expansion and the Select mapping are checked on
 * their own, without files.
 */
#include "script/BuildScript.h"
#include "script/IniFile.h"
#include "platform/environment.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string FixturePath(const char* pszName)
{
    // The fixture class has already moved into its temporary directory when a test asks for a
    // fixture file, so a relative path would be looked up there. Tests that read fixtures
    // therefore need the variable set to an absolute path.
    const char* pszSource = std::getenv("FORGEKIT_SOURCE_DIR");
    return std::string(pszSource ? pszSource : ".") + "/tests/script/fixtures/" + pszName;
}

// Each test runs in a fresh directory that is current while it runs, as the start
// directory of the tool is, and puts the old current directory back afterwards.
class BuildScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Has to be saved before the next line moves away, because TearDown returns to it.
        m_strOldDir = GetCurrentDirectoryPath();
        ASSERT_TRUE(SetCurrentDirectoryPath(m_dir.path().toUtf8().constData()));
        // Put together without CBuildScript, so that comparing it with m_strPath is a real check
        // of the path the class works out for itself.
        m_strScript = (m_dir.path() + "/Forgekit.ini").toStdString();
    }
    // Runs before m_dir is destroyed, so the directory is no longer the current one when it is
    // deleted.
    void TearDown() override { SetCurrentDirectoryPath(m_strOldDir.c_str()); }

    // A failed ASSERT returns only from this helper: the failure is recorded, but the calling test
    // goes on with whatever file is there.
    void WriteScript(const std::string& strText) { ASSERT_TRUE(WriteTextFile(m_strScript, strText)); }
    void CopyFixture(const char* pszName) { WriteScript(ReadTextFile(FixturePath(pszName))); }

    // Builds a new object for each call, so the values come from the file as it is now and the
    // path from the directory that is current now.
    CBuildScript ReadScript()
    {
        CBuildScript script;
        script.Read();
        return script;
    }

    QTemporaryDir m_dir;
    std::string m_strOldDir;
    std::string m_strScript;
};

TEST_F(BuildScriptTest, PathIsFixedInTheStartDirectory)
{
    CBuildScript script;
    EXPECT_EQ(script.m_strPath, m_strScript);
    ASSERT_TRUE(SetCurrentDirectoryPath("/"));
    CBuildScript atRoot;
    // The root already ends in a slash, so joining must not add a second one.
    EXPECT_EQ(atRoot.m_strPath, "/Forgekit.ini");
}

TEST_F(BuildScriptTest, MissingScriptGivesDefaultsAndWritesNothing)
{
    CBuildScript script = ReadScript();
    EXPECT_EQ(script.m_szProject, "Forgeworks 2008");
    EXPECT_EQ(script.m_szAuthor, "Quillon");
    EXPECT_EQ(script.m_szComments, "Please provide me a Forgekit.ini file.");
    EXPECT_EQ(script.m_nItems, 0);
    EXPECT_EQ(script.m_szBaseDir, "");
    EXPECT_EQ(script.m_szPreCompile, "");
    EXPECT_EQ(script.m_szIncDir, "");
    EXPECT_TRUE(script.m_Items.empty());
    // An empty batch succeeds even without a file and must not create one. The listing below
    // includes hidden entries, so a leftover temporary file would show as well.
    EXPECT_TRUE(script.WriteSelections({}));
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(BuildScriptTest, HeaderValuesAreReadAndExpandedWithCaseKept)
{
    WriteScript("[Common]\n"
                "Project=Demo\nAuthor=Ann\nItems=1\nComments=Builds the demo\n"
                "BaseDir=/Src/%BaseDir%\n"
                "PreCompile=%BASEDIR%/Pre.sh -V\nPostCompile=Post %basedir%\n"
                "IncDir=%basedir%/Include;/usr/Include\nLibDir=%BaseDir%/Lib\nExeDir=%baseDIR%/Bin:/opt/Bin\n"
                "[Item1]\nComponent=%basedir% App\nComments=in %BaseDir%\n"
                "Command=%BaseDir%/Make.SH -Q -C Src\nSelect=YES\n");
    CBuildScript script = ReadScript();
    EXPECT_EQ(script.m_szProject, "Demo");
    EXPECT_EQ(script.m_szAuthor, "Ann");
    EXPECT_EQ(script.m_szComments, "Builds the demo");
    // The base directory is not expanded in itself. Its own literal %BaseDir% makes a second pass
    // visible: the marker in IncDir turns into /Src/%BaseDir%, and the marker that arrives with it
    // is not replaced again.
    EXPECT_EQ(script.m_szBaseDir, "/Src/%BaseDir%");
    // Command lines stay as written; the base directory goes into their words
    // when they run.
    EXPECT_EQ(script.m_szPreCompile, "%BASEDIR%/Pre.sh -V");
    EXPECT_EQ(script.m_szPostCompile, "Post %basedir%");
    EXPECT_EQ(script.m_szIncDir, "/Src/%BaseDir%/Include;/usr/Include");
    EXPECT_EQ(script.m_szLibDir, "/Src/%BaseDir%/Lib");
    EXPECT_EQ(script.m_szExeDir, "/Src/%BaseDir%/Bin:/opt/Bin");
    ASSERT_EQ(script.m_Items.size(), 1u);
    const BUILDITEM& item = script.m_Items[0];
    // Texts of an item keep their markers too; of the values here only the three directory lists
    // are expanded on reading.
    EXPECT_EQ(item.szComponent, "%basedir% App");
    EXPECT_EQ(item.szComments, "in %BaseDir%");
    EXPECT_EQ(item.szCommand, "%BaseDir%/Make.SH -Q -C Src");
    EXPECT_EQ(item.szSelect, "YES");
}

TEST_F(BuildScriptTest, ItemsCountIsTheLeadingNumber)
{
    struct Case
    {
        const char* pszItemsLine;
        int nItems;
        size_t nRecords;
    };
    // The file holds three sections throughout, so nRecords shows how the count limits them: 2
    // leaves out Item3, INT_MAX still gives three, and -1 gives none although m_nItems keeps the
    // -1. Blanks and a plus sign before the digits are accepted, text after them is ignored ("2x"
    // is 2), and numbers too large for an int stop at INT_MAX.
    const Case cases[] = {
        {"Items=3", 3, 3},   {"Items=abc", 0, 0},  {"Items=", 0, 0},    {"Author=none", 0, 0},
        {"Items=2x", 2, 2},  {"Items=-1", -1, 0},  {"Items= +2", 2, 2}, {"Items=1", 1, 1},
        {"Items=99999999999", INT_MAX, 3},          {"Items=2147483647", INT_MAX, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszItemsLine);
        WriteScript(std::string("[Common]\n") + c.pszItemsLine +
                    "\n[Item1]\nComponent=a\n[Item2]\nComponent=b\n[Item3]\nComponent=c\n");
        CBuildScript script = ReadScript();
        EXPECT_EQ(script.m_nItems, c.nItems);
        ASSERT_EQ(script.m_Items.size(), c.nRecords);
        const char* names[] = {"a", "b", "c"};
        for (size_t i = 0; i < c.nRecords; ++i)
            EXPECT_EQ(script.m_Items[i].szComponent, names[i]);
    }
}

TEST_F(BuildScriptTest, ItemSectionsWithoutKeysAreSkippedAndAnyKeyCounts)
{
    // Items=4 limits the section numbers that are looked at and does not promise four records.
    // Item1 has no key, Item04 is not Item4, and so two records remain, from Item2 and Item3.
    WriteScript("[Common]\nItems=4\n"
                "[Item1]\n; only a comment\n"
                "[Item2]\nUnrelated=1\n"
                "[ITEM3]\nComponent=Upper\n"
                "[Item04]\nComponent=Padded number is another section\n");
    CBuildScript script = ReadScript();
    ASSERT_EQ(script.m_Items.size(), 2u);
    EXPECT_EQ(script.m_Items[0].szComponent, "");
    EXPECT_EQ(script.m_Items[0].szComments, "");
    EXPECT_EQ(script.m_Items[0].szCommand, "");
    EXPECT_EQ(script.m_Items[0].szSelect, "");
    // A missing Select reads as an empty text, which is neither yes nor no and so gives -1.
    EXPECT_EQ(CheckStateFromSelect(script.m_Items[0].szSelect.c_str()), -1);
    EXPECT_EQ(script.m_Items[1].szComponent, "Upper");
    EXPECT_EQ(script.ItemSection(0), "Item2");
    // The name comes back as Item3 although the file spells it [ITEM3]. It still works as a key,
    // since section names are matched without regard to case.
    EXPECT_EQ(script.ItemSection(1), "Item3");
}

TEST_F(BuildScriptTest, ValuesOfAnyLengthAreReadWhole)
{
    const std::string strBase(250, 'b');
    std::string strList;
    for (int i = 0; i < 25; ++i)
        strList += "%basedir%;";  // 25 x 251 bytes once expanded
    // A command cut short could still be a valid one: without its tail this would name a directory
    // further up. The text is only compared here and is not run.
    const std::string strCommand = "rm -rf /tmp/keep/" + std::string(5000, 'd') + "/sub/file";
    WriteScript("[Common]\nProject=" + std::string(300, 'p') + "\nItems=1\nBaseDir=" + strBase +
                "\nPreCompile=%basedir%/" + std::string(3000, 'x') + "\nIncDir=" + strList + "\nLibDir=" +
                strList + "\n[Item1]\nComponent=" + std::string(270, 'c') + "\nComments=" + std::string(4000, 'm') +
                "\nCommand=" + strCommand + "\nSelect=yesterday and more\n");
    CBuildScript script = ReadScript();
    std::string strExpandedList;
    for (int i = 0; i < 25; ++i)
        strExpandedList += strBase + ";";
    EXPECT_EQ(script.m_szProject, std::string(300, 'p'));
    EXPECT_EQ(script.m_szBaseDir, strBase);
    // The command line keeps its marker, while the two lists below grow to 25 x 251 = 6275 bytes
    // each.
    EXPECT_EQ(script.m_szPreCompile, "%basedir%/" + std::string(3000, 'x'));
    EXPECT_EQ(script.m_szIncDir, strExpandedList);
    EXPECT_EQ(script.m_szLibDir, strExpandedList);
    EXPECT_EQ(script.m_szExeDir, "");
    ASSERT_EQ(script.m_Items.size(), 1u);
    const BUILDITEM& item = script.m_Items[0];
    EXPECT_EQ(item.szComponent, std::string(270, 'c'));
    EXPECT_EQ(item.szComments, std::string(4000, 'm'));
    EXPECT_EQ(item.szCommand, strCommand);
    EXPECT_EQ(item.szSelect, "yesterday and more");
    // Only the beginning of the text decides, so "yesterday and more" counts as yes.
    EXPECT_EQ(CheckStateFromSelect(item.szSelect.c_str()), 1);
}

TEST(BuildScriptExpand, MarkerInAnyCaseIsReplacedAndTheRestKeepsItsCase)
{
    struct Case
    {
        const char* pszValue;
        const char* pszBaseDir;
        const char* pszExpected;
    };
    // Inserted text is not searched again, so a base directory of "%BaseDir%" ends the replacement
    // instead of looping. In "%%basedir%%" only the inner marker goes, which leaves "%/x%", and a
    // marker without its closing percent sign stays. A null base directory acts like an empty one,
    // and bytes outside ASCII pass through unchanged.
    const Case cases[] = {
        {"%BaseDir%/Make.SH -Q", "/Src", "/Src/Make.SH -Q"},
        {"gcc -O2 -o Main main.c", "/b", "gcc -O2 -o Main main.c"},
        {"make -C %basedir%/src", "/B", "make -C /B/src"},
        {"%basedir%%BASEDIR%", "/x", "/x/x"},
        {"a%basedir%b", "%BaseDir%", "a%BaseDir%b"},
        {"%basedir", "/x", "%basedir"},
        {"%%basedir%%", "/x", "%/x%"},
        {"%basedir%", nullptr, ""},
        {"%basedir%", "", ""},
        {"", "/x", ""},
        {"\xc3\x84rger %BASEDIR%", "/\xc3\xa9", "\xc3\x84rger /\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszValue);
        std::string str = c.pszValue;
        CBuildScript::ExpandBaseDir(str, c.pszBaseDir);
        EXPECT_EQ(str, c.pszExpected);
    }
}

TEST(BuildScriptSelect, SelectTextAndCheckStateMapBothWays)
{
    struct Case
    {
        const char* pszSelect;
        int nState;
    };
    // The first three letters decide for yes and the first two for no, in either case: "none" is
    // 0, while "ye" and "n" are too short. A leading blank spoils the match.
    const Case cases[] = {{"yes", 1}, {"YES", 1}, {"yesterday", 1}, {"No", 0},   {"none", 0},
                          {"n", -1},  {"ye", -1}, {"", -1},         {"1", -1},   {" yes", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSelect);
        EXPECT_EQ(CheckStateFromSelect(c.pszSelect), c.nState);
    }
    EXPECT_EQ(CheckStateFromSelect(nullptr), -1);
    EXPECT_STREQ(SelectFromCheckState(1), "yes");
    EXPECT_STREQ(SelectFromCheckState(0), "no");
    EXPECT_STREQ(SelectFromCheckState(-1), "");
    // Unknown states give an empty text and not null, so callers can build a std::string from the
    // result, as the write-back tests do.
    EXPECT_STREQ(SelectFromCheckState(2), "");
}

TEST_F(BuildScriptTest, EachRecordWritesBackIntoTheSectionItCameFrom)
{
    CopyFixture("gaps.ini");
    // Taken before anything is written, as the base for the expected file.
    const std::string strBefore = ReadTextFile(m_strScript);
    CBuildScript script = ReadScript();
    ASSERT_EQ(script.m_Items.size(), 2u);
    EXPECT_EQ(script.m_Items[1].szComponent, "Third");
    EXPECT_EQ(script.ItemSection(0), "Item1");
    EXPECT_EQ(script.ItemSection(1), "Item3");
    EXPECT_EQ(script.ItemSection(2), "Item3");  // a record added later is named after its position
    EXPECT_EQ(script.ItemSection(4), "Item5");

    // Item1 is given the value it already has. The expected text below differs from the old one
    // only in the third item, so that write must not change a byte.
    EXPECT_TRUE(script.WriteSelections({{script.ItemSection(0), "yes"}, {script.ItemSection(1), "no"}}));
    std::string strExpected = strBefore;
    const size_t nThird = strExpected.find("Component=Third\nSelect=yes");
    // Ends the test when the fixture no longer holds this text; replace would otherwise throw on
    // npos.
    ASSERT_NE(nThird, std::string::npos);
    strExpected.replace(nThird, std::strlen("Component=Third\nSelect=yes"), "Component=Third\nSelect=no");
    EXPECT_EQ(ReadTextFile(m_strScript), strExpected);

    CBuildScript again = ReadScript();
    ASSERT_EQ(again.m_Items.size(), 2u);
    EXPECT_EQ(CheckStateFromSelect(again.m_Items[1].szSelect.c_str()), 0);
}

TEST_F(BuildScriptTest, UntickingOneItemChangesOnlyItsLine)
{
    const std::string strBefore = "; The demo\r\n[Common]\r\nProject=Demo\r\nItems=3\r\n\r\n"
                                  "[Item1]\r\nComponent=a\r\nSelect=yes\r\n\r\n"
                                  "[Item2]\r\nComponent=b\r\nSelect = yes ; stays\r\n\r\n"
                                  "[Item3]\r\nComponent=c\r\nSelect=yes\r\n";
    WriteScript(strBefore);
    CBuildScript script = ReadScript();
    // Fatal because the loop below uses the item's index for the three entries of states.
    ASSERT_EQ(script.m_Items.size(), 3u);
    std::vector<std::pair<std::string, std::string>> selections;
    const int states[] = {1, 0, 1};
    for (size_t i = 0; i < script.m_Items.size(); ++i)
        selections.emplace_back(script.ItemSection(i), SelectFromCheckState(states[i]));
    EXPECT_TRUE(script.WriteSelections(selections));
    std::string strExpected = strBefore;
    // What stands before the value, with its blanks around the equals sign, is kept. The rest of
    // the line belongs to the value, so "; stays" goes with it. The CRLF ends and the lines of the
    // two items that stay ticked must come out unchanged.
    strExpected.replace(strExpected.find("Select = yes ; stays"), std::strlen("Select = yes ; stays"), "Select = no");
    EXPECT_EQ(ReadTextFile(m_strScript), strExpected);
}

// The batched write-back must leave exactly the file that one write per selection
// leaves, whatever the selections are.
TEST_F(BuildScriptTest, WriteSelectionsEqualsOneWriteStringPerPair)
{
    // Mixes what a write has to cope with: LF and CRLF ends, a section in lower case without a
    // Select line, a quoted value, and a last line without a line end.
    const std::string strScript = "[Common]\nItems=3\n[Item1]\nComponent=a\nSelect=yes\n"
                                  "[item2]\r\nComponent=b\r\n[Item3]\nComponent=c\nSelect=\"no\"\n; tail";
    // The batches cover one section named twice in different case, where the order of the writes
    // matters, sections that do not exist yet, and a name with a bracket placed between two good
    // pairs.
    const std::vector<std::vector<std::pair<std::string, std::string>>> batches = {
        {{"Item1", "no"}},
        {{"Item1", "no"}, {"Item2", "yes"}, {"Item3", ""}},
        {{"ITEM3", "yes"}, {"Item1", ""}, {"Item3", "no"}},
        {{"Item4", "yes"}, {"Item5", "no"}, {"Item4", ""}},
        {{"Item1", "yes"}, {"Bad]Name", "yes"}, {"Item2", "no"}},
    };
    for (size_t n = 0; n < batches.size(); ++n) {
        SCOPED_TRACE(n);
        WriteScript(strScript);
        CBuildScript script;
        for (const auto& pair : batches[n]) {
            // A new object for each pair makes every write start from the file the one before it
            // left. The results are not checked, since one batch holds a name that is refused.
            CIniFile ini;
            ini.SetPath(script.m_strPath);
            ini.WriteString(pair.first.c_str(), "Select", pair.second.c_str());
        }
        const std::string strOneByOne = ReadTextFile(m_strScript);

        // Puts the starting bytes back, so both ways work on the same input.
        WriteScript(strScript);
        script.WriteSelections(batches[n]);
        EXPECT_EQ(ReadTextFile(m_strScript), strOneByOne);
    }
    WriteScript(strScript);
    CBuildScript script;
    // One refused pair makes the whole call return FALSE, yet the good pair is still written.
    EXPECT_FALSE(script.WriteSelections({{"Item1", "no"}, {"Bad]Name", "yes"}}));
    EXPECT_NE(ReadTextFile(m_strScript).find("Component=a\nSelect=no\n"), std::string::npos);
}

TEST_F(BuildScriptTest, ReadOnlyScriptIsLeftAsItWas)
{
    WriteScript("[Common]\nItems=1\n[Item1]\nSelect=yes\n");
    // Only the file loses its write permission. The directory stays writable, so putting a new
    // file in its place by renaming would still be possible; the script must come out unchanged
    // all the same.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(m_strScript), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    CBuildScript script = ReadScript();
    EXPECT_FALSE(script.WriteSelections({{"Item1", "no"}}));
    EXPECT_EQ(ReadTextFile(m_strScript), "[Common]\nItems=1\n[Item1]\nSelect=yes\n");
}

TEST_F(BuildScriptTest, DamagedScriptsAreReadAsFarAsTheyParse)
{
    struct Case
    {
        const char* pszFixture;
        const char* pszProject;
        std::vector<std::string> components;
        std::vector<int> states;
        const char* pszFirstItemBefore;  // the first item's lines before and after
        const char* pszFirstItemAfter;   // its tick is written back as "no"
    };
    // Texts are compared byte by byte, so the Latin-1 letters appear as single bytes with no
    // conversion to UTF-8. When adding such a text, mind that a hex escape also swallows any hex
    // digit that follows it. In the last two cases the first item has no Select line, so its state
    // is -1 and the write adds a line after Component.
    const Case cases[] = {
        {"windows_editor.ini", "Windows Project", {"Core", "Tools"}, {1, 0},
         "Component=Core\r\nSelect=Yes\r\n", "Component=Core\r\nSelect=no\r\n"},
        {"latin1.ini", "Caf\xe9 Cr\xe8me", {"\xc4rger"}, {1}, "Select=yes\n", "Select=no\n"},
        {"nul_bytes.ini", "Nul", {"One", "T"}, {-1, 0}, "Component=One\n", "Component=One\nSelect=no\n"},
        {"binary_junk.ini", "Junk", {"Survivor"}, {-1}, "Component=Survivor\n", "Component=Survivor\nSelect=no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFixture);
        const std::string strFixture = ReadTextFile(FixturePath(c.pszFixture));
        ASSERT_FALSE(strFixture.empty());
        WriteScript(strFixture);
        CBuildScript script = ReadScript();
        EXPECT_EQ(script.m_szProject, c.pszProject);
        // Fatal because the loop below indexes the records by the expected count.
        ASSERT_EQ(script.m_Items.size(), c.components.size());
        for (size_t i = 0; i < c.components.size(); ++i) {
            EXPECT_EQ(script.m_Items[i].szComponent, c.components[i]);
            EXPECT_EQ(CheckStateFromSelect(script.m_Items[i].szSelect.c_str()), c.states[i]);
        }
        // Writing a tick back keeps every other byte of even a damaged file.
        EXPECT_TRUE(script.WriteSelections({{script.ItemSection(0), "no"}}));
        std::string strExpected = strFixture;
        // Finds the first match, so the text in the table must not occur earlier in the fixture
        // than in its first item.
        const size_t nAt = strExpected.find(c.pszFirstItemBefore);
        ASSERT_NE(nAt, std::string::npos);
        strExpected.replace(nAt, std::strlen(c.pszFirstItemBefore), c.pszFirstItemAfter);
        EXPECT_EQ(ReadTextFile(m_strScript), strExpected);
    }
}

TEST_F(BuildScriptTest, LinesOfMegabytesAndAHugeItemCountAreHandled)
{
    // 8 MiB, used once as a value and once as a line with no equals sign, which must not disturb
    // the section after it.
    const std::string strHuge(8 << 20, 'z');
    WriteScript("[Common]\nProject=Big\nItems=2147483647\nComments=" + strHuge + "\n" + strHuge +
                "\n[Item1]\nComponent=one\n[Item2000000000]\nComponent=far\n");
    // The count allows 2147483647 sections and the second one has the number 2000000000. Looking
    // up every number in turn would take billions of steps.
    CBuildScript script = ReadScript();
    EXPECT_EQ(script.m_szProject, "Big");
    EXPECT_EQ(script.m_szComments.size(), strHuge.size());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts of 8 MiB on failure.
    EXPECT_TRUE(script.m_szComments == strHuge);
    ASSERT_EQ(script.m_Items.size(), 2u);
    EXPECT_EQ(script.m_Items[1].szComponent, "far");
    EXPECT_EQ(script.ItemSection(1), "Item2000000000");
}

TEST_F(BuildScriptTest, IniFileAnswersFromOneScanAndWritesOnTheCurrentFile)
{
    WriteScript("[Common]\nProject=First\n[Item1]\nSelect=yes\n");
    CIniFile ini;
    ini.SetPath(m_strScript);
    // The first lookup scans the file; the lookups after the next WriteScript are still answered
    // from that scan.
    EXPECT_EQ(ini.ReadString("Common", "Project"), "First");
    EXPECT_TRUE(ini.HasSection("item1"));
    EXPECT_FALSE(ini.HasSection("Item2"));
    EXPECT_EQ(ini.ReadString("Common", nullptr), "");

    // Someone else changes the file: lookups still answer from the first scan ...
    WriteScript("[Common]\nProject=Second\n[Item1]\nSelect=yes\n[Item2]\nA=1\n");
    EXPECT_EQ(ini.ReadString("Common", "Project"), "First");
    EXPECT_FALSE(ini.HasSection("Item2"));
    // ... but a write builds on the file as it is now, and later lookups see both.
    EXPECT_TRUE(ini.WriteString("Item1", "Select", "no"));
    EXPECT_EQ(ReadTextFile(m_strScript), "[Common]\nProject=Second\n[Item1]\nSelect=no\n[Item2]\nA=1\n");
    EXPECT_EQ(ini.ReadString("Common", "Project"), "Second");
    EXPECT_EQ(ini.ReadString("Item1", "Select"), "no");
    EXPECT_TRUE(ini.HasSection("Item2"));

    // Written out, this key would be read back as "Se" with a value that starts with "lect", so it
    // is refused.
    EXPECT_FALSE(ini.WriteString("Item1", "Se=lect", "no"));
}

} // namespace
