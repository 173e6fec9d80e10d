#include "ui/PaneKeys.h"
#include "ui/MainDlg.h"

#include "exec/BuildReport.h"
#include "exec/ProcessRunner.h"
#include "history/HistoryLocation.h"
#include "res/Icons.h"
#include "res/Strings.h"
#include "platform/debug_output.h"
#include "res/resource.h"
#include "ui/AboutDlg.h"
#include "ui/BuildNotice.h"
#include "ui/DialogBuilder.h"
#include "ui/WorkArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>

#include <string>

CMainDlg::CMainDlg(QWidget* pParent)
    : QDialog(pParent)
    , m_iconApp(LoadIconResource(IDR_MAINFRAME))
{
    BuildDialogFromTemplate(this, IDD_FORGEKIT_DIALOG,
                            { { IDC_OUTPUT, &m_wndOutput }, { IDC_LIST, &m_wndList } });
    m_nPaneFocusPolicy = m_wndOutput.focusPolicy();
    m_wndList.setAccessibleName(QStringLiteral("Targets"));
    // The session keeps the ticks: each change the user makes goes there as
    // it happens, never read back out of the list later.
    connect(&m_wndList, &CXListCtrl::checkChanged, this, [this](int nItem, int nSubItem, int nCheck) {
        if (nSubItem == 0)
            m_session.SetTick(nItem, nCheck);
    });
    ConnectChoosing();
    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, [this] { ShowElapsed(); });

    if (QAbstractButton* pBuild = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_BUILD)))
        connect(pBuild, &QAbstractButton::clicked, this, [this] { OnBuild(); });
    if (QAbstractButton* pStop = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_STOP)))
        connect(pStop, &QAbstractButton::clicked, this, [this] { OnStop(); });
    if (QAbstractButton* pExit = qobject_cast<QAbstractButton*>(GetDlgItem(IDCANCEL)))
        connect(pExit, &QAbstractButton::clicked, this, [this] { reject(); });
    if (QAbstractButton* pDetails = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_DETAILS)))
        connect(pDetails, &QAbstractButton::clicked, this, [this] { OnDetails(); });

    // No window manager lets a program extend its window menu, so the dialog
    // keeps one of its own, on Alt+Space and on a right click in the banner.
    QShortcut* pMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(pMenuKey, &QShortcut::activated, this, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
    // Alt+Space is taken by most window managers for their own menu; F1, the
    // desktop's help key, opens About under every one of them.
    QShortcut* pHelpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(pHelpKey, &QShortcut::activated, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    InstallPaneKeys(this, &m_wndOutput, qobject_cast<QAbstractButton*>(GetDlgItem(IDC_DETAILS)));
    QShortcut* pFailedKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), this);
    connect(pFailedKey, &QShortcut::activated, this, [this] { OnSysCommand(IDM_BUILDFAILED); });
    QShortcut* pCloseKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(pCloseKey, &QShortcut::activated, this, [this] { OnSysCommand(SC_CLOSE); });
    connect(&m_wndBanner, &CBannerWnd::contextMenuRequested, this,
            [this](const QPoint& ptGlobal) { ShowSystemMenu(ptGlobal); });
    // A user who has turned to another window learns that the build is over.
    connect(this, &CMainDlg::BuildEnded, this, [this](const BUILDSUMMARY& summary) {
        NoticeBuildEnded(this, QString::fromStdString(m_session.Script().m_szProject), summary);
    });
}

CMainDlg::~CMainDlg()
{
    // A dialog that was shown and is destroyed without ending still writes
    // its ticks back, as its window's destruction would.
    if (m_bInitialized) {
        m_geometry.SaveSize();
        SaveSelectionsOnce();
    }
}

