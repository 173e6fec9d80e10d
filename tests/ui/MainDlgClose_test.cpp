// The ways the main dialog closes, the guard while a child process runs, the
// About command, and the write-back of the ticks when the dialog goes away.
#include "MainDlgFixture.h"
#include "modal_catcher.h"

#include "exec/ProcessRunner.h"
#include "res/resource.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kThreeTicked[] =
    "; build script\r\n"
    "[Common]\r\n"
    "Project=Anvil\r\n"
    "Author=Ada\r\n"
    "BaseDir=.\r\n"
    "Items=3\r\n"
    "\r\n"
    "[Item1]\r\nComponent=alpha\r\nCommand=true\r\nSelect=yes\r\n"
    "\r\n"
    "[Item2]\r\nComponent=beta\r\nCommand=true\r\nSelect=yes\r\n"
    "\r\n"
    "[Item3]\r\nComponent=gamma\r\nCommand=true\r\nSelect=YES ; keep\r\n";

// The same after unticking the second row and closing: every other byte
// kept, the third row's tick too, as nobody changed it.
const char kSecondUnticked[] =
    "; build script\r\n"
    "[Common]\r\n"
    "Project=Anvil\r\n"
    "Author=Ada\r\n"
    "BaseDir=.\r\n"
    "Items=3\r\n"
    "\r\n"
    "[Item1]\r\nComponent=alpha\r\nCommand=true\r\nSelect=yes\r\n"
    "\r\n"
    "[Item2]\r\nComponent=beta\r\nCommand=true\r\nSelect=no\r\n"
    "\r\n"
    "[Item3]\r\nComponent=gamma\r\nCommand=true\r\nSelect=YES ; keep\r\n";

std::string Replace(std::string str, const std::string& strFrom, const std::string& strTo)
{
    const size_t pos = str.find(strFrom);
    if (pos != std::string::npos)
        str.replace(pos, strFrom.size(), strTo);
    return str;
}

// Keeps the caption and text of every message box as it is shown, and
// closes it.
class CBoxCatcher
{
public:
    std::vector<std::string> m_texts;
    std::vector<std::string> m_titles;

private:
    CModalCatcher m_catcher{[this](QWidget* pWindow) {
        if (auto* pBox = qobject_cast<QMessageBox*>(pWindow)) {
            m_texts.push_back(pBox->text().toStdString());
            m_titles.push_back(pBox->windowTitle().toStdString());
            pBox->done(QMessageBox::Ok);
        }
    }};
};

// Keyboard shortcuts reach the active window only; a popup menu that closed
// leaves none active offscreen, and stays the active window there until it is
// deleted, which the event loop would have done by now.
void Activate(CMainDlg& dlg)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dlg.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
}

// The ways a person closes the dialog.
struct CloseWay
{
    const char* pszName;
    std::function<void(CMainDlg&)> close;
};

std::vector<CloseWay> CloseWays()
{
    return {
        { "SC_CLOSE", [](CMainDlg& dlg) { dlg.OnSysCommand(SC_CLOSE); } },
        { "SC_CLOSE low bits", [](CMainDlg& dlg) { dlg.OnSysCommand(SC_CLOSE | 0xF); } },
        { "window manager", [](CMainDlg& dlg) { dlg.windowHandle()->close(); } },
        { "close()", [](CMainDlg& dlg) { dlg.close(); } },
        { "Esc", [](CMainDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); } },
        { "Alt+F4", [](CMainDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_F4, Qt::AltModifier); } },
        { "E&xit", [](CMainDlg& dlg) {
              auto* pExit = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDCANCEL));
              if (pExit != nullptr)
                  pExit->click();
          } },
        { "system menu Close", [](CMainDlg& dlg) {
              // Alt+Space opens the menu; the first entry is "&Close".
              QTimer::singleShot(0, [] {
                  if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                      pMenu->setActiveAction(pMenu->actions().first());
                      QTest::keyClick(pMenu, Qt::Key_Return);
                  }
              });
              QTest::keyClick(&dlg, Qt::Key_Space, Qt::AltModifier);
          } },
    };
}

} // namespace

using MainDlgCloseTest = MainDlgFixture;

