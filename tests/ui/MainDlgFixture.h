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

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
