#pragma once
// The main dialog: template 102 with the check-list of build items, the
// buttons, the " Details" fold with the output pane, and the header banner.
// It owns every long-lived object of a run. The build operations behind
// "&Build" and "&Stop" live in MainDlgBuild.cpp.
#include "controls/ImageList.h"
#include "controls/XListCtrl.h"
#include "exec/BuildEngine.h"
#include "platform/basic_types.h"
#include "script/BuildScript.h"
#include "ui/AboutDlg.h"
#include "ui/BannerWnd.h"
#include "ui/GrowLayout.h"
#include "ui/MsgOutPut.h"

#include <QDialog>
#include <QIcon>
#include <QMargins>
#include <QPointer>

class CProcessRunner;
class QMenu;

typedef unsigned int UINT;

class CMainDlg : public QDialog, private IBuildEvents
{
    Q_OBJECT
public:
    // Builds the dialog's controls from template 102 and binds the pane and
    // the check-list to their places. The script path is fixed here, from
    // the current directory.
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
    // dialog, unless a child process runs (m_pRunner set), when it is dropped.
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
    // Reads the script, sets the caption and puts one row per record.
    void FillItemList(CXListCtrl* pList);
    // The fold: the dialog's lower edge 8 pixels below the group box when
    // " Details" is ticked, else 2 pixels below the separator's top.
    void UpdateDetailsLayout();

    // Growth. Once initialised, the window may be made wider in both states
    // and taller while unfolded, never smaller than it starts: extra width
    // goes to the list's "Comments" column, the separator, the group box and
    // the pane, and the buttons keep their distance to the right edge; extra
    // height goes to the group box and the pane, so the fold rule above still
    // sets the lower edge. The growth is kept per user (WindowSettings.h) and
    // comes back at the next start, folded as always.
    QSize GetDefaultSize() const { return m_sizeDefault; } // unfolded; invalid before initialisation
    QSize GetGrowth() const { return QSize(m_nGrowX, m_nGrowY); }
    // Writes the tick of every record with a box into the record's own
    // section; a row without a box keeps the value the file holds. Called
    // once, when the dialog goes away. FALSE, with the reason in strReason,
    // when the ticks could not be written; a script that is gone is no
    // failure: it is left gone and a debug line says so.
    BOOL SaveSelections(std::string& strReason);

    void OnDetails();

    // Build operations (MainDlgBuild.cpp): thin callers of m_Engine, which
    // makes every decision of a build and reports back through IBuildEvents.
    void OnBuild();
    void OnStop();
    BOOL RunScript(const char* pszCommand, int nItem);
    // The idle state when bForceIdle is TRUE or neither a child runs nor a
    // build is in progress; the running state otherwise. A build enters the
    // running state once, at its start, and keeps it between its steps.
    void UpdateButtons(BOOL bForceIdle);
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

    CMsgOutPut m_wndOutput;
    CBuildEngine m_Engine { this, &m_wndOutput };
    // The engine's stop request, under the dialog's own name.
    BOOL& m_bStopRequested = m_Engine.m_bStopRequested;
    CXListCtrl m_wndList;
    QIcon m_hIcon;
    CBuildScript m_Script;
    CProcessRunner* m_pRunner = nullptr;
    CImageList m_StatusImages;
    // The list column that shows each item's result, and the images of
    // bitmap 130 that it shows.
    static constexpr int kStatusColumn = 2;
    static constexpr int kImageSuccess = 0;
    static constexpr int kImageFailure = 1;
    static constexpr int kImageNotRun = 2;
    static constexpr int kImageRunning = 3;
    CBannerWnd m_wndBanner;
    // A step's look in its row's status cell: the image, and the word
    // assistive technology says ("running" while it runs, otherwise what
    // became of it). ShowStatus puts it there with the time beside it.
    static void StatusLook(bool bRunning, EStepResult result, int& nImage, QString& strSaid);
    void ShowStatus(int nItem, bool bRunning, EStepResult result, const QString& strTime);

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
    // IBuildEvents: what the engine reports, shown in the list and the pane.
    void OnTargetReached(int nItem) override;
    void OnStepStarting(const BUILDSTEP& step, CProcessRunner* pRunner) override;
    void OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds) override;
    BOOL AskContinue(const BUILDSTEP& step, DWORD dwCode) override;
    void OnBuildEnded(const BUILDSUMMARY& summary) override;
    BUILDPLAN MakePlan() const;

    void ShowAboutBox();
    // Centres the frame in the work area, as high as needed for the unfolded
    // window to fit below it (PlaceFrame).
    void CenterWindow();
    void SetDialogHeight(int nHeight, bool bUnfolded);
    bool IsUnfolded() const;
    void TakeGrowLayout();
    void RestoreSize();
    void ApplyGrowth(int nGrowX, int nGrowY);
    int UnfoldedHeight() const;
    void SaveSelectionsOnce();
    void SaveSize() const;

    BOOL m_bBuilding = FALSE; // inside OnBuild
    int m_nPaneStep = -1;     // the running step's number in the pane's log
    QPointer<CAboutDlg> m_pAboutDlg;
    QPointer<QMenu> m_pSystemMenu; // the last one opened; gone soon after it closes
    Qt::FocusPolicy m_nPaneFocusPolicy = Qt::StrongFocus; // the pane's own, while unfolded
    BOOL m_bInitialized = FALSE;
    BOOL m_bSelectionsSaved = FALSE;
    BOOL m_bEndRequested = FALSE; // EndOnRequest: nobody may be there to answer a box
    // Growth from the default size, valid once the banner is in and the
    // layout taken: before that the frame follows only the fold and the banner.
    CGrowLayout m_growLayout;
    QSize m_sizeDefault;
    int m_nGrowX = 0;
    int m_nGrowY = 0;
    BOOL m_bPlacePending = FALSE; // placed before the frame's size was known
    QPoint m_ptPlaced;            // where CenterWindow put the client area
};

// The top-left corner of a window's frame (the client plus the window
// manager's margins) centred in the work area, moved up when the window's
// unfolded height would reach below the work area, and never above or left
// of it.
QPoint PlaceFrame(const QRect& rcWork, const QMargins& frame, const QSize& sizeClient, int nUnfoldedHeight);