TEST_F(MainDlgCloseTest, EveryWayOfClosingIsRefusedWhileAChildRuns)
{
    for (const CloseWay& way : CloseWays()) {
        SCOPED_TRACE(way.pszName);
        WriteScript(kThreeTicked);
        CMainDlg& dlg = MakeDialog();
        ASSERT_EQ(dlg.List().GetItemCount(), 3);
        ClickCheckBox(dlg.List(), 1, 0);

        Activate(dlg);
        BuildWhileAChildRuns(dlg, [&] {
            way.close(dlg);
            QCoreApplication::processEvents();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(ReadScript(), kThreeTicked) << "nothing written while the window stays";
        });

        // The child has ended: the same way now closes the dialog and writes
        // the ticks back.
        Activate(dlg);
        way.close(dlg);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(ReadScript(), kSecondUnticked);
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}

TEST_F(MainDlgCloseTest, EscDoesNothingWhileExitIsDisabled)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    // Between two steps of a build no child runs, but a disabled "E&xit"
    // still keeps Esc from ending the dialog.
    if (QWidget* pExit = dlg.GetDlgItem(IDCANCEL))
        pExit->setEnabled(false);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainDlgCloseTest, WriteBackGoesToEachRecordsOwnSectionOnce)
{
    // Item 2 is missing: the record of [Item3] is the second row. Rows without
    // a box keep whatever the file holds for them: a value, an empty one, none.
    const std::string strScript =
        "[Common]\nAuthor=Ada\nItems=6\n"
        "[Item1]\nComponent=a\nSelect=yes\n"
        "[Item3]\nComponent=c\nSelect=yes\n"
        "[Item4]\nComponent=d\nSelect=maybe\n"
        "[Item5]\nComponent=e\nSelect=\n"
        "[Item6]\nComponent=f\n";
    WriteScript(strScript);
    CMainDlg& dlg = MakeDialog();
    ASSERT_EQ(dlg.List().GetItemCount(), 5);
    ClickCheckBox(dlg.List(), 1, 0);
    dlg.done(QDialog::Accepted);
    const std::string strExpected = Replace(strScript, "Component=c\nSelect=yes", "Component=c\nSelect=no");
    EXPECT_EQ(ReadScript(), strExpected);

    // Gone means written once: a later change of the ticks or the end of the
    // object writes nothing more.
    WriteScript(strScript);
    ClickCheckBox(dlg.List(), 0, 0);
    dlg.done(QDialog::Rejected);
    m_pDlg.reset();
    EXPECT_EQ(ReadScript(), strScript);
}

// A script deleted or moved away while the tool runs stays gone: nothing is
// written, nothing is shown, a debug line says so.
TEST_F(MainDlgCloseTest, ScriptThatIsGoneIsNotMadeAgain)
{
    const char* const ways[] = {"deleted", "moved away"};
    for (const char* pszWay : ways) {
        SCOPED_TRACE(pszWay);
        WriteScript(kThreeTicked);
        CMainDlg& dlg = MakeDialog();
        ClickCheckBox(dlg.List(), 0, 0);
        const QString strMoved = m_dir.path() + "/elsewhere.ini";
        QFile::remove(strMoved);
        if (std::string(pszWay) == "deleted")
            ASSERT_TRUE(QFile::remove(QString::fromStdString(ScriptPath())));
        else
            ASSERT_TRUE(QFile::rename(QString::fromStdString(ScriptPath()), strMoved));
        CBoxCatcher boxes;
        DebugCapture debug;
        dlg.OnSysCommand(SC_CLOSE);
        m_pDlg.reset();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ScriptPath())));
        if (std::string(pszWay) != "deleted") {
            EXPECT_EQ(ReadTextFile(strMoved.toStdString()), kThreeTicked);
        }
        EXPECT_TRUE(boxes.m_texts.empty());
        EXPECT_EQ(debug.Lines(),
                  std::vector<std::string>{"\n" + ScriptPath() + " is gone; the selections are not written back."});
        QDir::setCurrent(m_dir.path());
    }
}

