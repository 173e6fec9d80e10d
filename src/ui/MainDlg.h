#pragma once
// The main dialog: template 102 with the check-list of build items, the
// buttons, the " Details" fold with the output pane, and the header banner.
// It is a front end of its CBuildSession, which owns the script, the targets
// with their ticks and results, and the build's state: the list shows the
// session's targets and tells it every tick the user changes, and the
// controls follow the session's state (UpdateButtons). The build operations
// behind "&Build" and "&Stop" live in MainDlgBuild.cpp, the window's size and
// place in CWindowGeometry.
#include "controls/ImageList.h"
#include "controls/XListCtrl.h"
#include "platform/basic_types.h"
#include "ui/AboutDlg.h"
#include "ui/BannerWnd.h"
#include "session/BuildSession.h"
#include "ui/ContinueQuestion.h"
#include "ui/MsgOutPut.h"
#include "ui/WindowGeometry.h"

#include <QDialog>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QPointer>
#include <QTimer>

class CProcessRunner;
class QMenu;

typedef unsigned int UINT;

class CMainDlg : public QDialog, private ISessionEvents
{
    Q_OBJECT
public:
    // Builds the dialog's controls from template 102 and binds the pane and
    // the check-list to their places. The script path is fixed here, from
    // the current directory (Session().SetScriptPath changes it before the
    // first show).
    explicit CMainDlg(QWidget* pParent = nullptr);
    ~CMainDlg() override;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // The dialog's initialisation, run once from the first show (show(),
    // open() or exec()); later calls do nothing. Reads the script, fills the
    // list, folds the dialog, centres it, adds the banner and prepares the
    // environment (which makes the base directory current). Returns TRUE.
    BOOL OnInitDialog();
    BOOL IsInitialized() const { return m_bInitialized; }

    // System commands, with the platform's ids: the low four bits don't
    // count. IDM_ABOUTBOX shows the About box (also on F1); SC_CLOSE ends the
    // dialog, unless a child process runs, when it is dropped.
    // Every way of closing comes here.
    void OnSysCommand(UINT nID);
    // The About box, modeless and one at a time; nullptr while none is open.
    CAboutDlg* GetAboutDlg() const { return m_pAboutDlg; }

    // The dialog's own system menu: "&Close" (Alt+F4), a separator, then
    // string 101 as the About command. Entries carry their command id as
    // QAction::data(). ShowSystemMenu opens it at a global position, without
    // waiting for it, and passes the chosen command to OnSysCommand.
    void BuildSystemMenu(QMenu* pMenu);
    void ShowSystemMenu(const QPoint& ptGlobal);

    // Columns "Target", "Comments", "Status" from the list's width, the
    // status image list and the header check-box images. Null: nothing.
    void InitListColumns(CXListCtrl* pList);
    // Reads the script into the session, sets the caption and puts one row
    // per target.
    void FillItemList(CXListCtrl* pList);
    // One row per session target, every Status "not run", and the caption
    // and banner from the script's header.
    void ShowTargets(CXListCtrl* pList);
    // Ctrl+O and the system menu's "&Open Script..." (MainDlgChoose.cpp): a
    // file dialog over the window, while no build runs; the chosen file is
    // opened by OpenScriptFile: the old script's ticks written back, the new
    // one read as a start with that path reads it, the environment and base
    // directory made again.
    void OnOpenScript();
    // Without a script, what the empty list says: the path looked for and
    // the key that chooses one. Empty while the script is there.
    QString MissingScriptNotice() const;
    void OpenScriptFile(const QString& strPath);
    // The script changed on disk (MainDlgChoose.cpp): read again now, or at
    // the end of the build that runs. A line in the pane says so.
    void OnScriptChangedOnDisk();
    // The fold: the dialog's lower edge 8 pixels below the group box when
    // " Details" is ticked, else 2 pixels below the separator's top.
    void UpdateDetailsLayout();

    // The window's growth (WindowGeometry.h).
    QSize GetDefaultSize() const { return m_geometry.DefaultSize(); } // unfolded; invalid before initialisation
    QSize GetGrowth() const { return m_geometry.Growth(); }
    // The write-back of the session's ticks (CBuildSession::SaveTicks), once,
    // when the dialog goes away. FALSE, with the reason in strReason, when
    // the ticks could not be written.
    BOOL SaveSelections(std::string& strReason);

    void OnDetails();

    // Build operations (MainDlgBuild.cpp): thin callers of the session,
    // which makes every decision of a build and reports back through
    // ISessionEvents.
    void OnBuild();
    void OnStop();
    // A build chosen on a row (MainDlgChoose.cpp): its context menu's "Build
    // this target" and "Build from here", and Ctrl+Enter for the first. A row
    // without a box, and any row while a build runs, builds nothing.
    void OnBuildRow(int nItem, CBuildSession::ERowPlan scope);
    // The row's menu, opened without a loop of its own; nothing for a row
    // without a box. Its entries carry their ERowPlan as QAction::data().
    void BuildTargetMenu(QMenu* pMenu, int nItem);
    void ShowTargetMenu(int nItem, const QPoint& ptGlobal);
    QMenu* GetTargetMenu() const; // the last one opened, or nullptr
    // Builds only the targets that failed or were stopped in the script's
    // last recorded build, with pre- and post-build as any build; the pane
    // says so when nothing failed. The window menu's "Build What &Failed"
    // and Ctrl+Shift+B.
    void OnBuildFailed();
    // The controls' states from the session's (ControlStatesFor): the one
    // place that enables and disables them.
    void UpdateButtons();
    // Every row back to the "not run" image, without a time.
    void ResetStatus();

