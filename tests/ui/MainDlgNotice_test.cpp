// The notice at the end of a build, through the real dialog offscreen with
// real children: while another window is active the dialog asks for
// attention and the desktop's notification service (a stand-in on a session
// bus of the test's own) receives the project and the summary, for a build
// that failed or took long enough; while the dialog is active, neither
// happens. The next build's notice replaces the last, and a click on it
// brings the dialog back.
#include "MainDlgFixture.h"

#include "modal_catcher.h"
#include "res/resource.h"
#include "session_bus.h"
#include "ui/BuildNotice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>

#include <vector>

namespace {

// Only alpha is selected, so the expected summary reads "1 succeeded, 0 failed, 0 stopped, 1 not
// run": beta is the one not run, and the pre- and post-build commands do not enter the counts.
const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nComments=A subtitle\nBaseDir=.\nItems=2\n"
    "PreCompile=true\nPostCompile=true\n"
    "[Item1]\nComponent=alpha\nCommand=true\nSelect=yes\n"
    "[Item2]\nComponent=beta\nCommand=true\nSelect=no\n";

// At file level because the hook is a plain function and has no object to record into. The
// pointers are only compared, never followed, since they may outlive the dialog they name.
std::vector<QWidget*> g_alerted;

void CountAlert(QWidget* pWindow)
{
    g_alerted.push_back(pWindow);
}

class MainDlgNoticeTest : public MainDlgFixture
{
protected:
    static void SetUpTestSuite() { s_pBus = std::make_unique<CTestSessionBus>(); }
    static void TearDownTestSuite() { s_pBus.reset(); }

    void SetUp() override
    {
        MainDlgFixture::SetUp();
        g_alerted.clear();
        // The hook outlives the test's own objects, so the previous one is kept here for TearDown
        // to put back; otherwise later tests would go on recording into g_alerted.
        m_pfnOldAlert = SetAlertWindowHook(CountAlert);
    }
    void TearDown() override
    {
        SetAlertWindowHook(m_pfnOldAlert);
        MainDlgFixture::TearDown();
    }

    static std::unique_ptr<CTestSessionBus> s_pBus;
    PFNALERTWINDOW m_pfnOldAlert = nullptr;
};

// Null until SetUpTestSuite has run, which is why each test checks the pointer before asking
// whether the bus is running.
std::unique_ptr<CTestSessionBus> MainDlgNoticeTest::s_pBus;

// Runs the event loop until fnDone holds or the time is up. The condition is tested before the
// deadline, so one that already holds returns at once, and tested again at the end, so one that
// came true in the last round still counts. fnDone is therefore called repeatedly and must bear
// that. With a condition that is always false this is a plain pause during which events are still
// handled.
bool WaitUntil(const std::function<bool()>& fnDone, int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    while (!fnDone() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns early when nothing is pending; without the sleep the loop would
        // spin.
        QThread::msleep(5);
    }
    return fnDone();
}

} // namespace

