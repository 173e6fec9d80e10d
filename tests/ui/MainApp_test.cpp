// The application object opens its dialog on the script it was given, a file
// of any name, instead of "Forgekit.ini" in the current directory.
#include "ui/MainApp.h"
#include "ui/MainDlg.h"

#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

// Two scripts lie in one directory, and the dialog's title and row count show which of them was
// opened. InitInstance() blocks while the dialog is up, so a timer reads both values and closes
// it.
TEST(MainApp, OpensTheGivenScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strBase = dir.path().toStdString();
    // The decoy differs in project and item count: opening it would give 0 rows, not 1.
    ASSERT_TRUE(WriteTextFile(strBase + "/Forgekit.ini", "[Common]\nProject=the default\nItems=0\n"));
    ASSERT_TRUE(WriteTextFile(strBase + "/other.cfg", "[Common]\nProject=the other\nAuthor=the other\nItems=1\nBaseDir=" + strBase
                                                          + "\n[Item1]\nComponent=one\nCommand=true\nSelect=yes\n"));
    const QString strOldCwd = QDir::currentPath();
    ASSERT_EQ(chdir(strBase.c_str()), 0);

    QString strTitle;
    // Neither script yields -1, so a dialog the timer never reached fails the row check.
    int nRows = -1;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* pDlg = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
        if (!pDlg)
            return;
        closer.stop();
        strTitle = pDlg->windowTitle();
        nRows = pDlg->m_wndList.GetItemCount();
        pDlg->done(0);
    });
    // Must run before InitInstance(), whose event loop delivers the timeouts.
    closer.start(10);
    CMainApp app;
    app.m_strScriptPath = strBase + "/other.cfg";
    EXPECT_FALSE(app.InitInstance());
    EXPECT_NE(strTitle.toStdString().find("the other"), std::string::npos) << strTitle.toStdString();
    EXPECT_EQ(nRows, 1);
    // Leaves the temporary directory before its destructor removes it.
    ASSERT_EQ(chdir(strOldCwd.toLocal8Bit().constData()), 0);
}
