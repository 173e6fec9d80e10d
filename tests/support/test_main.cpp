// Shared main() of every test program: a real QApplication (offscreen unless a
// platform is asked for) around GoogleTest. Per-user settings, state and
// the build history go to directories of the run's own, so no test reads or
// changes those of the person who runs it.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    if (configHome.isValid())
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The same for the state kept while a script is rewritten in place and
    // for the build history, which every forgekit a test starts writes. Tests
    // that write as another user share it, so its directory is open to all
    // (sticky, as /tmp).
    QTemporaryDir stateHome;
    if (stateHome.isValid()) {
        qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
        const QByteArray dir = (stateHome.path() + QStringLiteral("/forgekit")).toLocal8Bit();
        ::mkdir(dir.constData(), 0700);
        ::chmod(dir.constData(), 01777);
        ::chmod(stateHome.path().toLocal8Bit().constData(), 0755);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