namespace {

// File-system checks of this thread made as an ordinary user while it lives,
// when the test runs as the superuser (who may write into any directory);
// nothing changes for a test that runs as an ordinary user already.
class COrdinaryFileUser
{
public:
    static constexpr uid_t kUser = 65534;
    COrdinaryFileUser()
    {
        if (::geteuid() == 0) {
            ::setfsgid(kUser);
            ::setfsuid(kUser);
        }
    }
    ~COrdinaryFileUser()
    {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    COrdinaryFileUser(const COrdinaryFileUser&) = delete;
    COrdinaryFileUser& operator=(const COrdinaryFileUser&) = delete;
};

} // namespace

// The ticks get into the script every way there is, and when there is none,
// one box at exit says so and why. Rows without a box keep their own value
// in every case.
TEST_F(MainDlgCloseTest, WriteBackKeepsTheTicksEveryWayThereIsAndSaysWhenNone)
{
    const std::string strScript = "[Common]\nItems=5\n[Item1]\nSelect=yes\n[Item2]\nSelect=yes\n"
                                  "[Item3]\nSelect=maybe\n[Item4]\nSelect=\n[Item5]\nComponent=no select key\n";
    const std::string strUnticked = Replace(strScript, "[Item2]\nSelect=yes", "[Item2]\nSelect=no");
    const std::string strBox = "The selections could not be saved to\n" + ScriptPath() + "\n\nPermission denied.";
    struct CASE
    {
        const char* pszName;
        mode_t nFileMode;
        mode_t nDirMode;
        bool bWritten;
        bool bSameFile;  // rewritten in place: no other file could be made
    };
    const CASE cases[] = {
        {"script only its owner may read", 0600, 0700, true, false},
        {"directory not writable", 0600, 0555, true, true},
        {"script not writable", 0400, 0700, false, true},
        {"no way at all", 0400, 0555, false, true},
    };
    const std::string strDir = m_dir.path().toStdString();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(::chmod(strDir.c_str(), 0700), 0);
        WriteScript(strScript);
        ASSERT_EQ(::chmod(ScriptPath().c_str(), c.nFileMode), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(strDir.c_str(), COrdinaryFileUser::kUser, COrdinaryFileUser::kUser), 0);
            ASSERT_EQ(::chown(ScriptPath().c_str(), COrdinaryFileUser::kUser, COrdinaryFileUser::kUser), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(ScriptPath().c_str(), &before), 0);
        CMainDlg& dlg = MakeDialog();
        ASSERT_EQ(dlg.List().GetItemCount(), 5);
        ClickCheckBox(dlg.List(), 1, 0);
        ASSERT_EQ(::chmod(strDir.c_str(), c.nDirMode), 0);
        CBoxCatcher boxes;
        {
            COrdinaryFileUser user;
            dlg.OnSysCommand(SC_CLOSE);
            m_pDlg.reset();
        }
        ASSERT_EQ(::chmod(strDir.c_str(), 0700), 0);
        EXPECT_EQ(ReadScript(), c.bWritten ? strUnticked : strScript);
        EXPECT_EQ(boxes.m_texts, c.bWritten ? std::vector<std::string>{} : std::vector<std::string>{strBox});
        if (!c.bWritten) {
            EXPECT_EQ(boxes.m_titles, std::vector<std::string>{"Forgeworks"});
        }
        struct stat after;
        ASSERT_EQ(::stat(ScriptPath().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (c.bSameFile) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Forgekit.ini"});
        QDir::setCurrent(m_dir.path());
    }
}

// An end request may come with nobody at the screen (a logout, a closed
// terminal): ticks that cannot be saved are reported without a box.
TEST_F(MainDlgCloseTest, AnEndRequestReportsUnsavedTicksWithoutABox)
{
    WriteScript(kThreeTicked);
    ASSERT_EQ(::chmod(ScriptPath().c_str(), 0400), 0);
    CMainDlg& dlg = MakeDialog();
    ClickCheckBox(dlg.List(), 1, 0);
    CBoxCatcher boxes;
    DebugCapture debug;
    dlg.EndOnRequest();
    EXPECT_FALSE(dlg.isVisible());
    m_pDlg.reset();
    EXPECT_TRUE(boxes.m_texts.empty());
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"\nThe selections could not be saved to\n" + ScriptPath() +
                                                      "\n\nPermission denied."});
    EXPECT_EQ(ReadScript(), kThreeTicked);
}

TEST_F(MainDlgCloseTest, DestroyingAShownDialogWritesBack)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    ClickCheckBox(dlg.List(), 0, 0);
    m_pDlg.reset();
    EXPECT_NE(ReadScript().find("[Item1]\r\nComponent=alpha\r\nCommand=true\r\nSelect=no\r\n"), std::string::npos);
}

TEST_F(MainDlgCloseTest, NoRowsWriteNothing)
{
    struct Case
    {
        const char* pszName;
        const char* pszScript; // nullptr: no file
    };
    const Case cases[] = {
        { "no file", nullptr },
        { "no items", "[Common]\r\nProject=P\r\nItems=0\r\n" },
        { "declared but absent", "[Common]\nItems=2\n[Other]\nSelect=yes\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        QFile::remove(QString::fromStdString(ScriptPath()));
        if (c.pszScript != nullptr)
            WriteScript(c.pszScript);
        CMainDlg& dlg = MakeDialog();
        EXPECT_EQ(dlg.List().GetItemCount(), 0);
        dlg.OnSysCommand(SC_CLOSE);
        EXPECT_FALSE(dlg.isVisible());
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
        if (c.pszScript == nullptr)
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ScriptPath())));
        else
            EXPECT_EQ(ReadScript(), c.pszScript);
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({ "Forgekit.ini" }));
}

