#pragma once
// Runs a real main dialog, offscreen, from a temporary start directory that
// holds the test's Forgekit.ini. The process's current directory is put back
// afterwards (the dialog makes the base directory current). Every test is a
// first start: no window size is kept from an earlier one.
#include "test_support.h"
#include "ui/MainDlg.h"
#include "ui/WindowSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Runs a build in the dialog's session whose pre-build child waits for ever,
// and calls whileRunning from inside the build once that child runs, as a
// user's click would come; the build is then stopped if it still runs.
// Returns once the build is over.
inline void BuildWhileAChildRuns(CMainDlg& dlg, const std::function<void()>& whileRunning)
{
    BUILDPLAN plan;
    plan.strPreBuild = "sleep 300";
    bool bCalled = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (bCalled || dlg.Session().Runner() == nullptr)
            return;
        bCalled = true;
        poll.stop();
        whileRunning();
        if (dlg.Session().IsBuilding())
            dlg.OnStop();
    });
    poll.start();
    dlg.Session().Build(plan);
    EXPECT_TRUE(bCalled) << "the child never ran";
}

class MainDlgFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strOldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        SaveMainDialogSize(QSize());
    }

    void TearDown() override
    {
        m_pDlg.reset();
        QDir::setCurrent(m_strOldCwd);
    }

    std::string ScriptPath() const { return (m_dir.path() + "/Forgekit.ini").toStdString(); }
    void WriteScript(const std::string& strText) { ASSERT_TRUE(WriteTextFile(ScriptPath(), strText)); }
    std::string ReadScript() const { return ReadTextFile(ScriptPath()); }

    // Constructs the dialog in the start directory; bShow runs its
    // initialisation by showing it.
    CMainDlg& MakeDialog(bool bShow = true)
    {
        m_pDlg = std::make_unique<CMainDlg>();
        if (bShow) {
            m_pDlg->show();
            QCoreApplication::processEvents();
        }
        return *m_pDlg;
    }

    QTemporaryDir m_dir;
    QString m_strOldCwd;
    std::unique_ptr<CMainDlg> m_pDlg;
};
