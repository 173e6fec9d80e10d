// Where the window's size is kept: the state directory of the base directory
// rules, with a size from the old settings file moved there once, and
// relative base directories ignored. Real files in directories of the test's
// own; each case sets the variables and HOME itself.
#include "platform/user_dirs.h"
#include "ui/WindowSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets the variables for one case and puts the old values back after it.
class CEnvironment
{
public:
    CEnvironment()
    {
        for (const char* pszName : kNames) {
            const char* pszOld = std::getenv(pszName);
            m_old.emplace_back(pszName, pszOld ? std::optional<std::string>(pszOld) : std::nullopt);
        }
    }
    ~CEnvironment()
    {
        for (const auto& [strName, value] : m_old) {
            if (value)
                ::setenv(strName.c_str(), value->c_str(), 1);
            else
                ::unsetenv(strName.c_str());
        }
    }
    static void Set(const char* pszName, const QString& strValue)
    {
        ::setenv(pszName, QFile::encodeName(strValue).constData(), 1);
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

} // namespace

TEST(WindowSettings, BaseDirectoriesTakeAbsoluteValuesAndIgnoreRelativeOrEmptyOnes)
{
    CEnvironment env;
    CEnvironment::Set("HOME", "/home/ada");
    struct CASE
    {
        const char* pszValue; // nullptr: unset
        const char* pszConfig;
        const char* pszState;
        const char* pszCache;
    } cases[] = {
        {"/srv/x", "/srv/x", "/srv/x", "/srv/x"},
        {"/srv/x/", "/srv/x", "/srv/x", "/srv/x"},
        {"relcfg", "/home/ada/.config", "/home/ada/.local/state", "/home/ada/.cache"},
        {"./here", "/home/ada/.config", "/home/ada/.local/state", "/home/ada/.cache"},
        {"", "/home/ada/.config", "/home/ada/.local/state", "/home/ada/.cache"},
        {nullptr, "/home/ada/.config", "/home/ada/.local/state", "/home/ada/.cache"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "(unset)");
        for (const char* pszName : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            if (c.pszValue)
                ::setenv(pszName, c.pszValue, 1);
            else
                ::unsetenv(pszName);
        }
        EXPECT_EQ(UserConfigHome(), c.pszConfig);
        EXPECT_EQ(UserStateHome(), c.pszState);
        EXPECT_EQ(UserCacheHome(), c.pszCache);
    }
    // A relative HOME is no home either: the user database's is taken.
    ::unsetenv("XDG_STATE_HOME");
    CEnvironment::Set("HOME", "relhome");
    EXPECT_EQ(UserStateHome().rfind('/', 0), 0u) << UserStateHome();
    EXPECT_EQ(UserStateHome().find("relhome"), std::string::npos);
}

TEST(WindowSettings, TheSizeLivesInTheStateDirectoryAndARelativeOneWritesNothingIntoTheProject)
{
    QTemporaryDir home, project;
    ASSERT_TRUE(home.isValid() && project.isValid());
    const QString strOldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(project.path()));
    {
        CEnvironment env;
        CEnvironment::Set("HOME", home.path());
        CEnvironment::Set("XDG_CONFIG_HOME", "relcfg");
        CEnvironment::Set("XDG_STATE_HOME", "relstate");
        SaveMainDialogSize(QSize(700, 650));
        EXPECT_EQ(WindowStatePath(), home.path() + "/.local/state/forgekit/window.conf");
        EXPECT_TRUE(QFile::exists(home.path() + "/.local/state/forgekit/window.conf"));
        EXPECT_EQ(LoadMainDialogSize(), QSize(700, 650));
        // Nothing under the start directory, and nothing in the old place.
        EXPECT_TRUE(QDir(project.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFile::exists(home.path() + "/.config/Forgekit/Forgekit.conf"));
        // An invalid size removes what was kept.
        SaveMainDialogSize(QSize());
        EXPECT_EQ(LoadMainDialogSize(), QSize());
    }
    QDir::setCurrent(strOldCwd);
}

TEST(WindowSettings, ASizeInTheOldPlaceIsReadOnceAndMoved)
{
    struct CASE
    {
        const char* pszName;
        bool bOtherKeys;   // the old file holds something else as well
        bool bStateBlocked; // the state directory cannot be made
    } cases[] = {
        {"alone in the old file", false, false},
        {"beside other keys", true, false},
        {"with no state directory to be had", false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        QTemporaryDir config, state;
        ASSERT_TRUE(config.isValid() && state.isValid());
        CEnvironment env;
        CEnvironment::Set("XDG_CONFIG_HOME", config.path());
        const QString strStateHome = c.bStateBlocked ? state.path() + "/file" : state.path();
        if (c.bStateBlocked) {
            QFile blocker(strStateHome); // a file where the directory would go
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        CEnvironment::Set("XDG_STATE_HOME", strStateHome);
        const QString strOld = config.path() + "/Forgekit/Forgekit.conf";
        ASSERT_EQ(OldSettingsPath(), strOld);
        {
            QSettings old(strOld, QSettings::IniFormat);
            old.setValue("MainDialog/Size", QSize(810, 790));
            if (c.bOtherKeys)
                old.setValue("Other/Key", 7);
        }

        EXPECT_EQ(LoadMainDialogSize(), QSize(810, 790));
        if (c.bStateBlocked) {
            // Kept where it was, to be moved another time.
            EXPECT_EQ(QSettings(strOld, QSettings::IniFormat).value("MainDialog/Size").toSize(), QSize(810, 790));
            continue;
        }
        const QString strNew = state.path() + "/forgekit/window.conf";
        EXPECT_EQ(QSettings(strNew, QSettings::IniFormat).value("MainDialog/Size").toSize(), QSize(810, 790));
        if (c.bOtherKeys) {
            QSettings old(strOld, QSettings::IniFormat);
            EXPECT_FALSE(old.contains("MainDialog/Size"));
            EXPECT_EQ(old.value("Other/Key").toInt(), 7);
        } else {
            EXPECT_FALSE(QFile::exists(strOld));
            EXPECT_FALSE(QDir(config.path() + "/Forgekit").exists());
        }
        // Read once: a size saved now is what the next start finds, and the
        // old value never comes back.
        SaveMainDialogSize(QSize(900, 880));
        EXPECT_EQ(LoadMainDialogSize(), QSize(900, 880));
    }
}
