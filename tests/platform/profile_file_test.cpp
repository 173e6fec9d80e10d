/*
 * Exercises reading, changing and saving of INI-style scripts against a real file system. Most
 * tests put exact bytes into a temporary directory, change them through WriteProfileString or
 * through a CProfileFile, then compare the bytes, and where it matters the mode, inode and
 * directory listing. A CProfileFile is filled by Load or Parse and changed in memory by SetString;
 * the disk sees nothing until Save or SaveExisting. Writers that must hit a file-size limit or be
 * killed run in forked children, so the limit and the signal stay out of the test process. Some
 * checks need the superuser, extended attributes or ACL tools and are skipped without them.
 */
#include "platform/profile_file.h"
#include "test_support.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Text with NUL bytes in it, taken whole.
template <size_t N>
std::string Bytes(const char (&szText)[N])
{
    // N counts the literal's closing NUL, so N - 1 drops just that one. Building the string from
    // the bare pointer would stop at the first embedded NUL instead.
    return std::string(szText, N - 1);
}

// Looks a key up with an empty default, so a missing key and an empty value both come back as "".
// nSize is the size told to the call, and the result is cut to it.
std::string ReadValue(const std::string& strPath, const char* pszSection, const char* pszKey, DWORD nSize = 255)
{
    // The 'X' filler means the terminating NUL has to come from the call itself; a zero-filled
    // buffer would hide its absence.
    std::vector<char> buffer(nSize + 1, 'X');
    GetProfileString(pszSection, pszKey, "", buffer.data(), nSize, strPath.c_str());
    return std::string(buffer.data());
}