BOOL CMainDlg::OnInitDialog()
{
    if (m_bInitialized)
        return TRUE;
    m_bInitialized = TRUE;

    // The system menu is built when it opens (BuildSystemMenu).
    setWindowIcon(m_iconApp);
    m_wndList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    InitListColumns(&m_wndList);
    FillItemList(&m_wndList);
    if (!m_session.RestoreNotice().empty())
        m_wndOutput.AppendNote(QString::fromStdString(m_session.RestoreNotice()));
    UpdateDetailsLayout();

    m_wndBanner.SetTitle(QString::fromStdString(m_session.Script().m_szProject));
    m_wndBanner.SetSubtitle(QString::fromStdString(m_session.Script().m_szComments));
    m_wndBanner.SetBannerIcon(LoadIconResource(IDI_BANNER));
    m_wndBanner.ScaleFontHeights(DialogFontScale(IDD_FORGEKIT_DIALOG));
    m_wndBanner.CreateBanner(this);
    m_wndBanner.MoveSiblingsDown(this);
    // The banner made the window taller by its own height but moved every
    // control one pixel further down: laid again on the moved separator, the
    // fold opens at the height that folding gives later.
    UpdateDetailsLayout();

    // A large desktop font can make the unfolded window taller than the
    // screen's work area: the pane gives up the difference first.
    CutPaneToWorkArea(this, GetDlgItem(IDC_DETAILS_GROUP), &m_wndOutput);
    // From here on the window grows from the size it has now, never below it.
    TakeGrowLayout();
    m_geometry.RestoreSize();
    // Placed as it is seen: with the banner, at the size it opens with, and
    // its frame around it.
    CenterWindow();

    m_session.PrepareEnvironment();
    // Every build is recorded; what the history says later comes from its
    // own thread and is queued to the pane.
    m_session.OpenHistory(HistoryDirectory(), [this](const std::string& strLine) {
        QMetaObject::invokeMethod(
            this, [this, strLine] { m_wndOutput.AppendNote(QString::fromStdString(strLine)); }, Qt::QueuedConnection);
    });
    WatchScript();

    if (QWidget* pBuild = GetDlgItem(IDC_BUILD))
        pBuild->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

void CMainDlg::showEvent(QShowEvent* pEvent)
{
    if (!pEvent->spontaneous())
        OnInitDialog();
    // Once placed by OnInitDialog the dialog is not moved again by the base.
    QDialog::showEvent(pEvent);
}

bool CMainDlg::event(QEvent* pEvent)
{
    const bool bResult = QDialog::event(pEvent);
    // A window manager tells the frame's size only once the window is mapped.
    m_geometry.OnWindowEvent();
    return bResult;
}

void CMainDlg::OnSysCommand(UINT nID)
{
    const UINT nCommand = nID & 0xFFF0;
    if (nCommand == IDM_BUILDFAILED) {
        OnBuildFailed();
        return;
    }
    if (nCommand == IDM_ABOUTBOX) {
        ShowAboutBox();
        return;
    }
    if (nCommand == IDM_OPENSCRIPT) {
        OnOpenScript();
        return;
    }
    if (nCommand == SC_CLOSE) {
        if (m_session.Runner() != nullptr || m_session.State() == ESessionState::Asking)
            return; // a child process runs, or the build waits for an answer: the window stays
        done(QDialog::Rejected);
    }
}

void CMainDlg::ShowAboutBox()
{
    // No modal loop: a build running below this call keeps polling its child.
    // One box at a time; asking again brings the open one to the front.
    if (m_pAboutDlg == nullptr) {
        CAboutDlg* pAbout = new CAboutDlg(this);
        // OK, Enter, Esc and the window manager's close all end in finished.
        connect(pAbout, &QDialog::finished, this, [this, pAbout] {
            if (m_pAboutDlg == pAbout)
                m_pAboutDlg = nullptr;
            pAbout->deleteLater();
        });
        m_pAboutDlg = pAbout;
    }
    m_pAboutDlg->show();
    m_pAboutDlg->raise();
    m_pAboutDlg->activateWindow();
}

void CMainDlg::BuildSystemMenu(QMenu* pMenu)
{
    if (pMenu == nullptr)
        return;
    QAction* pClose = pMenu->addAction(QStringLiteral("&Close"));
    pClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    pClose->setShortcutVisibleInContextMenu(true);
    pClose->setData(static_cast<unsigned int>(SC_CLOSE));
    // Only when the history can say what failed, and no build runs.
    QAction* pFailed = pMenu->addAction(QStringLiteral("Build What &Failed"));
    pFailed->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    pFailed->setShortcutVisibleInContextMenu(true);
    pFailed->setData(static_cast<unsigned int>(IDM_BUILDFAILED));
    pFailed->setEnabled(m_session.History() != nullptr && m_session.History()->IsOn() && !m_session.IsBuilding());

    const QString strAbout = LoadResourceString(IDS_ABOUTBOX);
    if (!strAbout.isEmpty()) {
        pMenu->addSeparator();
        QAction* pAbout = pMenu->addAction(strAbout);
        pAbout->setData(static_cast<unsigned int>(IDM_ABOUTBOX));
    }
    QAction* pOpen = pMenu->addAction(QStringLiteral("&Open Script..."));
    pOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    pOpen->setShortcutVisibleInContextMenu(true);
    pOpen->setData(static_cast<unsigned int>(IDM_OPENSCRIPT));
    pOpen->setEnabled(!m_session.IsBuilding());
}

void CMainDlg::ShowSystemMenu(const QPoint& ptGlobal)
{
    // Shown without a loop of its own, as the About box is: a build running
    // below this call keeps reading its child while the menu is open. One
    // menu at a time.
    if (m_pSystemMenu != nullptr && m_pSystemMenu->isVisible())
        return;
    QMenu* pMenu = new QMenu(this);
    BuildSystemMenu(pMenu);
    connect(pMenu, &QMenu::triggered, this, [this](QAction* pChosen) { OnSysCommand(pChosen->data().toUInt()); });
    connect(pMenu, &QMenu::aboutToHide, pMenu, &QObject::deleteLater);
    m_pSystemMenu = pMenu;
    pMenu->popup(ptGlobal);
}

void CMainDlg::closeEvent(QCloseEvent* pEvent)
{
    OnSysCommand(SC_CLOSE);
    if (isVisible())
        pEvent->ignore();
    else
        pEvent->accept();
}

void CMainDlg::reject()
{
    QWidget* pExit = GetDlgItem(IDCANCEL);
    if (pExit != nullptr && !pExit->isEnabled())
        return;
    OnSysCommand(SC_CLOSE);
}

void CMainDlg::EndOnRequest()
{
    // A menu or a box open over the dialog runs a loop of its own that the
    // build waits behind.
    for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* pWindow : windows) {
        QDialog* pDialog = qobject_cast<QDialog*>(pWindow);
        if (pDialog && pDialog != this && pDialog->isVisible())
            pDialog->done(QDialog::Rejected);
    }
    // The session has asked the build to stop already when a signal came;
    // a second stop would kill the step at once instead of letting it
    // clean up.
    if (m_session.State() != ESessionState::Stopping)
        OnStop();
    m_bEndRequested = TRUE;
    // The close guard is for the user: the build stops by itself now.
    done(QDialog::Rejected);
}