TEST_F(MainDlgCloseTest, AboutForEveryIdWithTheLowBitsSetWithoutAModalLoop)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    for (UINT nID = 0; nID < 0x40; ++nID) {
        SCOPED_TRACE(nID);
        // Returns at once: the box has no loop of its own.
        dlg.OnSysCommand(nID);
        CAboutDlg* pAbout = dlg.GetAboutDlg();
        if (nID < 0x10 || nID > 0x1F) {
            EXPECT_EQ(pAbout, nullptr);
            EXPECT_TRUE(dlg.isVisible());
            continue;
        }
        ASSERT_NE(pAbout, nullptr);
        EXPECT_TRUE(pAbout->isVisible());
        EXPECT_FALSE(pAbout->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(pAbout->windowTitle().toStdString(), "About Forgekit");
        QString strVersion;
        bool bIcon = false;
        for (QLabel* pLabel : pAbout->findChildren<QLabel*>()) {
            if (!pLabel->text().isEmpty())
                strVersion = pLabel->text();
            bIcon = bIcon || !pLabel->pixmap().isNull();
        }
        EXPECT_EQ(strVersion.toStdString(), "Forgekit Version 0.901 Beta");
        EXPECT_TRUE(bIcon);
        // Asking again shows the same box, not a second one.
        dlg.OnSysCommand(IDM_ABOUTBOX);
        EXPECT_EQ(dlg.GetAboutDlg(), pAbout);
        EXPECT_EQ(dlg.findChildren<CAboutDlg*>().size(), 1);
        auto* pOk = qobject_cast<QAbstractButton*>(::GetDlgItem(pAbout, IDOK));
        ASSERT_NE(pOk, nullptr);
        pOk->click();
        EXPECT_FALSE(pAbout->isVisible());
        EXPECT_EQ(dlg.GetAboutDlg(), nullptr) << "a closed box is gone";
        EXPECT_TRUE(dlg.isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(dlg.findChildren<CAboutDlg*>().isEmpty());
}

// F1 opens About (Alt+Space belongs to the window manager on most desktops);
// Enter and Esc close it as OK does.
TEST_F(MainDlgCloseTest, F1OpensAboutAndEnterOrEscClosesIt)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_F1);
        // The box deletes itself once closed, maybe within the key's own
        // event processing.
        QPointer<CAboutDlg> pAbout = dlg.GetAboutDlg();
        ASSERT_NE(pAbout, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(pAbout));
        QTest::keyClick(pAbout->windowHandle(), key);
        EXPECT_TRUE(pAbout == nullptr || !pAbout->isVisible());
        EXPECT_EQ(dlg.GetAboutDlg(), nullptr);
        // Esc went to the box, not to the dialog below it.
        EXPECT_TRUE(dlg.isVisible());
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
}

// A dialog with a title, a system menu and a close button; no minimise and no
// maximise button.
TEST_F(MainDlgCloseTest, TheWindowAsksForCloseOnly)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint); // only the hints below, not the platform's defaults
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

TEST_F(MainDlgCloseTest, SystemMenuEntriesAndWhereItOpens)
{
    WriteScript(kThreeTicked);
    CMainDlg& dlg = MakeDialog();
    QMenu menu;
    dlg.BuildSystemMenu(&menu);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text().toStdString(), "&Close");
    EXPECT_EQ(actions[0]->data().toUInt(), static_cast<unsigned>(SC_CLOSE));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_EQ(actions[1]->text().toStdString(), "Build What &Failed");
    EXPECT_EQ(actions[1]->data().toUInt(), static_cast<unsigned>(IDM_BUILDFAILED));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text().toStdString(), "&About Forgeworks 2008...");
    EXPECT_EQ(actions[3]->data().toUInt(), static_cast<unsigned>(IDM_ABOUTBOX));
    EXPECT_EQ(actions[4]->text().toStdString(), "&Open Script...");
    EXPECT_EQ(actions[4]->data().toUInt(), static_cast<unsigned>(IDM_OPENSCRIPT));
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_TRUE(actions[4]->isEnabled());

    // Alt+Space and a right click in the banner both open it.
    const std::vector<std::pair<const char*, std::function<void()>>> openers = {
        { "Alt+Space", [&dlg] { QTest::keyClick(&dlg, Qt::Key_Space, Qt::AltModifier); } },
        { "banner", [&dlg] {
              QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), dlg.Banner().mapToGlobal(QPoint(20, 20)));
              QCoreApplication::sendEvent(&dlg.Banner(), &event);
          } },
    };
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.first);
        QStringList texts;
        opener.second(); // returns with the menu open
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(pMenu, nullptr);
        for (QAction* pAction : pMenu->actions())
            texts << pAction->text();
        // Asking again while it is open opens no second menu.
        opener.second();
        EXPECT_EQ(dlg.findChildren<QMenu*>().size(), 1);
        pMenu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dlg.findChildren<QMenu*>().isEmpty()) << "a closed menu is gone";
        EXPECT_EQ(texts, QStringList({ "&Close", "Build What &Failed", "", "&About Forgeworks 2008...", "&Open Script..." }));
        EXPECT_TRUE(dlg.isVisible());
    }
}