// Every name in the directory, hidden ones included: a temporary file left behind
// by a write shows up here.
QStringList Entries(const QTemporaryDir& dir)
{
    // QDir::System also lists FIFOs and dangling links. Sorting by name gives a fixed order, so
    // results can be compared with a literal list.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// Uses lstat, so a symbolic link reports its own mode and S_ISLNK can tell that it is still a
// link. The result holds the file type bits too, hence the 07777 mask where only permissions
// count. A path that cannot be examined gives 0.
mode_t ModeOf(const std::string& strPath)
{
    struct stat st;
    if (::lstat(strPath.c_str(), &st) != 0)
        return 0;
    return st.st_mode;
}

// googletest builds a new fixture object for each test, so every test starts with an empty
// directory of its own, which is removed when the fixture is destroyed.
class ProfileFileTest : public ::testing::Test
{
protected:
    std::string PathOf(const char* pszName) const { return (m_dir.path() + "/" + pszName).toStdString(); }
    QTemporaryDir m_dir;
};

// One lookup in a script made of strContent. An empty strExpected covers a missing section, a
// missing key and an empty value alike, because the lookup's default is empty as well.
struct ReadCase
{
    const char* pszName;
    std::string strContent;
    const char* pszSection;
    const char* pszKey;
    std::string strExpected;
};

TEST_F(ProfileFileTest, LookupsFollowTheProfileRules)
{
    // The rules that are easy to break: a section given twice is searched only at its first
    // header, so K under the later [c] is not found; one matching pair of quotes is removed, so
    // ""x"" reads as "x" with its inner pair; and a header without its closing bracket ends up
    // providing no section, so the key below it is not found under C.
    const ReadCase cases[] = {
        {"case of names", "[Common]\nProject=Alpha\n", "COMMON", "pRoJeCt", "Alpha"},
        {"blanks around names and value", "[ Common ]\n \t Project  =  Alpha Beta \t \n", "Common", "Project", "Alpha Beta"},
        {"double quotes dropped, inner blanks kept", "[C]\nK = \"  a b  \"\n", "C", "K", "  a b  "},
        {"single quotes dropped", "[C]\nK='x'\n", "C", "K", "x"},
        {"only one pair of quotes dropped", "[C]\nK=\"\"x\"\"\n", "C", "K", "\"x\""},
        {"unmatched quotes stay", "[C]\nK=\"x'\n", "C", "K", "\"x'"},
        {"a lone quote stays", "[C]\nK=\"\n", "C", "K", "\""},
        {"comment line is no key", "[C]\n;K=hidden\nK=shown\n", "C", "K", "shown"},
        {"indented comment line", "[C]\n   ; K=hidden\n", "C", "K", ""},
        {"first of two keys wins", "[C]\nK=first\nk=second\n", "C", "K", "first"},
        {"first of two sections wins", "[C]\nA=1\n[c]\nK=later\n", "C", "K", ""},
        {"key above every section means nothing", "K=top\n[C]\nA=1\n", "C", "K", ""},
        {"CRLF line endings", "[C]\r\nK=v\r\nA=1\r\n", "C", "K", "v"},
        {"last line without line ending", "[C]\nK=v", "C", "K", "v"},
        {"byte-order mark before the first header", "\xEF\xBB\xBF[C]\nK=v\n", "C", "K", "v"},
        {"equals sign inside the value", "[C]\nK=a=b\n", "C", "K", "a=b"},
        {"line without equals sign is skipped", "[C]\njunk line\nK=v\n", "C", "K", "v"},
        {"text after the closing bracket", "[C] trailing\nK=v\n", "C", "K", "v"},
        {"header without closing bracket opens nothing", "[A]\nX=1\n[C\nK=v\n", "C", "K", ""},
        {"empty value", "[C]\nK=\n", "C", "K", ""},
        {"missing key", "[C]\nA=1\n", "C", "K", ""},
        {"missing section", "[A]\nK=1\n", "C", "K", ""},
        {"bytes that are not UTF-8 are data", "[C]\nK=\xff\xfe\x80\n", "C", "K", "\xff\xfe\x80"},
        {"key holding a space", "[C]\nMy Key = v\n", "C", "my key", "v"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = PathOf("case.ini");
        ASSERT_TRUE(WriteTextFile(strPath, c.strContent));
        EXPECT_EQ(ReadValue(strPath, c.pszSection, c.pszKey), c.strExpected);
        // The one-lookup read of a section follows the same rules.
        CProfileFile file;
        ASSERT_TRUE(file.Load(strPath));
        std::vector<std::string> values;
        // No case has a key called "absent", so its slot must hold an empty string. That shows one
        // value per requested key, in the order asked, with gaps kept.
        const BOOL bHasKeys = file.FindValues(c.pszSection, {"absent", c.pszKey}, values);
        // The return value speaks of the section, not of the requested keys: it must agree with
        // HasKeys even when neither key was found.
        EXPECT_EQ(bHasKeys, file.HasKeys(c.pszSection));
        EXPECT_EQ(values, (std::vector<std::string>{"", c.strExpected}));
    }
}

TEST_F(ProfileFileTest, ValuesAndKeyListsAreCutToTheBuffer)
{
    const std::string strPath = PathOf("buffer.ini");
    const std::string strLong(300, 'v');
    const std::string strName(50, 'k');
    // Four sections for four situations: V has a value longer than the buffer, L a list that fits,
    // E no keys at all, and N two names of 51 bytes each that overflow the list buffer.
    ASSERT_TRUE(WriteTextFile(strPath, "[V]\nK=" + strLong + "\n[L]\nA=1\nB=2\n[E]\n; only a comment\n[N]\n" + strName +
                                           "1=1\n" + strName + "2=2\n"));
    char buffer[255];
    // The count leaves out the terminating NUL: a 255-byte buffer holds 254 of the 300 characters
    // plus that NUL.
    EXPECT_EQ(GetProfileString("V", "K", "", buffer, sizeof(buffer), strPath.c_str()), 254u);
    EXPECT_EQ(std::string(buffer), strLong.substr(0, 254));

    char list[90];
    // With the filler in place, each NUL checked below must have been written by the call.
    std::memset(list, 'X', sizeof(list));
    // A null key asks for the section's key names, each ended by a NUL, with one more NUL after
    // the last. "A", NUL, "B", NUL makes 4; the extra NUL is stored but not counted.
    EXPECT_EQ(GetProfileString("L", nullptr, "", list, sizeof(list), strPath.c_str()), 4u);
    EXPECT_EQ(std::string(list, 5), std::string("A\0B\0\0", 5));
    EXPECT_EQ(GetProfileString("E", nullptr, "", list, sizeof(list), strPath.c_str()), 0u);
    EXPECT_EQ(GetProfileString("missing", nullptr, "", list, sizeof(list), strPath.c_str()), 0u);

    // Two 51-byte names do not fit 90 bytes: the list is cut and ends in two NULs.
    std::memset(list, 'X', sizeof(list));
    // Each name takes 52 bytes with its NUL, 104 in total. A cut list reports the size less 2,
    // here 88: the first name in bytes 0 to 51, then 36 bytes of the second, then the two closing
    // NULs at 88 and 89.
    EXPECT_EQ(GetProfileString("N", nullptr, "", list, sizeof(list), strPath.c_str()), 88u);
    EXPECT_EQ(list[88], '\0');
    EXPECT_EQ(list[89], '\0');
    EXPECT_EQ(std::string(list), strName + "1");

    // The default is copied only when the key is missing, and its length is returned: "fallback"
    // has 8 characters.
    EXPECT_EQ(GetProfileString("V", "missing", "fallback", buffer, sizeof(buffer), strPath.c_str()), 8u);
    EXPECT_STREQ(buffer, "fallback");
    // With size 0 there is no room even for a NUL, so the answer must be 0 although the key
    // exists.
    EXPECT_EQ(GetProfileString("V", "K", "", buffer, 0, strPath.c_str()), 0u);
}

// One write and the complete file expected after it. bFileExists separates a missing file from an
// empty one, since strBefore is empty in both.
struct WriteCase
{
    const char* pszName;
    bool bFileExists;
    std::string strBefore;
    const char* pszSection;
    const char* pszKey;
    const char* pszValue;
    std::string strAfter;
};

TEST_F(ProfileFileTest, WritesChangeOnlyTheOneKeyAndKeepLineEndings)
{
    // Expected texts are complete files, so any stray change shows. Replacing "  key = old  "
    // keeps everything up to the value but drops the blanks after it. A new key goes right behind
    // the section's last key, before the blank line that sets off the next section, and new lines
    // take the ending the file already uses, CRLF included.
    const WriteCase cases[] = {
        {"replace a value", true, "[A]\nK=old\nX=1\n", "A", "K", "new", "[A]\nK=new\nX=1\n"},
        {"replace keeps name and spacing as written", true, "[a]\n  key = old  \n", "A", "Key", "new", "[a]\n  key = new\n"},
        {"replace in a CRLF file", true, "[A]\r\nK=old\r\nX=1\r\n", "A", "K", "new", "[A]\r\nK=new\r\nX=1\r\n"},
        {"replace a quoted value", true, "[A]\nK=\"old\"\n", "A", "K", "yes", "[A]\nK=yes\n"},
        {"replace with empty text", true, "[A]\nK=old\n", "A", "K", "", "[A]\nK=\n"},
        {"only the first of two keys", true, "[A]\nK=1\nK=2\n", "A", "K", "v", "[A]\nK=v\nK=2\n"},
        {"names in another case", true, "[ITEM1]\nSELECT=no\n", "Item1", "Select", "yes", "[ITEM1]\nSELECT=yes\n"},
        {"add a key after the section's last key", true, "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n", "A", "K", "v",
         "[A]\r\nX=1\r\nK=v\r\n\r\n[B]\r\nY=2\r\n"},
        {"add a key to a section without keys", true, "[A]\n[B]\nY=2\n", "A", "K", "v", "[A]\nK=v\n[B]\nY=2\n"},
        {"add a key after a last line without line ending", true, "[A]\nX=1", "A", "K", "v", "[A]\nX=1\nK=v\n"},
        {"add a key to the first of two sections", true, "[A]\nX=1\n[A]\nK=2\n", "A", "K", "v",
         "[A]\nX=1\nK=v\n[A]\nK=2\n"},
        {"add a section at the end", true, "[A]\nX=1\n", "B", "K", "v", "[A]\nX=1\n[B]\nK=v\n"},
        {"add a section in a CRLF file", true, "[A]\r\nX=1\r\n", "B", "K", "v", "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
        {"add a section after a last line without line ending", true, "[A]\nX=1", "B", "K", "v",
         "[A]\nX=1\n[B]\nK=v\n"},
        {"comments and odd lines are kept", true, "; head\n[A]\n; note\njunk line\nK=old\n\n", "A", "K", "new",
         "; head\n[A]\n; note\njunk line\nK=new\n\n"},
        {"byte-order mark is kept", true, "\xEF\xBB\xBF[A]\nK=1\n", "A", "K", "2", "\xEF\xBB\xBF[A]\nK=2\n"},
        {"binary bytes elsewhere are kept", true, Bytes("[A]\nK=1\n\0\xff junk\r\n"), "A", "K", "2",
         Bytes("[A]\nK=2\n\0\xff junk\r\n")},
        {"a value that reading would change goes in quotes", true, "[A]\n", "A", "K", " padded ", "[A]\nK=\" padded \"\n"},
        {"an empty file", true, "", "A", "K", "v", "[A]\nK=v\n"},
        {"a missing file is created", false, "", "A", "K", "v", "[A]\nK=v\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A fresh directory for each case keeps the missing-file case truly without a file and
        // lets the listing below expect exactly one name.
        QTemporaryDir dir;
        const std::string strPath = (dir.path() + "/Forgekit.ini").toStdString();
        if (c.bFileExists) {
            ASSERT_TRUE(WriteTextFile(strPath, c.strBefore));
        }
        EXPECT_TRUE(WriteProfileString(c.pszSection, c.pszKey, c.pszValue, strPath.c_str()));
        EXPECT_EQ(ReadTextFile(strPath), c.strAfter);
        // Reading back must give the value as passed in. For " padded " this holds only because
        // the write added quotes, which the read takes off again.
        EXPECT_EQ(ReadValue(strPath, c.pszSection, c.pszKey), c.pszValue);
        EXPECT_EQ(Entries(dir), QStringList{"Forgekit.ini"});
    }
}

TEST_F(ProfileFileTest, NamesAndValuesThatWouldNotReadBackAreRefused)
{
    struct Refused
    {
        const char* pszSection;
        const char* pszKey;
        const char* pszValue;
    };
    // Each entry would be read back as something else: "A]" would end the header early, "K=1"
    // would be split at its first equals sign, ";K" would become a comment, "[K]" a header, and a
    // line break would start a new line. Names with blanks at either end are refused too, because
    // reading trims them; a value with such blanks can be quoted instead.
    const Refused cases[] = {
        {"", "K", "v"},     {"A]", "K", "v"},   {"A\nB", "K", "v"}, {" A", "K", "v"},
        {"A", "", "v"},     {"A", "K=1", "v"},  {"A", ";K", "v"},   {"A", "[K]", "v"},
        {"A", "K ", "v"},   {"A", "K", "a\nb"}, {"A", "K", "a\rb"}, {"A", "K\n", "v"},
    };
    const std::string strPath = PathOf("Forgekit.ini");
    const std::string strBefore = "[A]\nK=old\n";
    ASSERT_TRUE(WriteTextFile(strPath, strBefore));
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.pszSection) + "|" + c.pszKey + "|" + c.pszValue);
        EXPECT_FALSE(WriteProfileString(c.pszSection, c.pszKey, c.pszValue, strPath.c_str()));
        // Compared after every case, so a refused write that still touched the file is pinned on
        // the case that did it.
        EXPECT_EQ(ReadTextFile(strPath), strBefore);
    }
}

TEST_F(ProfileFileTest, ReplacementKeepsPermissionsAndNewFilesFollowTheUmask)
{
    const std::string strPath = PathOf("kept.ini");
    ASSERT_TRUE(WriteTextFile(strPath, "[A]\nK=1\n"));
    // 0664 matters most here: under a common umask of 022 a file merely created with that mode
    // would end up as 0644, so the mode has to be set on the replacement explicitly.
    for (mode_t nMode : {0640, 0604, 0600, 0664}) {
        SCOPED_TRACE(nMode);
        ASSERT_EQ(::chmod(strPath.c_str(), nMode), 0);
        EXPECT_TRUE(WriteProfileString("A", "K", "2", strPath.c_str()));
        EXPECT_EQ(ModeOf(strPath) & 07777, nMode);
    }
    // The umask belongs to the whole process, so the old one is put back right after the write. A
    // new file asked for with 0666 under mask 027 becomes 0640, the mode expected below.
    const mode_t nOldMask = ::umask(027);
    const std::string strNew = PathOf("new.ini");
    EXPECT_TRUE(WriteProfileString("A", "K", "v", strNew.c_str()));
    ::umask(nOldMask);
    EXPECT_EQ(ModeOf(strNew) & 07777, 0640u);
}

TEST_F(ProfileFileTest, WritesGoThroughSymbolicLinksToTheirTarget)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("real"));
    const std::string strTarget = PathOf("real/Forgekit.ini");
    ASSERT_TRUE(WriteTextFile(strTarget, "[A]\nK=1\n"));
    const std::string strAbsolute = PathOf("absolute.ini");
    const std::string strRelative = PathOf("relative.ini");
    // chain.ini points to relative.ini, which points to real/Forgekit.ini, so two links must be
    // followed. Relative targets count from the directory holding the link, not from the working
    // directory.
    const std::string strChain = PathOf("chain.ini");
    ASSERT_EQ(::symlink(strTarget.c_str(), strAbsolute.c_str()), 0);
    ASSERT_EQ(::symlink("real/Forgekit.ini", strRelative.c_str()), 0);
    ASSERT_EQ(::symlink("relative.ini", strChain.c_str()), 0);

    // Each link writes a different value, 2, 3 and 4, so a write that missed the target cannot
    // pass on the result of the one before.
    int nValue = 2;
    for (const std::string& strLink : {strAbsolute, strRelative, strChain}) {
        SCOPED_TRACE(strLink);
        const std::string strValue = std::to_string(nValue++);
        EXPECT_TRUE(WriteProfileString("A", "K", strValue.c_str(), strLink.c_str()));
        // Renaming a new file onto the link's own name would turn the link into a regular file and
        // leave the target with its old text.
        EXPECT_TRUE(S_ISLNK(ModeOf(strLink)));
        EXPECT_EQ(ReadTextFile(strTarget), "[A]\nK=" + strValue + "\n");
    }
    // Looks in the target's directory, because a replacement has to be made on the same file
    // system as the file it is renamed over, and a leftover could lie there.
    EXPECT_EQ(QDir(m_dir.path() + "/real").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Forgekit.ini"});

    // A link to a file not there yet creates the file it names.
    const std::string strDangling = PathOf("dangling.ini");
    ASSERT_EQ(::symlink("real/later.ini", strDangling.c_str()), 0);
    EXPECT_TRUE(WriteProfileString("A", "K", "v", strDangling.c_str()));
    EXPECT_TRUE(S_ISLNK(ModeOf(strDangling)));
    EXPECT_EQ(ReadTextFile(PathOf("real/later.ini")), "[A]\nK=v\n");
}

