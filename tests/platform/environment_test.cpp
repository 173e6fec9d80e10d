/*
 * Exercises the environment and current-directory functions on the real state of the test process.
 * One test takes a single variable through unset, long, empty and null values and leaves it unset;
 * the other moves into a deep temporary directory and returns to where it began.
 */
#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char kName[] = "FORGEKIT_ENVIRONMENT_TEST";

TEST(Environment, VariablesOfAnyLengthAndUnsetAsEmpty)
{
    UnsetEnvironmentText(kName);
    EXPECT_EQ(GetEnvironmentText(kName), "");
    EXPECT_FALSE(IsEnvironmentSet(kName));

    const std::string strLong(100000, 'v');
    EXPECT_TRUE(SetEnvironmentText(kName, strLong.c_str()));
    EXPECT_EQ(GetEnvironmentText(kName), strLong);

    // Empty and unset both read as "", so only IsEnvironmentSet tells them apart. A null value is
    // stored as an empty one and does not unset the variable.
    EXPECT_TRUE(SetEnvironmentText(kName, ""));
    EXPECT_TRUE(IsEnvironmentSet(kName));
    EXPECT_EQ(GetEnvironmentText(kName), "");
    EXPECT_TRUE(SetEnvironmentText(kName, nullptr));
    EXPECT_TRUE(IsEnvironmentSet(kName));

    for (const char* pszBad : {"", "A=B", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(SetEnvironmentText(pszBad, "x"));
        EXPECT_FALSE(UnsetEnvironmentText(pszBad));
        EXPECT_EQ(GetEnvironmentText(pszBad), "");
    }
    EXPECT_TRUE(UnsetEnvironmentText(kName));
    EXPECT_FALSE(IsEnvironmentSet(kName));
}

TEST(Environment, CurrentDirectoryIsReadAndChanged)
{
    const std::string strOld = GetCurrentDirectoryPath();
    ASSERT_FALSE(strOld.empty());
    QTemporaryDir dir;
    // Deeper than any fixed 260-byte buffer could hold.
    QString path = dir.path();
    // Twelve levels of 41 bytes, slash included, add 492 bytes to the path.
    for (int i = 0; i < 12; ++i)
        path += "/" + QString(40, QChar('d' + i % 3));
    ASSERT_TRUE(QDir().mkpath(path));
    // The temporary path may run through a symbolic link, while the system reports the current
    // directory with links resolved.
    const std::string strDeep = QFileInfo(path).canonicalFilePath().toStdString();

    EXPECT_TRUE(SetCurrentDirectoryPath(strDeep.c_str()));
    EXPECT_EQ(GetCurrentDirectoryPath(), strDeep);
    EXPECT_FALSE(SetCurrentDirectoryPath((strDeep + "/missing").c_str()));
    EXPECT_FALSE(SetCurrentDirectoryPath(""));
    EXPECT_FALSE(SetCurrentDirectoryPath(nullptr));
    EXPECT_EQ(GetCurrentDirectoryPath(), strDeep);
    // Leaves the tree before dir goes out of scope and removes it.
    EXPECT_TRUE(SetCurrentDirectoryPath(strOld.c_str()));
    EXPECT_EQ(GetCurrentDirectoryPath(), strOld);
}

} // namespace