void CMainDlg::done(int nResult)
{
    QDialog::done(nResult);
    // The size first: the write-back may wait behind a box.
    m_geometry.SaveSize();
    SaveSelectionsOnce();
}

void CMainDlg::InitListColumns(CXListCtrl* pList)
{
    if (pList == nullptr)
        return;

    const int w = pList->width() - 2 - pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pList);
    pList->InsertColumn(0, QStringLiteral("Target"), LVCFMT_CENTER, w * 16 / 64);
    pList->InsertColumn(1, QStringLiteral("Comments"), LVCFMT_LEFT, w * 38 / 64);
    pList->InsertColumn(2, QStringLiteral("Status"), LVCFMT_CENTER,
                        w - pList->GetColumnWidth(0) - pList->GetColumnWidth(1) - 2);

    m_StatusImages.Create(13, 13, 5, 0);
    m_StatusImages.AddFromResource(QStringLiteral(":/bitmap_130.bmp"), CImageList::kMagenta);
    pList->SetImageList(&m_StatusImages, LVSIL_SMALL);

    CXHeaderCtrl* pHeader = pList->GetHeaderCtrl();
    pList->m_imlHeaderChecks.Create(13, 13, 3, 1);
    pList->m_imlHeaderChecks.AddFromResource(QStringLiteral(":/bitmap_131.bmp"), CImageList::kMagenta);
    pHeader->SetImageList(&pList->m_imlHeaderChecks);

    // "Target" gets an unticked header box; the other columns none.
    for (int i = 0; i < pHeader->GetItemCount(); ++i) {
        HDITEM hdi{};
        hdi.mask = HDI_FORMAT | HDI_IMAGE;
        pHeader->GetItem(i, &hdi);
        hdi.fmt |= HDF_IMAGE;
        hdi.iImage = (i == 0) ? 1 : 0;
        pHeader->SetItem(i, hdi);
    }

    pList->SetColumnFormat(0, LVCFMT_CENTER);
    pList->SetColumnFormat(1, LVCFMT_LEFT);
    pList->SetColumnFormat(2, LVCFMT_CENTER);
}

void CMainDlg::FillItemList(CXListCtrl* pList)
{
    m_session.Load();
    ShowTargets(pList);
}

void CMainDlg::ShowTargets(CXListCtrl* pList)
{
    m_strCaption = QStringLiteral("Forgekit - script by %1 ").arg(QString::fromStdString(m_session.Script().m_szAuthor));
    setWindowTitle(m_strCaption);
    if (pList == nullptr)
        return;
    pList->SetEmptyText(MissingScriptNotice());
    // The header box starts unticked, as at the first start, for a script
    // read again or another one opened.
    pList->SetHeaderCheck(0, 1);

    // Every cell operation repaints its cell; with updates off those repaints
    // are dropped and the list is drawn once at the end.
    pList->setUpdatesEnabled(false);
    pList->DeleteAllItems();
    const int nItems = m_session.TargetCount();
    for (int i = 0; i < nItems; ++i) {
        const CSessionTarget& target = m_session.Target(i);
        pList->InsertItem(i, QString::fromStdString(target.strComponent));
        pList->SetCellCheck(i, 0, target.nCheck);
        pList->SetItemText(i, 1, QString::fromStdString(target.strComments));
        int nImage = kImageNotRun;
        QString strSaid;
        StatusLook(false, EStepResult::NotRun, nImage, strSaid);
        pList->SetCellImage(i, kStatusColumn, nImage);
        pList->SetItemText(i, kStatusColumn, QStringLiteral(" "));
        pList->SetCellAccessibleText(i, kStatusColumn, strSaid);
    }
    pList->setUpdatesEnabled(true);
}