TEST_F(MainDlgNoticeTest, ABuildEndingBehindAnotherWindowAlertsAndNotifiesTheDesktop)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning()) << "dbus-run-session did not start a bus";
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());
    // This name is what the notice is expected to carry as its icon, in args[2] below.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.forgekit.Forgekit"));
    // The steps end at once, far below the default threshold, so without the 0 no notice would be
    // due.
    CScopedEnv every("FORGEKIT_NOTIFY_AFTER", "0");
    // Every step succeeds: a question would mean the build went wrong.
    CModalCatcher catcher([](QWidget* pWindow) {
        ADD_FAILURE() << "unexpected " << pWindow->metaObject()->className();
        pWindow->close();
    });

    struct CASE
    {
        const char* pszName;
        bool bDialogActive;
    } cases[] = { { "another window is active", false }, { "the dialog is active", true } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_alerted.clear();
        // The service lives through both cases, so calls are counted from where the case starts.
        const size_t nCallsBefore = service.Calls().size();
        WriteScript(kScript);
        CMainDlg& dlg = MakeDialog();
        QWidget editor; // the window the user turned to
        editor.resize(200, 100);
        editor.show();
        QWidget* pActive = c.bDialogActive ? static_cast<QWidget*>(&dlg) : &editor;
        pActive->activateWindow();
        // Activation arrives as an event, so the build must not start before the wanted window is
        // really the active one.
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == pActive; }, 5000));

        QTest::mouseClick(dlg.GetDlgItem(IDC_BUILD), Qt::LeftButton);
        ASSERT_TRUE(dlg.GetDlgItem(IDC_BUILD)->isEnabled()) << "the build is over";
        // Had the build itself moved the activation, the branch below would be checking the wrong
        // case.
        ASSERT_EQ(QApplication::activeWindow(), pActive);

        if (c.bDialogActive) {
            EXPECT_TRUE(g_alerted.empty());
            // A call that must not come cannot be waited for, so a late one gets 300 ms to show
            // up.
            WaitUntil([] { return false; }, 300);
            EXPECT_EQ(service.Calls().size(), nCallsBefore) << "no notice for a user who watches";
        } else {
            EXPECT_EQ(g_alerted, std::vector<QWidget*>{ &dlg });
            const std::vector<CNotificationStandIn::CALL> calls = service.WaitForCalls(nCallsBefore + 1, 10000);
            ASSERT_EQ(calls.size(), nCallsBefore + 1);
            const CNotificationStandIn::CALL& call = calls.back();
            EXPECT_EQ(call.strMember.toStdString(), "Notify");
            // Notify takes eight arguments: application name, id to replace, icon, title, body,
            // actions, hints and timeout. The count is asserted first because the lines below
            // index into them.
            ASSERT_EQ(call.args.size(), 8);
            EXPECT_EQ(call.args[0].toString().toStdString(), "Forgekit");
            EXPECT_EQ(call.args[2].toString().toStdString(), "org.forgekit.Forgekit");
            EXPECT_EQ(call.args[3].toString().toStdString(), "Anvil");
            // Actions come in pairs of key and label; "default" is the key reported when the
            // notice itself is clicked.
            EXPECT_EQ(call.args[5].toStringList(), QStringList({ "default", "Show Forgekit" }));
            const std::string strBody = call.args[4].toString().toStdString();
            const std::string strCounts = "Build succeeded: 1 succeeded, 0 failed, 0 stopped, 1 not run; total ";
            // The total time differs from run to run, so only the text before it and the unit
            // after it are compared.
            EXPECT_EQ(strBody.substr(0, strCounts.size()), strCounts) << strBody;
            EXPECT_EQ(strBody.substr(strBody.size() - 2), " s") << strBody;
        }
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}

