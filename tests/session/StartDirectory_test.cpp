// Entering the start directory: one message for each way it can fail.
#include "session/StartDirectory.h"

#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs EnterStartDirectory over an empty path, an existing directory, a file and a missing name,
// checking the result, the message and the current directory together. A failed entry must leave
// the process where it was.
TEST(StartDirectory, EntersTheDirectoryOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strOld = QDir::currentPath();
    const std::string strDir = dir.path().toStdString();
    ASSERT_TRUE(WriteTextFile(strDir + "/file", "x"));
    struct CASE
    {
        std::string strDirectory;
        bool bEntered;
        std::string strError;
    } cases[] = {
        {"", true, ""},
        {strDir, true, ""},
        {strDir + "/file", false, strDir + "/file: cannot enter the directory: Not a directory"},
        {strDir + "/none", false, strDir + "/none: cannot enter the directory: No such file or directory"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.strDirectory);
        // Starts each case from the old directory, so a move made by an earlier case cannot pass
        // for this one's.
        ASSERT_TRUE(QDir::setCurrent(strOld));
        // Success must not touch the caller's string.
        std::string strError = "untouched";
        EXPECT_EQ(EnterStartDirectory(c.strDirectory, &strError), c.bEntered);
        EXPECT_EQ(strError, c.bEntered ? "untouched" : c.strError);
        EXPECT_EQ(QDir::currentPath(), c.strDirectory.empty() || !c.bEntered ? strOld : dir.path());
    }
    QDir::setCurrent(strOld);
}
