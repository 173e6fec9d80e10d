// The desktop notice against a real message bus: a session bus started by the
// test with dbus-run-session and a stand-in notification service on it, which
// keeps the call exactly as it crossed the bus. Without the service and
// without any session bus, nothing is printed.
#include "platform/desktop/desktop_notice.h"

#include "session_bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Set in the copy of this program that runs without a session bus.
const char kNoBusChild[] = "FORGEKIT_TEST_NO_SESSION_BUS";

// Everything written to standard error (Qt's own messages included) while
// it lives goes into a file of its own.
class CStderrCapture
{
public:
    CStderrCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_nSaved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CStderrCapture() { Stop(); }

    std::string Stop()
    {
        if (m_nSaved >= 0) {
            std::fflush(stderr);
            dup2(m_nSaved, STDERR_FILENO);
            close(m_nSaved);
            m_nSaved = -1;
        }
        m_file.seek(0);
        return m_file.readAll().toStdString();
    }

private:
    QTemporaryFile m_file;
    int m_nSaved = -1;
};

void HandleEventsFor(int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

class DesktopNoticeTest : public ::testing::Test
{
protected:
    // One bus for the program: a process takes its session bus only once.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty(kNoBusChild))
            s_pBus = std::make_unique<CTestSessionBus>();
    }
    static void TearDownTestSuite() { s_pBus.reset(); }

    static std::unique_ptr<CTestSessionBus> s_pBus;
};

std::unique_ptr<CTestSessionBus> DesktopNoticeTest::s_pBus;

} // namespace

TEST_F(DesktopNoticeTest, TheServiceReceivesNotifyWithEveryArgumentInItsPlace)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning()) << "dbus-run-session did not start a bus";
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());

    struct CASE
    {
        const char* pszName;
        DESKTOPNOTICE notice;
        QVariantMap hints;
    } cases[] = {
        { "everything given",
          { "Forgekit", "org.forgekit.Forgekit", "org.forgekit.Forgekit", "Anvil \xC3\x9C" "berbau",
            "Build failed: 1 succeeded, 1 failed, 0 stopped, 2 not run; total 3.4 s" },
          { { "desktop-entry", QStringLiteral("org.forgekit.Forgekit") } } },
        { "no icon, no entry, no body", { "Forgekit", "", "", "Anvil", "" }, {} },
    };
    size_t nCalls = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_TRUE(ShowDesktopNotice(c.notice));
        const std::vector<CNotificationStandIn::CALL> calls = service.WaitForCalls(++nCalls, 10000);
        ASSERT_EQ(calls.size(), nCalls);
        const CNotificationStandIn::CALL& call = calls.back();
        EXPECT_EQ(call.strMember.toStdString(), "Notify");
        EXPECT_EQ(call.strSignature.toStdString(), "susssasa{sv}i");
        ASSERT_EQ(call.args.size(), 8);
        EXPECT_EQ(call.args[0].toString().toStdString(), c.notice.strApplication);
        EXPECT_EQ(call.args[1].toUInt(), 0u);
        EXPECT_EQ(call.args[2].toString().toStdString(), c.notice.strIcon);
        EXPECT_EQ(call.args[3].toString().toStdString(), c.notice.strSummary);
        EXPECT_EQ(call.args[4].toString().toStdString(), c.notice.strBody);
        EXPECT_TRUE(call.args[5].toStringList().isEmpty());
        QVariantMap hints;
        call.args[6].value<QDBusArgument>() >> hints;
        EXPECT_EQ(hints, c.hints);
        EXPECT_EQ(call.args[7].toInt(), -1);
    }
}

TEST_F(DesktopNoticeTest, ASessionWithoutTheServiceDropsTheNoticeSilently)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning());
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());
    service.Unregister();

    CStderrCapture capture;
    const BOOL bHanded = ShowDesktopNotice({ "Forgekit", "forgekit", "forgekit", "Anvil", "Build succeeded" });
    HandleEventsFor(300);
    const std::string strPrinted = capture.Stop();
    EXPECT_TRUE(bHanded);
    EXPECT_EQ(strPrinted, "");
    EXPECT_TRUE(service.Calls().empty());
}

TEST_F(DesktopNoticeTest, WithoutASessionBusNothingHappensAndNothingIsPrinted)
{
    if (!qEnvironmentVariableIsEmpty(kNoBusChild)) {
        // The copy of the program started below, in a session without a bus.
        EXPECT_FALSE(ShowDesktopNotice({ "Forgekit", "forgekit", "forgekit", "Anvil", "Build succeeded" }));
        HandleEventsFor(100);
        return;
    }
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* pszName : { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(pszName));
    // An empty runtime directory: no bus socket where a session keeps one.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    env.insert(QString::fromLatin1(kNoBusChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=DesktopNoticeTest.WithoutASessionBusNothingHappensAndNothingIsPrinted") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string strOut = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << strOut;
    EXPECT_NE(strOut.find("[  PASSED  ] 1 test"), std::string::npos) << strOut;
    EXPECT_EQ(child.readAllStandardError().toStdString(), "");
}