TEST_F(MainDlgNoticeTest, OnlyAFailedOrALongBuildIsNoticedAsTheThresholdSays)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning());
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());
    // A failed step asks whether to go on: no.
    CModalCatcher catcher([](QWidget* pWindow) {
        // The question is modal and holds up the build until it is answered; windows of other
        // kinds are left alone.
        if (auto* pBox = qobject_cast<QMessageBox*>(pWindow))
            pBox->button(QMessageBox::No)->click();
    });
    // A failure is noticed however short it was; a success only when it ran long enough. So 0.5 s
    // against 0.3 gives a notice, and 0.2 s against 5 gives none.
    struct CASE
    {
        const char* pszName;
        const char* pszThreshold; // nullptr: unset
        const char* pszCommand;
        bool bNoticed;
    } cases[] = {
        { "a quick success, threshold unset (10 s)", nullptr, "true", false },
        { "a quick failure, threshold unset", nullptr, "false", true },
        { "a success longer than the threshold", "0.3", "sleep 0.5", true },
        { "a success shorter than the threshold", "5", "sleep 0.2", false },
        { "a threshold that is no number counts as 10 s", "soon", "true", false },
        { "a negative threshold counts as 10 s", "-1", "true", false },
        { "a threshold of 0: every build", "0", "true", true },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Set before the dialog is made, and declared inside the loop so that no case inherits
        // another's threshold.
        CScopedEnv threshold("FORGEKIT_NOTIFY_AFTER", c.pszThreshold);
        g_alerted.clear();
        const size_t nCallsBefore = service.Calls().size();
        WriteScript(std::string("[Common]\nProject=Anvil\nAuthor=Ada\nBaseDir=.\nItems=1\n"
                                "[Item1]\nComponent=alpha\nCommand=")
                    + c.pszCommand + "\nSelect=yes\n");
        CMainDlg& dlg = MakeDialog();
        QWidget editor;
        editor.resize(200, 100);
        editor.show();
        editor.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &editor; }, 5000));
        QTest::mouseClick(dlg.GetDlgItem(IDC_BUILD), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return dlg.GetDlgItem(IDC_BUILD)->isEnabled(); }, 10000));
        // The window's mark comes for every build behind another window.
        EXPECT_EQ(g_alerted, std::vector<QWidget*>{ &dlg });
        if (c.bNoticed) {
            EXPECT_EQ(service.WaitForCalls(nCallsBefore + 1, 10000).size(), nCallsBefore + 1);
        } else {
            WaitUntil([] { return false; }, 300);
            EXPECT_EQ(service.Calls().size(), nCallsBefore);
        }
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}

TEST_F(MainDlgNoticeTest, TheNextBuildsNoticeReplacesTheLastAndAClickBringsTheWindowBack)
{
    ASSERT_TRUE(s_pBus && s_pBus->IsRunning());
    CNotificationStandIn service(s_pBus->Address());
    ASSERT_TRUE(service.IsRegistered());
    CScopedEnv every("FORGEKIT_NOTIFY_AFTER", "0");
    // Starting with the variable unset means the token found at the end can only have come from
    // the click.
    CScopedEnv noToken("XDG_ACTIVATION_TOKEN", nullptr);
    WriteScript(kScript);
    // One dialog runs both builds, because the id of the first notice has to carry over to the
    // second.
    CMainDlg& dlg = MakeDialog();
    QWidget editor;
    editor.resize(200, 100);
    editor.show();
    const size_t nCallsBefore = service.Calls().size();

    std::vector<unsigned> ids;
    for (int nBuild = 0; nBuild < 2; ++nBuild) {
        SCOPED_TRACE(nBuild);
        editor.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &editor; }, 5000));
        QTest::mouseClick(dlg.GetDlgItem(IDC_BUILD), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return dlg.GetDlgItem(IDC_BUILD)->isEnabled(); }, 10000));
        const std::vector<CNotificationStandIn::CALL> calls = service.WaitForCalls(nCallsBefore + nBuild + 1, 10000);
        ASSERT_EQ(calls.size(), nCallsBefore + nBuild + 1);
        // args[1] is the id of the notice to replace, where 0 asks for a new one.
        ids.push_back(calls.back().args[1].toUInt());
        // The service's answer, the notice's id, comes back before the next build.
        WaitUntil([] { return false; }, 200);
    }
    EXPECT_EQ(ids[0], 0u) << "the first notice is a new one";
    EXPECT_NE(ids[1], 0u) << "the second takes the first one's place";

    // The user clicks the notice: the dialog is active again, and the token
    // the service handed over waits for Qt's Wayland platform.
    ASSERT_EQ(QApplication::activeWindow(), &editor);
    // A replacing notice keeps the id it replaces, so ids[1] names the notice now showing.
    service.EmitAction(ids[1], QStringLiteral("default"), QStringLiteral("token-xyz"));
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &dlg; }, 5000));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN").toStdString(), "token-xyz");
}