void CMainDlg::UpdateDetailsLayout()
{
    QAbstractButton* pDetails = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_DETAILS));
    const QWidget* pGroup = GetDlgItem(IDC_DETAILS_GROUP);
    const QWidget* pSeparator = GetDlgItem(IDC_SEPARATOR);
    if (pDetails == nullptr || pGroup == nullptr || pSeparator == nullptr)
        return;

    // Folded, the pane lies below the window's edge: it takes no focus, or
    // Tab would land in it and typed keys vanish.
    const bool bUnfolded = pDetails->isChecked();
    if (!bUnfolded && m_wndOutput.hasFocus())
        pDetails->setFocus(Qt::OtherFocusReason);
    m_wndOutput.setFocusPolicy(bUnfolded ? m_nPaneFocusPolicy : Qt::NoFocus);

    // Only the lower edge moves: folded, the group box and the pane lie
    // below it. Edges here are exclusive, as window rectangles are. The
    // group box carries the window's extra height, so unfolding brings back
    // the height the window had when it was folded.
    const QRect rcGroup = pGroup->geometry();
    const QRect rcSeparator = pSeparator->geometry();
    if (pDetails->isChecked())
        m_geometry.SetHeight(rcGroup.y() + rcGroup.height() + 8, true);
    else
        m_geometry.SetHeight(rcSeparator.y() + 2, false);
}

bool CMainDlg::IsUnfolded() const
{
    const QAbstractButton* pDetails = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_DETAILS));
    return pDetails != nullptr && pDetails->isChecked();
}

void CMainDlg::TakeGrowLayout()
{
    struct GROWANCHOR
    {
        int nId;
        unsigned fAnchors;
    };
    static const GROWANCHOR anchors[] = {
        { IDC_LIST, GROW_WIDTH },
        { IDC_BUILD, GROW_MOVE_X },
        { IDC_STOP, GROW_MOVE_X },
        { IDCANCEL, GROW_MOVE_X },
        { IDC_SEPARATOR, GROW_WIDTH },
        { IDC_DETAILS_GROUP, GROW_WIDTH | GROW_HEIGHT },
        { IDC_OUTPUT, GROW_WIDTH | GROW_HEIGHT },
    };
    for (const GROWANCHOR& anchor : anchors)
        m_geometry.Add(GetDlgItem(anchor.nId), anchor.fAnchors);
    // The banner reaches past the right edge by as much as it does now.
    m_geometry.Add(&m_wndBanner, GROW_WIDTH);
    m_geometry.SetUnfoldedEdge(GetDlgItem(IDC_DETAILS_GROUP));
    m_geometry.TakeLayout(IsUnfolded());
}

void CMainDlg::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    m_geometry.OnResized(IsUnfolded());
}

void CMainDlg::CenterWindow()
{
    m_geometry.Center();
}

void CMainDlg::OnDetails()
{
    UpdateDetailsLayout();
}

BOOL CMainDlg::SaveSelections(std::string& strReason)
{
    return m_session.SaveTicks(&strReason) ? TRUE : FALSE;
}

void CMainDlg::SaveSelectionsOnce()
{
    if (m_session.TicksSaved())
        return;
    std::string strReason;
    if (SaveSelections(strReason))
        return;
    ReportUnsavedTicks(m_session.ScriptPath(), strReason);
}

void CMainDlg::ReportUnsavedTicks(const std::string& strPath, const std::string& strReason)
{
    // The script is closing (the tool ends, or another script is opened):
    // this is the one moment left to say that the ticks are lost, and why.
    // An end request (a logout, a closed terminal) must not wait for an
    // answer that may never come.
    const QString strText = QStringLiteral("The selections could not be saved to\n%1\n\n%2.")
                                .arg(QString::fromStdString(strPath), QString::fromStdString(strReason));
    if (m_bEndRequested) {
        DebugOutput(("\n" + strText.toStdString()).c_str());
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Forgeworks"), strText, QMessageBox::Ok);
    box.exec();
}

QWidget* CMainDlg::GetDlgItem(int nId) const
{
    return ::GetDlgItem(this, nId);
}
