#pragma once
// The check-list: a one-row-selection table whose cells carry a record each
// (check box, image, colours) and are painted entirely by this control, with a
// column header that shows a check box per column.
//
// Check states: a cell's box is -1 (none), 0 (unticked) or 1 (ticked); a column
// header's box is 0 (none), 1 (unticked) or 2 (ticked), kept as the header
// item's image index.
//
// When the user toggles a cell's box with the mouse, the control sends
// (synchronously, QCoreApplication::sendEvent) a CXListCheckBoxEvent of type
// WM_XLISTCTRL_CHECKBOX_CLICKED to its parent widget, if it has one; not for
// SetCellCheck or the header box. Space on the current row toggles its
// Target box as a click there does. Every box the user changes, by a click in
// its cell or through the column's header box, is also told by
// checkChanged(row, column, new state), so whoever keeps the ticks elsewhere
// learns each change as it happens.
#include "controls/CellPainter.h"
#include "controls/ImageList.h"
#include "controls/RepaintPacer.h"
#include "controls/XCellData.h"
#include "controls/XHeaderCtrl.h"
#include "platform/basic_types.h"

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QRect>
#include <QString>
#include <QTableView>

#include <memory>
#include <vector>

class CXListModel;

// Column formats.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
// Image list kinds.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;

// Event type of the check-box notification, registered once at program start.
extern const int WM_XLISTCTRL_CHECKBOX_CLICKED;

// The notification sent to the list's parent: which cell's box the user toggled.
class CXListCheckBoxEvent : public QEvent
{
public:
    CXListCheckBoxEvent(int nItem, int nSubItem);
    int GetItem() const { return m_nItem; }       // the row (wParam)
    int GetSubItem() const { return m_nSubItem; } // the column (lParam)

private:
    int m_nItem;
    int m_nSubItem;
};

class CXListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CXListCtrl(QWidget* pParent = nullptr);
    ~CXListCtrl() override;

    // Columns. All columns are made before the first row. InsertColumn returns
    // the new column's index, -1 for a negative index; a larger index appends.
    // The leftmost column is always inserted left-aligned; SetColumnFormat can
    // change that afterwards.
    int InsertColumn(int nCol, const QString& strHeading, int nFormat, int nWidth);
    BOOL SetColumnFormat(int nCol, int nFormat);
    int GetColumnWidth(int nCol) const; // 0 for an invalid column
    BOOL SetColumnWidth(int nCol, int nWidth); // FALSE for an invalid column; below 0 counts as 0
    int GetColumnCount() const;

    // Rows. InsertItem returns the new row's index, -1 for a negative index or
    // when the row's records cannot be made (the row then stays, without
    // records). A larger index appends.
    int InsertItem(int nItem, const QString& strText);
    BOOL SetItemText(int nItem, int nSubItem, const QString& strText);
    QString GetItemText(int nItem, int nSubItem) const; // empty for an invalid index
    BOOL SetCellImage(int nItem, int nSubItem, int nImage);
    // The image and the text of one cell at once, painted with a later pass
    // of the event loop rather than before the call returns, and paced as
    // PaceRepaint says, so a stream of changes (a build's status, step by
    // step) costs at most one paint per frame.
    BOOL SetCellStatus(int nItem, int nSubItem, int nImage, const QString& strText);
    // Called before a change that is one of a stream (a build scrolling from
    // row to row): a list painted less than a frame ago paints this change
    // with the others of the frame, at its end.
    void PaceRepaint();
    // What assistive technology says for the cell before its text (for an
    // image, what it means); FALSE for an invalid index.
    BOOL SetCellAccessibleText(int nItem, int nSubItem, const QString& strText);
    // What assistive technology says in place of the cell's text (for signs
    // meant for the eye), and the cell's tooltip; empty: none. FALSE for an
    // invalid index.
    BOOL SetCellSpokenText(int nItem, int nSubItem, const QString& strText);
    BOOL SetCellToolTip(int nItem, int nSubItem, const QString& strText);
    BOOL SetCellCheck(int nItem, int nSubItem, int nCheck);
    int GetCellCheck(int nItem, int nSubItem) const; // -1: no box or invalid index
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // The cell's record, for reading; nullptr for an invalid index or a row
    // without records.
    const XCELLDATA* GetCellData(int nItem, int nSubItem) const;

    // The cell's rectangle in viewport coordinates. Column 0 reaches to the left
    // edge of the first later column that has a width. FALSE for an invalid index.
    BOOL GetCellRect(int nItem, int nSubItem, QRect& rect) const;
    // Repaints the cell and the grid lines around it before it returns (nothing
    // under a paint lock, setUpdatesEnabled(false), nor for a cell scrolled
    // out of view).
    void RedrawCell(int nItem, int nSubItem);
    // The same, deferred to the next paint.
    void InvalidateCell(int nItem, int nSubItem);

    // The header check box of a column; -1 (Get) or FALSE (Set) for an invalid
    // column.
    int GetHeaderCheck(int nSubItem) const;
    BOOL SetHeaderCheck(int nSubItem, int nCheckState);
    // Rows whose cell in the column is ticked; 0 for an invalid column.
    int CountCheckedCells(int nSubItem) const;
    // A column that shows a header box gets it ticked when at least one of its
    // cells has a box and every cell with a box is ticked, unticked otherwise.
    // Rows without a box (or without records) do not count. The header item
    // is written (and so painted again) only when its box changes.
    void SyncHeaderCheck(int nSubItem);

    void LoadSystemColors();
    void AttachHeader();
    BOOL IsHeaderAttached() const { return m_bHeaderAttached; }
    CXHeaderCtrl* GetHeaderCtrl() { return m_pHeader; }
    const CXHeaderCtrl* GetHeaderCtrl() const { return m_pHeader; }

    // The image list of cell images (LVSIL_SMALL); not owned. Returns the
    // previous one; other kinds are not kept and give nullptr.
    CImageList* SetImageList(CImageList* pList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;

    DWORD SetExtendedStyle(DWORD dwExStyle); // returns the previous styles
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    // Whether the selected row stays marked (InactiveSelectionColor) without the focus.
    void SetShowSelAlways(BOOL bShow);
    BOOL GetShowSelAlways() const { return m_bShowSelAlways; }

    // Scrolls the row into view; with bPartialOK a partly visible row is left
    // where it is. FALSE for an invalid row.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetFirstSelected() const; // -1 when no row is selected
    BOOL SelectAndFocus(int nItem, BOOL bEnsureVisible);
    // What the list says while it has no rows; empty: the usual notice.
    void SetEmptyText(const QString& strText);
    const QString& GetEmptyText() const { return m_strEmptyText; }

    // Number of cells painted since the last reset.
    int GetPaintedCellCount() const { return m_nPaintedCells; }
    void ResetPaintedCellCount() { m_nPaintedCells = 0; }

    // The header check-box images (0 none, 1 unticked, 2 ticked); owned here,
    // filled by the dialog and handed to the header.
    CImageList m_imlHeaderChecks;

    BOOL m_bEllipsis = TRUE; // texts too long for their cell end in "..."
    int m_nTextMargin = 5;   // free pixels on each side of a plain cell's text
    QColor m_crBtnFace;       // grid lines
    QColor m_crHighlight;     // selected row
    QColor m_crHighlightText; // text of the selected row
    QColor m_crWindow;        // default cell background, empty areas
    QColor m_crWindowText;    // default cell text, the empty-list notice

    // The box of a cell toggled as a click in it toggles it: redrawn, told
    // to assistive technology, checkChanged, the parent's notification and the
    // header box. FALSE, and nothing changes, for a cell without a box.
    BOOL ToggleCellCheck(int nItem, int nSubItem);
    // The rectangle of the focus frame in viewport coordinates: the current
    // row inside its grid lines, while the list has the keyboard focus and
    // the keyboard has been used (the focus came by Tab or a key was pressed
    // here). FALSE when no frame is drawn.
    BOOL GetFocusFrameRect(QRect& rect) const;

signals:
    void checkChanged(int nItem, int nSubItem, int nCheck);
    // The user asked for a row's menu: a right click on a row with records,
    // the Menu key or Shift+F10 on the current one. ptGlobal is where the
    // menu opens. Never for a place without a row.
    void rowMenuRequested(int nItem, const QPoint& ptGlobal);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    // Home and End go to the first and the last row, as in a list.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    // Makes the records of a new row; nullptr when they cannot be had.
    virtual std::unique_ptr<XCELLDATA[]> AllocateCellRecords(int nCount);
    // A click on a column header: flips its box and every box of the column;
    // a column without any cell box keeps its header box unticked.
    // Always FALSE, so others may act on the same click.
    BOOL OnColumnClick(int nSubItem);
    // The cell's own colours turned into the ones it is drawn with.
    void GetCellColors(int nItem, int nSubItem, QColor& crText, QColor& crBack) const;
    // Paints one cell into its rectangle.
    void DrawCell(QPainter& painter, int nItem, int nSubItem, const QRect& rcCell);

private:
    BOOL IsValidCell(int nItem, int nSubItem) const;
    int GridWidth() const;
    QRect RawCellRect(int nItem, int nSubItem) const;
    // The cell with its grid lines, when painting it now would show anything.
    BOOL CellPaintRect(int nItem, int nSubItem, QRect& rc) const;
    void UpdateRowHeight();
    void EraseOutsideRows(QPainter& painter, const QRect& rcClip, int nLastRow);
    void DrawGridLines(QPainter& painter, int nFirstRow, int nLastRow);
    void PaintEmptyNotice(QPainter& painter, const QRect& rcClip);
    void NotifyCheckBoxClicked(int nItem, int nSubItem);
    // Tells assistive technology that a cell's name or check state changed.
    void NotifyAccessible(int nItem, int nSubItem, QAccessible::Event event);
    int FindRowWithRecords(int nFrom, int nKey, int nFallback) const;
    void UpdateSelectedRow();
    void UpdateRow(int nRow);
    void RequestRowMenuFromKeyboard();

    CXListModel* m_pModel = nullptr;
    CRepaintPacer* m_pPacer = nullptr; // child of the viewport, owned by Qt
    CXHeaderCtrl* m_pHeader = nullptr; // child widget, owned by Qt
    BOOL m_bHeaderAttached = FALSE;
    CImageList* m_pSmallImages = nullptr;
    DWORD m_dwExStyle = 0;
    BOOL m_bShowSelAlways = TRUE;
    int m_nPaintedCells = 0;
    BOOL m_bKeyboardCues = FALSE; // GetFocusFrameRect
    QString m_strEmptyText;
};
