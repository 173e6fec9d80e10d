// Shared main() of every test program: a real QApplication (offscreen unless a
// platform is asked for) around GoogleTest. Per-user settings and the build
// history go to directories of the run's own, so no test reads or changes
// those of the person who runs it.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    if (configHome.isValid())
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The build history too: every forgekit a test starts records its builds.
    QTemporaryDir stateHome;
    if (stateHome.isValid())
        qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
