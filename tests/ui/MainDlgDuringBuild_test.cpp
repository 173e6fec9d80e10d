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

TEST_F(MainDlgDuringBuildTest, AboutOpenDuringABuildNeitherBlocksTheChildNorStop)
{
    ASSERT_TRUE(WriteTextFile(m_dir.path().toStdString() + "/writer.sh", kWriter, true));
    CMainDlg& dlg = Open({{"sh %basedir%/writer.sh", "yes"}, {"true", "yes"}});
    bool bAboutOpen = false;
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
        if (dlg.m_pRunner == nullptr)
            return;
        if (!bAboutOpen) {
            bAboutOpen = true;
            clock.start();
            // From an event of its own, so a box with a loop of its own
            // cannot hold this timer up.
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnSysCommand(IDM_ABOUTBOX); });
            return;
        }
        CAboutDlg* pAbout = dlg.GetAboutDlg();
        // The child got rid of all of it, and the pane shows all of it.
        const bool bDone = Exists("wrote-all") && dlg.m_wndOutput.toPlainText().contains("line 3999 of a build");
        if (!bDone && clock.elapsed() < 5000)
            return;
        timer.stop();
        bWroteAllWhileOpen = bDone && pAbout != nullptr && pAbout->isVisible();
        QAbstractButton* pStop = Button(IDC_STOP);
        bStopEnabled = pStop->isEnabled();
        pStop->click();
    });
    timer.start(10);
    Button(IDC_BUILD)->click(); // returns when the build has ended
    timer.stop();
    EXPECT_TRUE(bAboutOpen);
    EXPECT_EQ(nModals, 0);
    EXPECT_TRUE(bWroteAllWhileOpen) << "the child was held up while About was open";
    EXPECT_TRUE(bStopEnabled);
    // Stop ended the writer and the build: the second item never ran.
    EXPECT_EQ(dlg.m_wndList.GetCellData(0, CMainDlg::kStatusColumn)->nImage, CMainDlg::kImageFailure);
    EXPECT_EQ(dlg.m_wndList.GetCellData(1, CMainDlg::kStatusColumn)->nImage, CMainDlg::kImageNotRun);
    // About outlives the build and still closes with OK.
    CAboutDlg* pAbout = dlg.GetAboutDlg();
    ASSERT_NE(pAbout, nullptr);
    EXPECT_TRUE(pAbout->isVisible());
    qobject_cast<QAbstractButton*>(GetDlgItem(pAbout, IDOK))->click();
    EXPECT_EQ(dlg.GetAboutDlg(), nullptr);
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
