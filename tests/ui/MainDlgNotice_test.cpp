// The notice at the end of a build, through the real dialog offscreen with
// real children: while another window is active the dialog asks for
// attention and the desktop's notification service (a stand-in on a session
// bus of the test's own) receives the project and the summary; while the
// dialog is active, neither happens.
#include "MainDlgFixture.h"

#include "modal_catcher.h"
#include "res/resource.h"
#include "session_bus.h"
#include "ui/BuildNotice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <vector>

namespace {

const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nComments=A subtitle\nBaseDir=.\nItems=2\n"
    "PreCompile=true\nPostCompile=true\n"
    "[Item1]\nComponent=alpha\nCommand=true\nSelect=yes\n"
    "[Item2]\nComponent=beta\nCommand=true\nSelect=no\n";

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

std::unique_ptr<CTestSessionBus> MainDlgNoticeTest::s_pBus;

bool WaitUntil(const std::function<bool()>& fnDone, int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    while (!fnDone() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    QGuiApplication::setDesktopFileName(QStringLiteral("org.forgekit.Forgekit"));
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
        const size_t nCallsBefore = service.Calls().size();
        WriteScript(kScript);
        CMainDlg& dlg = MakeDialog();
        QWidget editor; // the window the user turned to
        editor.resize(200, 100);
        editor.show();
        QWidget* pActive = c.bDialogActive ? static_cast<QWidget*>(&dlg) : &editor;
        pActive->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == pActive; }, 5000));

        QTest::mouseClick(dlg.GetDlgItem(IDC_BUILD), Qt::LeftButton);
        ASSERT_TRUE(dlg.GetDlgItem(IDC_BUILD)->isEnabled()) << "the build is over";
        ASSERT_EQ(QApplication::activeWindow(), pActive);

        if (c.bDialogActive) {
            EXPECT_TRUE(g_alerted.empty());
            WaitUntil([] { return false; }, 300);
            EXPECT_EQ(service.Calls().size(), nCallsBefore) << "no notice for a user who watches";
        } else {
            EXPECT_EQ(g_alerted, std::vector<QWidget*>{ &dlg });
            const std::vector<CNotificationStandIn::CALL> calls = service.WaitForCalls(nCallsBefore + 1, 10000);
            ASSERT_EQ(calls.size(), nCallsBefore + 1);
            const CNotificationStandIn::CALL& call = calls.back();
            EXPECT_EQ(call.strMember.toStdString(), "Notify");
            ASSERT_EQ(call.args.size(), 8);
            EXPECT_EQ(call.args[0].toString().toStdString(), "Forgekit");
            EXPECT_EQ(call.args[2].toString().toStdString(), "org.forgekit.Forgekit");
            EXPECT_EQ(call.args[3].toString().toStdString(), "Anvil");
            const std::string strBody = call.args[4].toString().toStdString();
            const std::string strCounts = "Build succeeded: 1 succeeded, 0 failed, 0 stopped, 1 not run; total ";
            EXPECT_EQ(strBody.substr(0, strCounts.size()), strCounts) << strBody;
            EXPECT_EQ(strBody.substr(strBody.size() - 2), " s") << strBody;
        }
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}