TEST_F(ProfileFileTest, FailedWritesLeaveTheFileAndNoTemporaryBehind)
{
    const std::string strReadOnly = PathOf("readonly.ini");
    ASSERT_TRUE(WriteTextFile(strReadOnly, "[A]\nK=1\n"));
    ASSERT_EQ(::chmod(strReadOnly.c_str(), 0444), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("directory.ini"));

    // The directory itself is writable, so a rename over the name would be possible. The refusal
    // has to come from the file's own mode.
    EXPECT_FALSE(WriteProfileString("A", "K", "2", strReadOnly.c_str()));
    EXPECT_EQ(ReadTextFile(strReadOnly), "[A]\nK=1\n");
    EXPECT_EQ(ModeOf(strReadOnly) & 07777, 0444u);
    EXPECT_FALSE(WriteProfileString("A", "K", "2", PathOf("directory.ini").c_str()));
    EXPECT_FALSE(WriteProfileString("A", "K", "2", PathOf("no/such/dir/Forgekit.ini").c_str()));
    EXPECT_FALSE(WriteProfileString("A", "K", "2", ""));
    // The listing also shows that the failed write to no/such/dir did not create the directories
    // on its path.
    EXPECT_EQ(Entries(m_dir), (QStringList{"directory.ini", "readonly.ini"}));
}