    // The control with the given template id, or nullptr.
    QWidget* GetDlgItem(int nId) const;

    // A request from outside to end the program: menus and boxes opened over
    // the dialog close, a running build stops as "&Stop" stops it, and the
    // dialog ends (also during a build, which then unwinds). Ticks that
    // cannot be written back are reported on the debug output, not in a box.
    void EndOnRequest();

    // Ending the dialog writes the selections back (once).
    void done(int nResult) override;
    // Esc and "E&xit": the close request, only while "E&xit" is enabled.
    void reject() override;

    // The list column that shows each item's result, and the images of
    // bitmap 130 that it shows.
    static constexpr int kStatusColumn = 2;
    static constexpr int kImageSuccess = 0;
    static constexpr int kImageFailure = 1;
    static constexpr int kImageNotRun = 2;
    static constexpr int kImageRunning = 3;
    static constexpr int kImageStopped = 4;
    // A step's look in its row's status cell: the image, and the word
    // assistive technology says ("running" while it runs, otherwise what
    // became of it). ShowStatus puts it there with the time beside it.
    static void StatusLook(bool bRunning, EStepResult result, int& nImage, QString& strSaid);
    void ShowStatus(int nItem, bool bRunning, EStepResult result, const QString& strTime);

    CBuildSession& Session() { return m_session; }
    const CBuildSession& Session() const { return m_session; }
    CXListCtrl& List() { return m_wndList; }
    CMsgOutPut& Output() { return m_wndOutput; }
    CBannerWnd& Banner() { return m_wndBanner; }
    const CImageList& StatusImages() const { return m_StatusImages; }
    // The caption without a build's progress in front of it.
    const QString& Caption() const { return m_strCaption; }

signals:
    // A build is over and the controls are idle again; summary says what
    // became of each target and how long the whole build took. Emitted once
    // per "&Build", after the pane's summary line.
    void BuildEnded(const BUILDSUMMARY& summary);

protected:
    void showEvent(QShowEvent* pEvent) override;
    bool event(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // ISessionEvents: what the session reports, shown in the list, the pane,
    // the caption and the question box.
    void OnStateChanged(ESessionState state) override;
    void OnTargetReached(int nItem) override;
    void OnStepStarting(const BUILDSTEP& step) override;
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;
    void OnEndRequested(int nExitCode) override;
    bool StepProblems(const BUILDSTEP& step, int* pnErrors, int* pnWarnings) override;
    std::string BuildLogPath() override;

    void ShowAboutBox();
    // Centres the frame in the work area, as high as needed for the unfolded
    // window to fit below it (PlaceFrame).
    void CenterWindow();
    bool IsUnfolded() const;
    void TakeGrowLayout();
    void SaveSelectionsOnce();
    // The warning box (or, at an end request, the debug line) for ticks that
    // could not be written back.
    void ReportUnsavedTicks(const std::string& strPath, const std::string& strReason);
    // One build of plan, for every way of starting one.
    void RunPlan(BUILDPLAN plan);
    // The keys and signals of MainDlgChoose.cpp.
    void ConnectChoosing();
    // The script's file and directory, watched for an editor's changes.
    void WatchScript();
    // The running target's Status cell shows how long it has run, once a
    // second; the caption shows the build's progress.
    void ShowElapsed();
    void ShowProgress();

    CMsgOutPut m_wndOutput;
    CBuildSession m_session { this, &m_wndOutput };
    CXListCtrl m_wndList;
    QIcon m_iconApp;
    CImageList m_StatusImages;
    CBannerWnd m_wndBanner;
    CWindowGeometry m_geometry { this, &m_wndList };
    QString m_strCaption;
    QTimer m_elapsedTimer;
    CContinueQuestion m_Question; // the question after a failed step
    int m_nPaneStep = -1;     // the running step's number in the pane's log
    QPointer<CAboutDlg> m_pAboutDlg;
    QPointer<QMenu> m_pSystemMenu; // the last one opened; gone soon after it closes
    QPointer<QMenu> m_pTargetMenu; // the same for a row's menu
    QPointer<QDialog> m_pOpenDialog; // OnOpenScript's, while it is open
    QFileSystemWatcher m_scriptWatcher;
    QTimer m_reloadTimer; // an editor's save comes as several changes
    bool m_bReloadPending = false; // the script changed during a build
    Qt::FocusPolicy m_nPaneFocusPolicy = Qt::StrongFocus; // the pane's own, while unfolded
    BOOL m_bInitialized = FALSE;
    BOOL m_bEndRequested = FALSE; // EndOnRequest: nobody may be there to answer a box
};
