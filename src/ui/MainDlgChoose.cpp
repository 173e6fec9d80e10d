// Choosing what to build, beside the ticks: a row's context menu and
// Ctrl+Enter build one target, or one target and the ticked ones below it.
// The plan is the session's (CBuildSession::MakeRowPlan); the build runs as
// "&Build" runs one. And the script itself: watched while the window is
// open, so an editor's change is read again (CBuildSession::Reload) when no
// build runs; and another script chosen in a file dialog.
#include "ui/MainDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

void CMainDlg::ConnectChoosing()
{
    connect(&m_wndList, &CXListCtrl::rowMenuRequested, this,
            [this](int nItem, const QPoint& ptGlobal) { ShowTargetMenu(nItem, ptGlobal); });
    // Enter alone stays the default button's ("&Build"); with Ctrl it builds
    // the row the focus is on.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        QShortcut* pBuildRow = new QShortcut(keys, &m_wndList);
        pBuildRow->setContext(Qt::WidgetShortcut);
        connect(pBuildRow, &QShortcut::activated, this, [this] {
            const QModelIndex current = m_wndList.currentIndex();
            if (current.isValid())
                OnBuildRow(current.row(), CBuildSession::ERowPlan::This);
        });
    }
    QShortcut* pOpen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(pOpen, &QShortcut::activated, this, [this] { OnOpenScript(); });
}

void CMainDlg::OnBuildRow(int nItem, CBuildSession::ERowPlan scope)
{
    if (m_session.IsBuilding())
        return;
    BUILDPLAN plan;
    if (!m_session.MakeRowPlan(nItem, scope, &plan))
        return;
    RunPlan(plan);
}

void CMainDlg::BuildTargetMenu(QMenu* pMenu, int nItem)
{
    if (pMenu == nullptr || m_session.Tick(nItem) == -1)
        return;
    QAction* pThis = pMenu->addAction(QStringLiteral("Build this target"));
    pThis->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    pThis->setShortcutVisibleInContextMenu(true);
    pThis->setData(static_cast<int>(CBuildSession::ERowPlan::This));
    QAction* pFromHere = pMenu->addAction(QStringLiteral("Build from here"));
    pFromHere->setData(static_cast<int>(CBuildSession::ERowPlan::FromHere));
}

void CMainDlg::ShowTargetMenu(int nItem, const QPoint& ptGlobal)
{
    // As the system menu: no loop of its own, one at a time. The Menu key
    // can arrive twice (as a key and as a menu request); the second finds
    // the menu open.
    if (m_session.IsBuilding() || (m_pTargetMenu != nullptr && m_pTargetMenu->isVisible()))
        return;
    QMenu* pMenu = new QMenu(this);
    BuildTargetMenu(pMenu, nItem);
    if (pMenu->isEmpty()) {
        delete pMenu;
        return;
    }
    connect(pMenu, &QMenu::triggered, this, [this, nItem](QAction* pChosen) {
        // After the menu has closed: the build runs its own nested loop.
        const auto scope = static_cast<CBuildSession::ERowPlan>(pChosen->data().toInt());
        QMetaObject::invokeMethod(this, [this, nItem, scope] { OnBuildRow(nItem, scope); }, Qt::QueuedConnection);
    });
    connect(pMenu, &QMenu::aboutToHide, pMenu, &QObject::deleteLater);
    m_pTargetMenu = pMenu;
    pMenu->popup(ptGlobal);
}

QMenu* CMainDlg::GetTargetMenu() const
{
    return m_pTargetMenu;
}

void CMainDlg::WatchScript()
{
    if (!m_reloadTimer.isSingleShot()) {
        m_reloadTimer.setSingleShot(true);
        m_reloadTimer.setInterval(150);
        connect(&m_reloadTimer, &QTimer::timeout, this, [this] { OnScriptChangedOnDisk(); });
        connect(&m_scriptWatcher, &QFileSystemWatcher::fileChanged, this, [this] { m_reloadTimer.start(); });
        connect(&m_scriptWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_reloadTimer.start(); });
    }
    const QStringList watched = m_scriptWatcher.files() + m_scriptWatcher.directories();
    if (!watched.isEmpty())
        m_scriptWatcher.removePaths(watched);
    const std::string& strPath = m_session.ScriptPath();
    if (strPath.empty())
        return;
    // An editor that saves by writing a new file and renaming it over the old
    // one ends the watch of the file: its directory tells of the new one.
    const QFileInfo info(QString::fromStdString(strPath));
    if (info.exists())
        m_scriptWatcher.addPath(info.absoluteFilePath());
    m_scriptWatcher.addPath(info.absolutePath());
}

void CMainDlg::OnScriptChangedOnDisk()
{
    if (m_session.IsBuilding()) {
        m_bReloadPending = true;
        return;
    }
    m_bReloadPending = false;
    WatchScript();
    if (!m_session.Reload())
        return;
    const int nCurrent = m_wndList.currentIndex().row();
    ShowTargets(&m_wndList);
    m_wndBanner.SetTitle(QString::fromStdString(m_session.Script().m_szProject));
    m_wndBanner.SetSubtitle(QString::fromStdString(m_session.Script().m_szComments));
    if (nCurrent >= 0 && nCurrent < m_wndList.GetItemCount())
        m_wndList.SelectAndFocus(nCurrent, TRUE);
    m_wndOutput.AppendNote(QStringLiteral("%1 changed on disk and was read again; ticks changed here are kept.")
                               .arg(QFileInfo(QString::fromStdString(m_session.ScriptPath())).fileName()));
}

QString CMainDlg::MissingScriptNotice() const
{
    const QFileInfo info(QString::fromStdString(m_session.ScriptPath()));
    if (m_session.ScriptPath().empty() || info.isFile())
        return QString();
    return QStringLiteral("No %1 in %2\n\nPress Ctrl+O to choose a build script.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

void CMainDlg::OnOpenScript()
{
    if (m_session.IsBuilding())
        return;
    if (m_pOpenDialog != nullptr) {
        m_pOpenDialog->raise();
        m_pOpenDialog->activateWindow();
        return;
    }
    const QFileInfo info(QString::fromStdString(m_session.ScriptPath()));
    QFileDialog* pDialog = new QFileDialog(this, QStringLiteral("Open Build Script"), info.absolutePath(),
                                           QStringLiteral("Build scripts (*.ini);;All files (*)"));
    pDialog->setFileMode(QFileDialog::ExistingFile);
    pDialog->setAcceptMode(QFileDialog::AcceptOpen);
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Over the window, without a loop of its own, as the About box.
    connect(pDialog, &QFileDialog::fileSelected, this, [this](const QString& strPath) { OpenScriptFile(strPath); });
    m_pOpenDialog = pDialog;
    pDialog->open();
}

void CMainDlg::OpenScriptFile(const QString& strPath)
{
    if (m_session.IsBuilding() || strPath.isEmpty())
        return;
    const std::string strOld = m_session.ScriptPath();
    std::string strReason;
    if (!m_session.OpenScript(strPath.toStdString(), &strReason))
        ReportUnsavedTicks(strOld, strReason);
    m_wndOutput.clear();
    ShowTargets(&m_wndList);
    m_wndBanner.SetTitle(QString::fromStdString(m_session.Script().m_szProject));
    m_wndBanner.SetSubtitle(QString::fromStdString(m_session.Script().m_szComments));
    m_session.PrepareEnvironment();
    WatchScript();
    m_wndOutput.AppendNote(QStringLiteral("Opened %1.").arg(QString::fromStdString(m_session.ScriptPath())));
}
