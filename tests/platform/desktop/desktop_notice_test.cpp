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
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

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
            "Build failed: 1 succeeded, 1 failed, 0 stopped, 2 not run; total 3.4 s", "Show Forgekit" },
          { { "desktop-entry", QStringLiteral("org.forgekit.Forgekit") } } },
        { "no icon, no entry, no body, no action", { "Forgekit", "", "", "Anvil", "", "" }, {} },
    };
    size_t nCalls = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // An object of its own per notice: none replaces another.
        CDesktopNotifier notifier;
        EXPECT_TRUE(notifier.Show(c.notice));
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
        if (c.notice.strActionLabel.empty())
            EXPECT_TRUE(call.args[5].toStringList().isEmpty());
        else
            EXPECT_EQ(call.args[5].toStringList(),
                      QStringList({ "default", QString::fromStdString(c.notice.strActionLabel) }));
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
    CDesktopNotifier notifier;
    const BOOL bHanded = notifier.Show({ "Forgekit", "forgekit", "forgekit", "Anvil", "Build succeeded", "Show" });
    HandleEventsFor(300);
    const std::string strPrinted = capture.Stop();
    EXPECT_TRUE(bHanded);
    EXPECT_EQ(strPrinted, "");
    EXPECT_TRUE(service.Calls().empty());
    EXPECT_EQ(notifier.ShownId(), 0u);
}

TEST_F(DesktopNoticeTest, WithoutASessionBusNothingHappensAndNothingIsPrinted)
{
    if (!qEnvironmentVariableIsEmpty(kNoBusChild)) {
        // The copy of the program started below, in a session without a bus.
        CDesktopNotifier notifier;
        EXPECT_FALSE(notifier.Show({ "Forgekit", "forgekit", "forgekit", "Anvil", "Build succeeded", "Show" }));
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

TEST_F(DesktopNoticeTest, ANewNoticeReplacesTheLastAndAClickOnItReportsTheTokenOnce)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning());
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());
    CDesktopNotifier notifier;
    std::vector<QString> activations;
    QObject::connect(&notifier, &CDesktopNotifier::activated, [&](const QString& strToken) { activations.push_back(strToken); });
    const auto waitFor = [](const std::function<bool()>& fnDone) {
        QDeadlineTimer deadline(10000);
        while (!fnDone() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return fnDone();
    };

    ASSERT_TRUE(notifier.Show({ "Forgekit", "", "", "First", "", "Show" }));
    ASSERT_TRUE(waitFor([&] { return notifier.ShownId() != 0; }));
    const unsigned nFirst = notifier.ShownId();
    ASSERT_TRUE(notifier.Show({ "Forgekit", "", "", "Second", "", "Show" }));
    std::vector<CNotificationStandIn::CALL> calls = service.WaitForCalls(2, 10000);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[1].toUInt(), 0u);
    EXPECT_EQ(calls[1].args[1].toUInt(), nFirst) << "the second notice is to take the first one's place";
    ASSERT_TRUE(waitFor([&] { return notifier.ShownId() == nFirst; })) << "the service keeps a replaced notice's id";

    // Another program's notice and another action are not ours.
    service.EmitAction(nFirst + 100, "default", "not-ours");
    service.EmitAction(nFirst, "other-action", "");
    // Ours: the token comes first, then the action.
    service.EmitAction(nFirst, "default", "token-123");
    ASSERT_TRUE(waitFor([&] { return !activations.empty(); }));
    HandleEventsFor(200);
    EXPECT_EQ(activations, std::vector<QString>{ "token-123" });

    // A service that hands over no token: the click still counts.
    service.EmitAction(nFirst, "default", "");
    ASSERT_TRUE(waitFor([&] { return activations.size() == 2; }));
    EXPECT_EQ(activations.back(), QString());

    // Once closed, the notice is not replaced: the next one is new.
    service.EmitClosed(nFirst, 2);
    ASSERT_TRUE(waitFor([&] { return notifier.ShownId() == 0; }));
    ASSERT_TRUE(notifier.Show({ "Forgekit", "", "", "Third", "", "Show" }));
    calls = service.WaitForCalls(3, 10000);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].args[1].toUInt(), 0u);
    ASSERT_TRUE(waitFor([&] { return notifier.ShownId() != 0; }));
    EXPECT_NE(notifier.ShownId(), nFirst);
}
