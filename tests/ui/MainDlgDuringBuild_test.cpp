// What a user can do while a build runs: open About without holding the
// build up, press "&Stop" with About open, and meet a question after a
// failure that only a button answers.
#include "MainDlgFixture.h"
#include "modal_catcher.h"

#include "res/resource.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/QuestionBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// Writes far more than a pipe holds (400 kB), marks that it got rid of it
// all, then waits to be stopped. A reader that stops reading leaves it
// blocked in its write and the mark never appears.
const char kWriter[] = "#!/bin/sh\n"
                       "i=0\n"
                       "while [ $i -lt 4000 ]; do\n"
                       "  echo \"line $i of a build that writes a lot.................................................\"\n"
                       "  i=$((i+1))\n"
                       "done\n"
                       ": > \"$FKBASEDIR/wrote-all\"\n"
                       "sleep 30\n";

class MainDlgDuringBuildTest : public MainDlgFixture
{
protected:
    void SetUp() override
    {
        MainDlgFixture::SetUp();
        // A log channel of the test's own.
        const char* pszOld = std::getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = pszOld ? std::optional<std::string>(pszOld) : std::nullopt;
        const QString strRuntime = m_dir.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(strRuntime));
        QFile::setPermissions(strRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", strRuntime.toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        MainDlgFixture::TearDown();
        if (m_oldRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // A script with the given items (command, select), run in the temporary
    // directory.
    CMainDlg& Open(const std::vector<std::pair<std::string, std::string>>& items)
    {
        std::string strIni = "[Common]\nProject=During\nAuthor=Tester\nBaseDir=.\nPreCompile=true\nPostCompile=true\nItems=" +
                             std::to_string(items.size()) + "\n";
        for (size_t i = 0; i < items.size(); ++i) {
            strIni += "[Item" + std::to_string(i + 1) + "]\nComponent=item" + std::to_string(i) +
                      "\nCommand=" + items[i].first + "\nSelect=" + items[i].second + "\n";
        }
        WriteScript(strIni);
        return MakeDialog();
    }
    QAbstractButton* Button(int nId) const { return qobject_cast<QAbstractButton*>(GetDlgItem(m_pDlg.get(), nId)); }
    bool Exists(const char* pszName) const { return QFile::exists(m_dir.path() + "/" + pszName); }

    std::optional<std::string> m_oldRuntime;
};

} // namespace

// About and the window menu, opened while a child writes far more than a
// pipe holds: the child still gets rid of all of it, "&Stop" still works, and
// what was opened is still open and works after the build.
TEST_F(MainDlgDuringBuildTest, AboutOrTheMenuOpenDuringABuildNeitherBlocksTheChildNorStop)
{
    ASSERT_TRUE(WriteTextFile(m_dir.path().toStdString() + "/writer.sh", kWriter, true));
    struct Case
    {
        const char* pszName;
        std::function<void(CMainDlg&)> open;
        std::function<QWidget*(CMainDlg&)> opened;
    };
    const Case cases[] = {
        { "About", [](CMainDlg& dlg) { dlg.OnSysCommand(IDM_ABOUTBOX); },
          [](CMainDlg& dlg) -> QWidget* { return dlg.GetAboutDlg(); } },
        { "window menu", [](CMainDlg& dlg) { dlg.ShowSystemMenu(dlg.mapToGlobal(QPoint(0, 0))); },
          [](CMainDlg&) -> QWidget* { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        QFile::remove(m_dir.path() + "/wrote-all");
        CMainDlg& dlg = Open({{"sh %basedir%/writer.sh", "yes"}, {"true", "yes"}});
        bool bOpened = false;
        bool bWroteAllWhileOpen = false;
        bool bStopEnabled = false;
        // A box with a loop of its own would hold the build until it closes.
        int nModals = 0;
        CModalCatcher catcher([&nModals](QWidget* pModal) {
            ++nModals;
            pModal->close();
        });
        QTimer timer;
        QElapsedTimer clock;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (dlg.Session().Runner() == nullptr)
                return;
            if (!bOpened) {
                bOpened = true;
                clock.start();
                // From an event of its own, so a loop of its own cannot hold
                // this timer up.
                QTimer::singleShot(0, &dlg, [&c, &dlg] { c.open(dlg); });
                return;
            }
            QWidget* pOpened = c.opened(dlg);
            // The child got rid of all of it, and the pane shows all of it.
            const bool bDone = Exists("wrote-all") && dlg.Output().toPlainText().contains("line 3999 of a build");
            if (!bDone && clock.elapsed() < 5000)
                return;
            timer.stop();
            bWroteAllWhileOpen = bDone && pOpened != nullptr && pOpened->isVisible();
            QAbstractButton* pStop = Button(IDC_STOP);
            bStopEnabled = pStop->isEnabled();
            // A click outside a menu would only close it: Stop is pressed
            // as its shortcut would.
            pStop->click();
            // Held up: a loop of its own is still running below; ending it
            // lets the build end, so the test fails instead of hanging.
            if (!bWroteAllWhileOpen && pOpened != nullptr)
                pOpened->close();
        });
        timer.start(10);
        Button(IDC_BUILD)->click(); // returns when the build has ended
        timer.stop();
        EXPECT_TRUE(bOpened);
        EXPECT_EQ(nModals, 0);
        EXPECT_TRUE(bWroteAllWhileOpen) << "the child was held up while it was open";
        EXPECT_TRUE(bStopEnabled);
        // Stop ended the writer and the build: the second item never ran.
        EXPECT_EQ(dlg.List().GetCellData(0, CMainDlg::kStatusColumn)->nImage, CMainDlg::kImageStopped);
        EXPECT_EQ(dlg.List().GetCellData(1, CMainDlg::kStatusColumn)->nImage, CMainDlg::kImageNotRun);
        // Still open after the build, and it still works.
        QWidget* pOpened = c.opened(dlg);
        ASSERT_NE(pOpened, nullptr);
        EXPECT_TRUE(pOpened->isVisible());
        if (CAboutDlg* pAbout = qobject_cast<CAboutDlg*>(pOpened)) {
            qobject_cast<QAbstractButton*>(GetDlgItem(pAbout, IDOK))->click();
            EXPECT_EQ(dlg.GetAboutDlg(), nullptr);
        } else if (QMenu* pMenu = qobject_cast<QMenu*>(pOpened)) {
            // Its About entry opens About.
            for (QAction* pAction : pMenu->actions())
                if (pAction->data().toUInt() == static_cast<unsigned>(IDM_ABOUTBOX))
                    pAction->trigger();
            EXPECT_NE(dlg.GetAboutDlg(), nullptr);
        }
        m_pDlg.reset();
    }
}

// Esc and a close request leave the question up; only a button answers, Yes
// by default (Enter), and the build goes on after Yes.
TEST_F(MainDlgDuringBuildTest, OnlyAButtonAnswersTheQuestionAfterAFailure)
{
    struct
    {
        const char* pszName;
        std::function<void(QMessageBox*)> answer;
        bool bGoesOn;
    } cases[] = {
        {"Enter", [](QMessageBox* p) { QTest::keyClick(p, Qt::Key_Return); }, true},
        {"No", [](QMessageBox* p) { p->button(QMessageBox::No)->click(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        QFile::remove(m_dir.path() + "/second-ran");
        Open({{"false", "yes"}, {"touch second-ran", "yes"}});
        struct Seen
        {
            bool bVisibleAfterEsc = false, bVisibleAfterClose = false, bCloseButton = true, bYesDefault = false;
        } seen;
        int nShown = 0;
        CModalCatcher catcher([&](QWidget* pModal) {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            if (pBox == nullptr) {
                ADD_FAILURE() << "an unexpected modal window";
                pModal->close();
                return;
            }
            ++nShown;
            QTest::keyClick(pBox, Qt::Key_Escape);
            seen.bVisibleAfterEsc = pBox->isVisible();
            pBox->close(); // what the window manager's close does
            seen.bVisibleAfterClose = pBox->isVisible();
            seen.bCloseButton = pBox->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            seen.bYesDefault = pBox->defaultButton() == pBox->button(QMessageBox::Yes);
            if (pBox->isVisible())
                c.answer(pBox);
        });
        Button(IDC_BUILD)->click();
        EXPECT_EQ(nShown, 1);
        EXPECT_TRUE(seen.bVisibleAfterEsc);
        EXPECT_TRUE(seen.bVisibleAfterClose);
        EXPECT_FALSE(seen.bCloseButton);
        EXPECT_TRUE(seen.bYesDefault);
        EXPECT_EQ(Exists("second-ran"), c.bGoesOn);
        m_pDlg.reset();
    }
}