// The write runs in a child whose file-size limit stops it half-way through the
// temporary file: the script must stay as it was and the temporary must go.
TEST_F(ProfileFileTest, WriteCutShortByTheDiskLeavesTheOldFile)
{
    const std::string strPath = PathOf("Forgekit.ini");
    const std::string strBefore = "[A]\nK=1\n";
    ASSERT_TRUE(WriteTextFile(strPath, strBefore));
    // 1 << 20 is 1048576 bytes, far beyond the 4096-byte limit set in the child.
    const std::string strHuge(1 << 20, 'x');
    // The limit is set in a child because a lowered hard limit cannot be raised again by an
    // ordinary process. The child leaves through _exit, which runs no destructors, so it does not
    // delete the temporary directory it shares with the parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process. Ignored, it makes the write fail with EFBIG, so
        // the error path and its cleanup get to run.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteProfileString("A", "K", strHuge.c_str(), strPath.c_str()) ? 0 : 7);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    // 7 is the child's code for a write that reported failure; 0 would mean that it claimed
    // success.
    EXPECT_EQ(WEXITSTATUS(nStatus), 7);
    EXPECT_EQ(ReadTextFile(strPath), strBefore);
    EXPECT_EQ(Entries(m_dir), QStringList{"Forgekit.ini"});
}

TEST_F(ProfileFileTest, AFifoNamedLikeTheScriptReadsAsUnreadableWithoutWaiting)
{
    const std::string strPath = PathOf("Forgekit.ini");
    ASSERT_EQ(::mkfifo(strPath.c_str(), 0600), 0);
    CProfileFile file;
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a Load that waited would hang the test.
    EXPECT_FALSE(file.Load(strPath));
    EXPECT_EQ(file.Text(), "");
    // After a failed Load the object holds empty text. Saving must be refused, or that emptiness
    // would be written to a path whose content was never read.
    EXPECT_FALSE(file.Save());
    EXPECT_FALSE(WriteProfileString("A", "K", "v", strPath.c_str()));
}

// Follows links, unlike ModeOf, and gives 0 on failure. An unchanged inode tells a rewrite in
// place from a replacement by rename, which brings a new one.
ino_t InodeOf(const std::string& strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Collects the command's standard output through a pipe until end of file. The exit status is
// dropped, and a pipe that cannot be opened gives an empty string.
std::string OutputOf(const std::string& strCommand)
{
    std::string strOut;
    if (FILE* pPipe = ::popen(strCommand.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0)
            strOut.append(buffer, n);
        ::pclose(pPipe);
    }
    return strOut;
}

// The replacement carries the file's owner, group, mode, POSIX ACL and extended
// attributes over to the new file.
TEST_F(ProfileFileTest, ReplacementKeepsOwnerGroupAclAndAttributes)
{
    const std::string strPath = PathOf("Forgekit.ini");
    ASSERT_TRUE(WriteTextFile(strPath, "[A]\nK=1\n"));
    ASSERT_EQ(::chmod(strPath.c_str(), 0640), 0);
    const bool bRoot = ::geteuid() == 0;
    // Giving a file to another user normally takes superuser rights. Otherwise the owner checks
    // below compare the test's own ids.
    if (bRoot) {
        ASSERT_EQ(::chown(strPath.c_str(), kOtherUser, kOtherUser), 0);
    }
    if (::setxattr(strPath.c_str(), "user.forgekit.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    // The ACL goes on before the first stat because it changes the mode: with u:12345:rw the mask
    // becomes rw, and the group bits of st_mode show the mask, so 0640 turns into 0660.
    const bool bAcl = std::system(("setfacl -m u:12345:rw,g:12346:r '" + strPath + "' 2>/dev/null").c_str()) == 0;
    const std::string strAclBefore = bAcl ? OutputOf("getfacl -cp '" + strPath + "' 2>/dev/null") : "";
    struct stat before;
    ASSERT_EQ(::stat(strPath.c_str(), &before), 0);

    EXPECT_TRUE(WriteProfileString("A", "K", "2", strPath.c_str()));
    EXPECT_EQ(ReadTextFile(strPath), "[A]\nK=2\n");
    struct stat after;
    ASSERT_EQ(::stat(strPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The attribute is stored as 4 bytes without a NUL. The zeroed array, read with one byte held
    // back, keeps the text terminated for the comparison.
    char szValue[16] = {};
    EXPECT_EQ(::getxattr(strPath.c_str(), "user.forgekit.note", szValue, sizeof szValue - 1), 4);
    EXPECT_STREQ(szValue, "kept");
    if (!bAcl)
        GTEST_SKIP() << "setfacl is missing or ACLs are off: the ACL part was not checked";
    // Makes sure the listing taken before the write really holds the entry; otherwise two empty
    // outputs would count as equal.
    EXPECT_NE(strAclBefore.find("user:12345:rw-"), std::string::npos) << strAclBefore;
    EXPECT_EQ(OutputOf("getfacl -cp '" + strPath + "' 2>/dev/null"), strAclBefore);
    EXPECT_EQ(Entries(m_dir), QStringList{"Forgekit.ini"});
}

// A writer killed half-way through its temporary file: the leftover was made
// with the script's mode, never more open, and the next write removes it. A
// temporary file of a writer that is still alive stays.
TEST_F(ProfileFileTest, LeftoversOfDeadWritersAreRemovedAndWereNeverMoreOpen)
{
    const std::string strPath = PathOf("Forgekit.ini");
    ASSERT_TRUE(WriteTextFile(strPath, "[A]\nK=1\n"));
    ASSERT_EQ(::chmod(strPath.c_str(), 0600), 0);
    const std::string strHuge(1 << 20, 'x');
    const pid_t pidWriter = ::fork();
    ASSERT_GE(pidWriter, 0);
    if (pidWriter == 0) {
        ::umask(022);
        // SIGXFSZ keeps its default action here, unlike in the test where it is ignored, so the
        // child dies without running any cleanup and its temporary file stays.
        struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ kills it in the middle of the write
        WriteProfileString("A", "K", strHuge.c_str(), strPath.c_str());
        ::_exit(0);
    }
    int nStatus = 0;
    // Collecting the child also releases its process id. Until then a dead child still exists as a
    // zombie and could pass for a live writer.
    ASSERT_EQ(::waitpid(pidWriter, &nStatus, 0), pidWriter);
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    const QStringList leftovers = Entries(m_dir).filter(".tmp");
    ASSERT_EQ(leftovers.size(), 1) << Entries(m_dir).join(" ").toStdString();
    // The script is 0600, so no group or other bits may be set. Under the child's umask of 022 a
    // file created with 0666 would be 0644 and leave 0044 here.
    EXPECT_EQ(ModeOf(PathOf(leftovers[0].toUtf8().constData())) & 0077, 0u);

    // A writer that is alive, as far as its name tells.
    const pid_t pidAlive = ::fork();
    ASSERT_GE(pidAlive, 0);
    if (pidAlive == 0) {
        ::pause();
        ::_exit(0);
    }
    // The writer's process id follows the script's name in the temporary name, and that is what
    // marks this file as belonging to a live process.
    const std::string strAlive = ".Forgekit.ini." + std::to_string(pidAlive) + "-1-0.tmp";
    ASSERT_TRUE(WriteTextFile(PathOf(strAlive.c_str()), "in progress"));

    EXPECT_TRUE(WriteProfileString("A", "K", "2", strPath.c_str()));
    EXPECT_EQ(ReadTextFile(strPath), "[A]\nK=2\n");
    // The dead writer's file is gone and the live one's remains. The name with the leading dot
    // sorts first.
    EXPECT_EQ(Entries(m_dir), (QStringList{QString::fromStdString(strAlive), "Forgekit.ini"}));
    ::kill(pidAlive, SIGKILL);
    ::waitpid(pidAlive, &nStatus, 0);
}

// Where no file can be made beside the script but the script itself may be
// written, it is rewritten in place; that also keeps another user's file theirs.
TEST_F(ProfileFileTest, ScriptIsRewrittenInPlaceWhereNoReplacementCanBeMade)
{
    // Two reasons for writing in place: "locked" is a directory where no new file can be made,
    // while "shared" allows new files but holds a script of user 0, and an ordinary user cannot
    // give a new file to that owner.
    const std::string strDir = m_dir.path().toStdString();
    const std::string strLocked = strDir + "/locked";
    ASSERT_TRUE(WriteTextFile(strLocked + "/Forgekit.ini", "[A]\nK=1\nLonger=line that goes away\n"));
    const std::string strShared = strDir + "/shared";
    ASSERT_TRUE(WriteTextFile(strShared + "/Forgekit.ini", "[A]\nK=1\n"));
    const bool bRoot = ::geteuid() == 0;
    if (bRoot) {
        for (const std::string& strSub : {strLocked, strShared}) {
            ASSERT_EQ(::chown(strSub.c_str(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::chown((strSub + "/Forgekit.ini").c_str(), kOtherUser, kOtherUser), 0);
        }
        // Another user's script that the group may write: the superuser's own.
        ASSERT_EQ(::chown((strShared + "/Forgekit.ini").c_str(), 0, kOtherUser), 0);
        ASSERT_EQ(::chmod((strShared + "/Forgekit.ini").c_str(), 0664), 0);
    }
    // 0555 forbids creating or renaming entries but not writing to a file already there. The mode
    // goes back to 0755 after the write, since an ordinary owner could not delete the directory's
    // contents otherwise.
    ASSERT_EQ(::chmod(strLocked.c_str(), 0555), 0);
    const ino_t nLocked = InodeOf(strLocked + "/Forgekit.ini");
    const ino_t nShared = InodeOf(strShared + "/Forgekit.ini");

    // Both writes run without superuser rights, since the superuser is not held back by directory
    // modes. The second is tried only if the first succeeds.
    const int nExit = RunAsOrdinaryUser(strDir, [&] {
        return WriteProfileString("A", "K", "2", (strLocked + "/Forgekit.ini").c_str())
            && WriteProfileString("A", "K", "3", (strShared + "/Forgekit.ini").c_str());
    });
    ::chmod(strLocked.c_str(), 0755);
    EXPECT_EQ(nExit, 0);
    EXPECT_EQ(ReadTextFile(strLocked + "/Forgekit.ini"), "[A]\nK=2\nLonger=line that goes away\n");
    // The same inode proves that the existing file was written rather than swapped for a new one.
    EXPECT_EQ(InodeOf(strLocked + "/Forgekit.ini"), nLocked);
    EXPECT_EQ(QDir(QString::fromStdString(strLocked)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Forgekit.ini"});
    EXPECT_EQ(ReadTextFile(strShared + "/Forgekit.ini"), "[A]\nK=3\n");
    // Without the superuser the shared script belongs to the test's own user, so there is no
    // foreign owner to preserve and the checks below would not apply.
    if (!bRoot)
        GTEST_SKIP() << "not the superuser: another user's file could not be set up";
    struct stat st;
    ASSERT_EQ(::stat((strShared + "/Forgekit.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(InodeOf(strShared + "/Forgekit.ini"), nShared);
}

// The write-back's own form: a file that is gone is not made again.
TEST_F(ProfileFileTest, SavingAnExistingFileOnlyLeavesAGoneFileGone)
{
    const std::string strPath = PathOf("Forgekit.ini");
    ASSERT_TRUE(WriteTextFile(strPath, "[A]\nK=1\n"));
    CProfileFile file;
    ASSERT_TRUE(file.Load(strPath));
    // Changes only the lines in memory; the file on disk still says K=1, as the check on moved.ini
    // confirms.
    ASSERT_TRUE(file.SetString("A", "K", "2"));
    ASSERT_EQ(::rename(strPath.c_str(), PathOf("moved.ini").c_str()), 0);
    EXPECT_FALSE(file.SaveExisting());
    // errno must survive the failed save, as it lets a caller tell a file that is gone from other
    // failures. It has to be read before any other call can change it.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Entries(m_dir), QStringList{"moved.ini"});
    EXPECT_EQ(ReadTextFile(PathOf("moved.ini")), "[A]\nK=1\n");
    ASSERT_EQ(::rename(PathOf("moved.ini").c_str(), strPath.c_str()), 0);
    // The failed save did not lose the pending change: once the file is back under its name, the
    // same object writes K=2 without a new Load.
    EXPECT_TRUE(file.SaveExisting());
    EXPECT_EQ(ReadTextFile(strPath), "[A]\nK=2\n");
}

// Parse followed by Text must give back the exact input, including what the lookups skip: NUL
// bytes, mixed line endings, text above the first header and a last line without an ending.
TEST(ProfileFileText, UnchangedTextComesBackByteForByte)
{
    const std::string texts[] = {
        "",
        "\n\n",
        "[A]\r\nK = \"v\" \r\n;c\r\n",
        "no header\nK=1\n[A]\n[A]\nK=2",
        Bytes("\xEF\xBB\xBF[A]\n\0\0=\0\r\r\n\xff"),
        "[A]\nmixed=1\r\nendings=2\n",
    };
    for (const std::string& strText : texts) {
        CProfileFile file;
        file.Parse(strText);
        EXPECT_EQ(file.Text(), strText);
    }
}

TEST(ProfileFileText, OneScanAnswersEveryLookupAndBatchesChanges)
{
    CProfileFile file;
    file.Parse("[Common]\nItems=2\n[Item1]\nSelect=no\n[Item2]\nComponent=b\n[item1]\nSelect=later\n");
    std::string strValue;
    EXPECT_TRUE(file.FindValue("item2", "component", strValue));
    EXPECT_EQ(strValue, "b");
    EXPECT_FALSE(file.FindValue("Item2", "Select", strValue));
    EXPECT_TRUE(file.HasKeys("ITEM1"));
    EXPECT_FALSE(file.HasKeys("Item3"));
    // Each section is listed once, spelled as in its first header and in file order; the later
    // [item1] counts as a repeat of Item1.
    EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"Common", "Item1", "Item2"}));
    std::vector<std::string> values;
    EXPECT_TRUE(file.FindValues("ITEM2", {"Select", "component"}, values));
    EXPECT_EQ(values, (std::vector<std::string>{"", "b"}));
    // A missing section gives FALSE, yet the output is still set: the two values of the call
    // before are replaced by one empty string for the one key asked.
    EXPECT_FALSE(file.FindValues("Item3", {"Component"}, values));
    EXPECT_EQ(values, (std::vector<std::string>{""}));

    // The changes build on each other in memory. Item1's Select goes to yes and back to no, Item2
    // gains a Select that the next change to it overwrites, and Item3 does not exist until its
    // first key is set.
    EXPECT_TRUE(file.SetString("Item1", "Select", "yes"));
    EXPECT_TRUE(file.SetString("Item2", "Select", "no"));
    EXPECT_TRUE(file.SetString("Item3", "Select", ""));
    EXPECT_TRUE(file.SetString("Item1", "Select", "no"));
    EXPECT_TRUE(file.SetString("item2", "select", " maybe "));
    EXPECT_TRUE(file.SetString("Item3", "Other", "x"));
    // Select keeps the spelling it was added with although the later change said "select", the new
    // [Item3] lands at the end, and the second [item1] stays untouched.
    EXPECT_EQ(file.Text(), "[Common]\nItems=2\n[Item1]\nSelect=no\n[Item2]\nComponent=b\nSelect=\" maybe \"\n"
                           "[item1]\nSelect=later\n[Item3]\nSelect=\nOther=x\n");
    // A copy holds its own lines: changing it leaves the first as it was.
    CProfileFile copy = file;
    EXPECT_TRUE(copy.SetString("Item2", "Select", "yes"));
    EXPECT_TRUE(copy.FindValue("Item2", "Select", strValue));
    EXPECT_EQ(strValue, "yes");
    EXPECT_TRUE(file.FindValue("Item2", "Select", strValue));
    EXPECT_EQ(strValue, " maybe ");
    EXPECT_TRUE(file.HasKeys("Item3"));
    EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"Common", "Item1", "Item2", "Item3"}));
}

} // namespace

namespace {

// A script of nItems items whose "Select" values all change on a write.
std::string ScriptWithSelects(int nItems, const char* pszSelect, size_t nPadding)
{
    std::string strText = "[Common]\nItems=" + std::to_string(nItems) + "\n";
    for (int i = 1; i <= nItems; ++i)
        strText += "[Item" + std::to_string(i) + "]\nComponent=c" + std::to_string(i) + "\nComments=" + std::string(nPadding, 'p')
            + "\nSelect=" + pszSelect + "\n";
    return strText;
}

// Loads once, changes every item in memory and saves once, so the whole change is a single write
// that can be cut short at one point. Gives FALSE when the script cannot be loaded or saved.
BOOL SetEverySelect(const std::string& strPath, int nItems, const char* pszSelect)
{
    CProfileFile file;
    if (!file.Load(strPath))
        return FALSE;
    for (int i = 1; i <= nItems; ++i)
        file.SetString("Item" + std::to_string(i), "Select", pszSelect);
    return file.SaveExisting();
}

} // namespace

// A script of several names is written over in place, so every name shows
// the new text and the links stay; a write over the file cut short leaves a
// copy from which the next start puts the old script back, and says so.
TEST_F(ProfileFileTest, AScriptOfSeveralNamesKeepsThemAndACutShortRewriteIsPutBack)
{
    const std::string strPath = PathOf("Forgekit.ini");
    const std::string strOther = PathOf("other-name.ini");
    const std::string strOld = ScriptWithSelects(300, "no", 200);
    const std::string strNew = ScriptWithSelects(300, "YES", 200);
    ASSERT_TRUE(WriteTextFile(strPath, strOld));
    // A hard link is a second name for the same inode. Replacing the script by rename would leave
    // this other name with the old text.
    ASSERT_EQ(::link(strPath.c_str(), strOther.c_str()), 0);
    const ino_t nInode = InodeOf(strPath);

    ASSERT_TRUE(SetEverySelect(strPath, 300, "YES"));
    struct stat st;
    ASSERT_EQ(::stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(st.st_ino, nInode);
    // Compares inside EXPECT_TRUE so that a mismatch does not print two scripts of many thousand
    // bytes.
    EXPECT_TRUE(ReadTextFile(strPath) == strNew);
    EXPECT_TRUE(ReadTextFile(strOther) == strNew);
    // The copy is gone once the new text is on disk.
    const std::string strCopies = std::string(std::getenv("XDG_STATE_HOME")) + "/forgekit";
    // Counts the files in the state directory, where the copy made before an in-place rewrite is
    // kept. A directory that does not exist yet lists nothing and counts as 0. XDG_STATE_HOME must
    // be set before this test runs.
    auto copies = [&] {
        return QDir(QString::fromStdString(strCopies)).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    };
    EXPECT_EQ(copies(), 0);
    std::string strNotice;
    EXPECT_FALSE(RestoreInterruptedRewrite(strPath, &strNotice));
    EXPECT_EQ(strNotice, "");

    // Cut short by the disk half-way: the file is torn, the copy stays, and
    // the next start puts the old text back through the same names.
    ASSERT_TRUE(WriteTextFile(strPath, strOld));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The new text is 300 bytes longer than the old, one for each item. A limit 200 bytes
        // above the old size leaves room for the copy, but stops the rewrite at least 100 bytes
        // before its end.
        struct rlimit limit = {strOld.size() + 200, strOld.size() + 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SetEverySelect(strPath, 300, "YES") ? 0 : 7);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 7);
    const std::string strTorn = ReadTextFile(strPath);
    ASSERT_TRUE(strTorn != strOld && strTorn != strNew) << "not torn: " << strTorn.size() << " bytes";
    EXPECT_EQ(copies(), 1);
    // Restoring is asked for under the other name although the write went through the first one:
    // the copy must be found for the file itself, whichever name is used. The notice then quotes
    // the name given here.
    EXPECT_TRUE(RestoreInterruptedRewrite(strOther, &strNotice));
    EXPECT_EQ(strNotice, "The last write of " + strOther + " was cut short; the script as it was before it has been put back.");
    EXPECT_TRUE(ReadTextFile(strPath) == strOld);
    EXPECT_EQ(InodeOf(strPath), nInode);
    EXPECT_EQ(copies(), 0);
    // The copy was used up by the restore, so asking a second time finds nothing to put back.
    EXPECT_FALSE(RestoreInterruptedRewrite(strPath, &strNotice));

    // A copy whose file holds the whole new text, or still the old one, only
    // goes: nothing is put back.
    for (const std::string& strLeft : {strNew, strOld}) {
        ASSERT_TRUE(WriteTextFile(strPath, strOld));
        const pid_t pidCut = ::fork();
        ASSERT_GE(pidCut, 0);
        if (pidCut == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {strOld.size() + 200, strOld.size() + 200};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(SetEverySelect(strPath, 300, "YES") ? 0 : 7);
        }
        ASSERT_EQ(::waitpid(pidCut, &nStatus, 0), pidCut);
        ASSERT_EQ(copies(), 1);
        {
            // What the file holds when the writer was killed just before or
            // just after its text was whole.
            const int fd = ::open(strPath.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, strLeft.data(), strLeft.size()), static_cast<ssize_t>(strLeft.size()));
            ::close(fd);
        }
        EXPECT_FALSE(RestoreInterruptedRewrite(strPath, &strNotice));
        // The string last held the put-back notice from above, so it is empty only if a call that
        // restores nothing also clears it.
        EXPECT_EQ(strNotice, "");
        EXPECT_TRUE(ReadTextFile(strPath) == strLeft);
        EXPECT_EQ(copies(), 0);
    }
}

// Without a place for the copy the script is not written over at all.
TEST_F(ProfileFileTest, WithoutAPlaceForTheCopyNothingIsWrittenOver)
{
    const std::string strPath = PathOf("Forgekit.ini");
    const std::string strOld = ScriptWithSelects(3, "no", 10);
    ASSERT_TRUE(WriteTextFile(strPath, strOld));
    // The second name rules out replacement by rename, so the save has to write in place and
    // therefore needs a copy first.
    ASSERT_EQ(::link(strPath.c_str(), PathOf("second").c_str()), 0);
    // The state directory's path is a regular file, so no directory for the copy can be made below
    // it, whatever rights the test runs with.
    ASSERT_TRUE(WriteTextFile(PathOf("state-file"), "x"));
    CScopedEnv state("XDG_STATE_HOME", PathOf("state-file").c_str());
    // The save must fail before the first byte of the script is overwritten, since no copy exists
    // from which the old text could be put back.
    EXPECT_FALSE(SetEverySelect(strPath, 3, "YES"));
    EXPECT_TRUE(ReadTextFile(strPath) == strOld);
}
