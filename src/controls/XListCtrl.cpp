/*
 * A table view that behaves like a classic report list with check boxes, images and cell colours,
 * and paints every pixel of its viewport itself. Texts and cell records live in the model; column
 * formats and the column check boxes live in the header, and painting reads both. Most setters
 * write to the model first, then repaint the cell and tell assistive technology. A tick, whether
 * by mouse, keyboard or call, ends in SyncHeaderCheck, while a click on a heading goes the other
 * way and sets the whole column. A row can exist without records; it is drawn in the list's
 * colours, but mouse, keyboard and menu handling pass it by.
 */
#include "controls/XListCtrl.h"

#include "controls/XListModel.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <new>

// Registered during static initialisation, before any window exists, and kept
// for the whole run.
const int WM_XLISTCTRL_CHECKBOX_CLICKED = QEvent::registerEventType();

// Carries the row and column of the ticked cell to the parent widget, which recognises it by its
// registered event type.
CXListCheckBoxEvent::CXListCheckBoxEvent(int nItem, int nSubItem)
    : QEvent(static_cast<QEvent::Type>(WM_XLISTCTRL_CHECKBOX_CLICKED)), m_nItem(nItem), m_nSubItem(nSubItem)
{
}

// The order of the steps counts. The model is set before AttachHeader, because the view hands its
// current model to a header that has none, and without it the header would have no columns.
CXListCtrl::CXListCtrl(QWidget* pParent)
    : QTableView(pParent)
{
    LoadSystemColors();
    m_pModel = new CXListModel(this);
    setModel(m_pModel);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setDragEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Every pixel of the viewport is painted here: cells by the cell painters,
    // the rest in the window colour.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A scroll moves the bar with the rows.
    m_pPacer = new CRepaintPacer(viewport(), {viewport(), verticalScrollBar(), horizontalScrollBar()});

    AttachHeader();
    UpdateRowHeight();
}

CXListCtrl::~CXListCtrl()
{
    // The header outlives this object's members; it must not keep pointing at
    // the image list that goes first.
    if (m_pHeader && m_pHeader->GetImageList() == &m_imlHeaderChecks)
        m_pHeader->SetImageList(nullptr);
}

void CXListCtrl::AttachHeader()
{
    if (m_bHeaderAttached)
        return;
    m_pHeader = new CXHeaderCtrl(this);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->setSectionsMovable(false);
    m_pHeader->setHighlightSections(false);
    m_pHeader->setStretchLastSection(false);
    // Lets a column shrink to nothing; GetCellRect and the grid lines expect such columns.
    m_pHeader->setMinimumSectionSize(0);
    m_pHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The view deletes the header it had before and becomes the owner of this one.
    setHorizontalHeader(m_pHeader);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int nSection) { OnColumnClick(nSection); });
    m_bHeaderAttached = TRUE;
}

// The colours come from the Active group, so the list does not change its look when the window
// goes to the background. Colours already stored in cell records are not touched by a later call.
void CXListCtrl::LoadSystemColors()
{
    const QPalette& pal = palette();
    m_crBtnFace = pal.color(QPalette::Active, QPalette::Button);
    m_crHighlight = pal.color(QPalette::Active, QPalette::Highlight);
    m_crHighlightText = pal.color(QPalette::Active, QPalette::HighlightedText);
    m_crWindow = pal.color(QPalette::Active, QPalette::Base);
    m_crWindowText = pal.color(QPalette::Active, QPalette::Text);
}

// ---------------------------------------------------------------- columns

int CXListCtrl::InsertColumn(int nCol, const QString& strHeading, int nFormat, int nWidth)
{
    if (nCol < 0)
        return -1;
    const int nCount = GetColumnCount();
    // A position past the end appends: with 3 columns, 10 becomes 3, and that is the index
    // returned.
    if (nCol > nCount)
        nCol = nCount;
    // The model goes first, because its signal is what makes the header grow; SetItem refuses a
    // column the header does not have yet.
    if (!m_pModel->InsertColumn(nCol, strHeading))
        return -1;
    HDITEM item;
    item.mask = HDI_FORMAT;
    // The first column starts left-aligned whatever the caller asks for. SetColumnFormat makes no
    // such exception later. HDF_STRING is needed for the heading to be drawn at all.
    item.fmt = HDF_STRING | (nCol == 0 ? HDF_LEFT : (nFormat & HDF_JUSTIFYMASK));
    m_pHeader->SetItem(nCol, item);
    m_pHeader->resizeSection(nCol, qMax(0, nWidth));
    return nCol;
}

// Reads the format, swaps the alignment bits and writes it back, so that HDF_STRING and the other
// flags survive: 0x4000 set to HDF_RIGHT becomes 0x4001. GetItem also serves as the check of the
// index.
BOOL CXListCtrl::SetColumnFormat(int nCol, int nFormat)
{
    HDITEM item;
    item.mask = HDI_FORMAT;
    if (!m_pHeader->GetItem(nCol, &item))
        return FALSE;
    item.fmt = (item.fmt & ~HDF_JUSTIFYMASK) | (nFormat & HDF_JUSTIFYMASK);
    if (!m_pHeader->SetItem(nCol, item))
        return FALSE;
    // The header repaints only its own item. The cells take their alignment from the same format,
    // so they must be painted again too.
    viewport()->update();
    return TRUE;
}

int CXListCtrl::GetColumnWidth(int nCol) const
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return 0;
    return m_pHeader->sectionSize(nCol);
}

BOOL CXListCtrl::SetColumnWidth(int nCol, int nWidth)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    m_pHeader->resizeSection(nCol, qMax(0, nWidth));
    return TRUE;
}

int CXListCtrl::GetColumnCount() const
{
    // Calls that arrive before AttachHeader has made the header see no columns.
    return m_pHeader ? m_pHeader->GetItemCount() : 0;
}

// ---------------------------------------------------------------- rows

std::unique_ptr<XCELLDATA[]> CXListCtrl::AllocateCellRecords(int nCount)
{
    // At least one record is allocated, because InsertItem writes to record 0 even when the list
    // has no columns yet. When memory runs out the result is null rather than an exception.
    return std::unique_ptr<XCELLDATA[]>(new (std::nothrow) XCELLDATA[static_cast<size_t>(qMax(1, nCount))]);
}

int CXListCtrl::InsertItem(int nItem, const QString& strText)
{
    if (nItem < 0)
        return -1;
    // From here on the row number the model returns is used, not the one asked for.
    const int nRow = m_pModel->InsertRow(nItem, strText);
    if (nRow < 0)
        return nRow;
    const int nColumns = GetColumnCount();
    std::unique_ptr<XCELLDATA[]> pRecords = AllocateCellRecords(nColumns);
    if (!pRecords)
        return -1; // the row stays, without records
    // Only the first cell is given the list's own colours; the others keep what the XCELLDATA
    // constructor set. All of this must be done before the records are handed over, as pRecords is
    // empty afterwards.
    pRecords[0].crText = m_crWindowText;
    pRecords[0].crBack = m_crWindow;
    pRecords[0].nImage = -1;
    m_pModel->AttachRecords(nRow, std::move(pRecords), nColumns);
    return nRow;
}

BOOL CXListCtrl::IsValidCell(int nItem, int nSubItem) const
{
    return nItem >= 0 && nItem < GetItemCount() && nSubItem >= 0 && nSubItem < GetColumnCount();
}

BOOL CXListCtrl::SetItemText(int nItem, int nSubItem, const QString& strText)
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    const BOOL bResult = m_pModel->SetText(nItem, nSubItem, strText);
    // Repaints at once rather than at the next pass, so a caller in a busy loop sees each change
    // without returning to the event loop. While updates are held the call paints nothing, and the
    // cell appears when they are switched on again.
    RedrawCell(nItem, nSubItem);
    return bResult;
}

QString CXListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (!IsValidCell(nItem, nSubItem))
        return QString();
    return m_pModel->GetText(nItem, nSubItem);
}

BOOL CXListCtrl::SetCellImage(int nItem, int nSubItem, int nImage)
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    m_pModel->SetImage(nItem, nSubItem, nImage);
    RedrawCell(nItem, nSubItem);
    return TRUE;
}

BOOL CXListCtrl::SetCellStatus(int nItem, int nSubItem, int nImage, const QString& strText)
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    // Must come before the model is touched: a change in the model can itself mark the view for
    // painting, and that is what the hold has to prevent.
    PaceRepaint();
    m_pModel->SetImage(nItem, nSubItem, nImage);
    const BOOL bResult = m_pModel->SetText(nItem, nSubItem, strText);
    // Queued, unlike in SetCellImage and SetItemText, so that a stream of status changes shares
    // one paint.
    InvalidateCell(nItem, nSubItem);
    return bResult;
}

BOOL CXListCtrl::SetCellAccessibleText(int nItem, int nSubItem, const QString& strText)
{
    // Assistive technology is told only when the model has taken the text.
    if (!IsValidCell(nItem, nSubItem) || !m_pModel->SetAccessibleText(nItem, nSubItem, strText))
        return FALSE;
    NotifyAccessible(nItem, nSubItem, QAccessible::NameChanged);
    return TRUE;
}

BOOL CXListCtrl::SetCellSpokenText(int nItem, int nSubItem, const QString& strText)
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    // Every status change clears it: one that finds it clear costs nothing,
    // also over a list of 100,000 rows.
    if (m_pModel->SpokenText(nItem, nSubItem) == strText)
        return TRUE;
    if (!m_pModel->SetSpokenText(nItem, nSubItem, strText))
        return FALSE;
    NotifyAccessible(nItem, nSubItem, QAccessible::NameChanged);
    return TRUE;
}

BOOL CXListCtrl::SetCellToolTip(int nItem, int nSubItem, const QString& strText)
{
    return IsValidCell(nItem, nSubItem) && m_pModel->SetToolTipText(nItem, nSubItem, strText) ? TRUE : FALSE;
}

// A change made by the program: no checkChanged signal and no event to the parent, unlike
// ToggleCellCheck. A slot on checkChanged can therefore call this without setting itself off
// again.
BOOL CXListCtrl::SetCellCheck(int nItem, int nSubItem, int nCheck)
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    if (!m_pModel->SetCheck(nItem, nSubItem, nCheck))
        return FALSE;
    RedrawCell(nItem, nSubItem);
    NotifyAccessible(nItem, nSubItem, QAccessible::StateChanged);
    SyncHeaderCheck(nSubItem);
    return TRUE;
}

int CXListCtrl::GetCellCheck(int nItem, int nSubItem) const
{
    if (!IsValidCell(nItem, nSubItem))
        return -1;
    const XCELLDATA* pRecord = m_pModel->GetRecord(nItem, nSubItem);
    // -1 covers three cases that callers cannot tell apart: an invalid cell, a row without records
    // and a cell without a box.
    return pRecord ? pRecord->nCheck : -1;
}

BOOL CXListCtrl::DeleteAllItems()
{
    m_pModel->RemoveAllRows();
    // With the rows gone no column has a box left, so a ticked heading falls back to unticked.
    for (int nCol = 0; nCol < GetColumnCount(); ++nCol)
        SyncHeaderCheck(nCol);
    return TRUE;
}

int CXListCtrl::GetItemCount() const
{
    return m_pModel->GetRowCount();
}

const XCELLDATA* CXListCtrl::GetCellData(int nItem, int nSubItem) const
{
    if (!IsValidCell(nItem, nSubItem))
        return nullptr;
    return m_pModel->GetRecord(nItem, nSubItem);
}

// ---------------------------------------------------------------- geometry

int CXListCtrl::GridWidth() const
{
    return (m_dwExStyle & LVS_EX_GRIDLINES) ? 1 : 0;
}

// The cell without its grid line, which takes the last pixel column and row: a cell 100 by 20
// gives 99 by 19. A column of width 0 would come out at -1, hence the lower limit.
QRect CXListCtrl::RawCellRect(int nItem, int nSubItem) const
{
    const int nGrid = GridWidth();
    return QRect(columnViewportPosition(nSubItem), rowViewportPosition(nItem),
                 qMax(0, columnWidth(nSubItem) - nGrid), qMax(0, rowHeight(nItem) - nGrid));
}

// The rectangle that painting and hit testing share; change it and both change. Only column 0
// differs from the raw cell, and only when there is a second column.
BOOL CXListCtrl::GetCellRect(int nItem, int nSubItem, QRect& rect) const
{
    if (!IsValidCell(nItem, nSubItem))
        return FALSE;
    rect = RawCellRect(nItem, nSubItem);
    const int nColumns = GetColumnCount();
    if (nSubItem != 0 || nColumns < 2)
        return TRUE;
    // Column 0 reaches to the first later column that has a width.
    int nRight = columnViewportPosition(1);
    // If every later column has width 0, nRight keeps the position of column 1, which is where
    // column 0 ends.
    for (int nCol = 1; nCol < nColumns; ++nCol) {
        if (columnWidth(nCol) > 0) {
            nRight = columnViewportPosition(nCol);
            break;
        }
    }
    // Both ends are viewport positions, so scrolling cancels out: with column 0 at -30 and the
    // next at 70 under a 1 pixel grid, the width is 70 - 1 + 30 = 99.
    rect.setWidth(qMax(0, nRight - GridWidth() - rect.left()));
    return TRUE;
}

void CXListCtrl::NotifyAccessible(int nItem, int nSubItem, QAccessible::Event event)
{
    // Nothing to do (and no interfaces made) while no assistive technology
    // listens.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* pTable = pList ? pList->tableInterface() : nullptr;
    QAccessibleInterface* pCell = pTable ? pTable->cellAt(nItem, nSubItem) : nullptr;
    if (pCell == nullptr)
        return;
    // A state change needs its own event class, which says which state changed and not its new
    // value; the listener asks the cell for that. The events can live on the stack because they
    // are delivered before updateAccessibility returns.
    if (event == QAccessible::StateChanged) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent change(pCell, changed);
        QAccessible::updateAccessibility(&change);
    } else {
        QAccessibleEvent change(pCell, event);
        QAccessible::updateAccessibility(&change);
    }
}

// Paints before it returns. InvalidateCell finds the same rectangle but leaves the painting to the
// next pass.
void CXListCtrl::RedrawCell(int nItem, int nSubItem)
{
    QRect rc;
    if (CellPaintRect(nItem, nSubItem, rc))
        viewport()->repaint(rc);
}

void CXListCtrl::PaceRepaint()
{
    m_pPacer->Hold();
}

void CXListCtrl::InvalidateCell(int nItem, int nSubItem)
{
    QRect rc;
    if (CellPaintRect(nItem, nSubItem, rc))
        viewport()->update(rc);
}

// FALSE means there is nothing to paint, not that something failed; rc may have been written to
// all the same.
BOOL CXListCtrl::CellPaintRect(int nItem, int nSubItem, QRect& rc) const
{
    // Under a paint lock a repaint does nothing; skip finding the cell too,
    // whose row position costs a walk over the rows after every insertion.
    if (!updatesEnabled() || !isVisible())
        return FALSE;
    if (!GetCellRect(nItem, nSubItem, rc))
        return FALSE;
    // Take in the grid lines around the cell, and nothing of its neighbours.
    const int nGrid = GridWidth();
    // With a 1 pixel grid, a cell at (100, 20) of 99 by 19 grows to x 99 to 199 and y 19 to 39.
    // Those extra pixels are grid lines, which lie outside every cell rectangle, so paintEvent
    // does not draw the neighbours again.
    rc.adjust(-nGrid, -nGrid, nGrid, nGrid);
    // A cell scrolled out of view has nothing to show. Asking for a repaint
    // of it anyway would still paint whatever else waits in the window (the
    // header, say) before returning.
    rc &= viewport()->rect();
    return !rc.isEmpty();
}

// The tallest of text, check box and image, plus 4 pixels: a 15 pixel font with 16 pixel images
// gives rows of 20. Must run again whenever the font or the image list changes.
void CXListCtrl::UpdateRowHeight()
{
    const QFontMetrics fm(font());
    int nContent = qMax(fm.height(), CXHeaderCtrl::kCheckBoxSize);
    if (m_pSmallImages)
        nContent = qMax(nContent, m_pSmallImages->GetImageSize().height());
    verticalHeader()->setDefaultSectionSize(nContent + 4);
}

// ---------------------------------------------------------------- header box

int CXListCtrl::GetHeaderCheck(int nSubItem) const
{
    HDITEM item;
    item.mask = HDI_IMAGE;
    // -1 says there is no such column, 0 that the column has no box. Callers treat the two alike
    // but must test for both.
    if (nSubItem < 0 || nSubItem >= GetColumnCount() || !m_pHeader->GetItem(nSubItem, &item))
        return -1;
    return item.iImage;
}

BOOL CXListCtrl::SetHeaderCheck(int nSubItem, int nCheckState)
{
    if (nSubItem < 0 || nSubItem >= GetColumnCount())
        return FALSE;
    HDITEM item;
    // Only the image is named, so the heading's text, format and width stay. Setting 0 takes the
    // box away, and SyncHeaderCheck then leaves the column alone.
    item.mask = HDI_IMAGE;
    item.iImage = nCheckState;
    m_pHeader->SetItem(nSubItem, item);
    return TRUE;
}

int CXListCtrl::CountCheckedCells(int nSubItem) const
{
    if (nSubItem < 0 || nSubItem >= GetColumnCount())
        return 0;
    return m_pModel->CountTicked(nSubItem);
}

// Derives the heading's box from the cells. Three boxes with two ticked give 1, all three ticked
// give 2, and a column without any boxes gives 1. A heading that has no box is never given one
// here.
void CXListCtrl::SyncHeaderCheck(int nSubItem)
{
    const int nState = GetHeaderCheck(nSubItem);
    if (nState == 0 || nState == -1)
        return;
    // Rows without a box have no say: ticked when there is a box at all and
    // every box is ticked.
    const int nBoxes = m_pModel->CountBoxes(nSubItem);
    const int nNew = nBoxes > 0 && m_pModel->CountTicked(nSubItem) == nBoxes ? 2 : 1;
    // Most ticks leave the header box as it is. Writing it anyway marks the
    // header for painting, and the next cell repainted at once paints the
    // header with it: a loop over a long column would paint the header once
    // per row.
    if (nNew != nState)
        SetHeaderCheck(nSubItem, nNew);
}

// Sets every box in the column to the heading's new state. The work is done here, and the result
// is FALSE on every path. The parent receives no check-box event for these cells; only
// checkChanged reports them.
BOOL CXListCtrl::OnColumnClick(int nSubItem)
{
    const int nOld = GetHeaderCheck(nSubItem);
    if (nOld == 0 || nOld == -1)
        return FALSE;
    // With no box in the column there is nothing to tick; the header box
    // stays unticked rather than claim a state no row has.
    if (m_pModel->CountBoxes(nSubItem) == 0)
        return FALSE;
    const int nNew = (nOld == 1) ? 2 : 1;
    SetHeaderCheck(nSubItem, nNew);
    m_pHeader->viewport()->repaint(); // the header box changes before the cells
    // Slots on checkChanged run inside the loop below, and the row count is taken once before it,
    // so they must not add or remove rows.
    const int nRows = GetItemCount();
    for (int nRow = 0; nRow < nRows; ++nRow) {
        const XCELLDATA* pRecord = m_pModel->GetRecord(nRow, nSubItem);
        if (!pRecord || pRecord->nCheck == -1)
            continue;
        // Compared before SetCheck writes the new value, so that checkChanged is sent only for
        // cells that really change. Heading states 1 and 2 match cell states 0 and 1, hence the -
        // 1.
        const bool bChanged = pRecord->nCheck != nNew - 1;
        m_pModel->SetCheck(nRow, nSubItem, nNew - 1);
        RedrawCell(nRow, nSubItem);
        NotifyAccessible(nRow, nSubItem, QAccessible::StateChanged);
        if (bChanged)
            emit checkChanged(nRow, nSubItem, nNew - 1);
    }
    return FALSE;
}

// ---------------------------------------------------------------- styles

CImageList* CXListCtrl::SetImageList(CImageList* pList, int nImageListType)
{
    // Only the small list is kept. Any other type changes nothing and returns null, which is also
    // the answer when there was no list before.
    if (nImageListType != LVSIL_SMALL)
        return nullptr;
    CImageList* pOld = m_pSmallImages;
    m_pSmallImages = pList;
    UpdateRowHeight();
    viewport()->update();
    return pOld;
}

CImageList* CXListCtrl::GetImageList(int nImageListType) const
{
    return nImageListType == LVSIL_SMALL ? m_pSmallImages : nullptr;
}

// Replaces the whole set of style bits instead of adding to it; to switch on one style, combine it
// with the value this returns.
DWORD CXListCtrl::SetExtendedStyle(DWORD dwExStyle)
{
    const DWORD dwOld = m_dwExStyle;
    m_dwExStyle = dwExStyle;
    // Keeps the view's own cell rectangles (used for selection updates) equal
    // to ours.
    setShowGrid((dwExStyle & LVS_EX_GRIDLINES) != 0);
    viewport()->update();
    return dwOld;
}

void CXListCtrl::SetShowSelAlways(BOOL bShow)
{
    m_bShowSelAlways = bShow;
    // The selected row's colours depend on this setting, so that row alone is marked for painting.
    UpdateSelectedRow();
}

// ---------------------------------------------------------------- selection

BOOL CXListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    const int nTop = rowViewportPosition(nItem);
    const int nBottom = nTop + rowHeight(nItem);
    const int nViewHeight = viewport()->height();
    if (nTop >= 0 && nBottom <= nViewHeight)
        return TRUE;
    // In a view 100 pixels high, a row from 90 to 110 counts as visible when bPartialOK is set;
    // otherwise it is scrolled into full view.
    if (bPartialOK && nBottom > 0 && nTop < nViewHeight)
        return TRUE;
    // Only the rows scroll; the horizontal position stays.
    const int nHorizontal = horizontalScrollBar()->value();
    scrollTo(m_pModel->index(nItem, 0), QAbstractItemView::EnsureVisible);
    // scrollTo also brings column 0 into view and may move the columns for it, so the old position
    // is put back.
    horizontalScrollBar()->setValue(nHorizontal);
    return TRUE;
}

int CXListCtrl::GetFirstSelected() const
{
    const QItemSelectionModel* pSelection = selectionModel();
    if (!pSelection)
        return -1;
    // Qt gives the selected rows in no promised order, so the lowest is searched for. -1 means
    // that nothing is selected.
    int nFirst = -1;
    const QModelIndexList rows = pSelection->selectedRows();
    for (const QModelIndex& index : rows) {
        if (nFirst < 0 || index.row() < nFirst)
            nFirst = index.row();
    }
    return nFirst;
}

void CXListCtrl::SetEmptyText(const QString& strText)
{
    if (m_strEmptyText == strText)
        return;
    m_strEmptyText = strText;
    // The text shows only while the list has no rows; otherwise it is kept for later and costs no
    // repaint.
    if (GetItemCount() == 0)
        viewport()->update();
}

BOOL CXListCtrl::SelectAndFocus(int nItem, BOOL bEnsureVisible)
{
    if (nItem < 0 || nItem >= GetItemCount() || !selectionModel())
        return FALSE;
    // Moves the current cell and the selection together. Key handling starts from the one and
    // GetFirstSelected reads the other, so they should not drift apart.
    selectionModel()->setCurrentIndex(m_pModel->index(nItem, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (bEnsureVisible)
        EnsureVisible(nItem, FALSE);
    return TRUE;
}

void CXListCtrl::UpdateSelectedRow()
{
    const int nRow = GetFirstSelected();
    if (nRow < 0)
        return;
    viewport()->update(QRect(0, rowViewportPosition(nRow), viewport()->width(), rowHeight(nRow)));
}

// ---------------------------------------------------------------- painting

void CXListCtrl::GetCellColors(int nItem, int nSubItem, QColor& crText, QColor& crBack) const
{
    // Both colours go in as well as out: callers fill them with the cell's own colours before the
    // call. The selection is tested on column 0 alone, which is enough because whole rows are
    // selected.
    XCELLSTATE state;
    state.bSelected = selectionModel() && selectionModel()->isSelected(m_pModel->index(nItem, 0));
    state.bFullRowSelect = (m_dwExStyle & LVS_EX_FULLROWSELECT) != 0;
    state.bHasFocus = hasFocus();
    state.bShowSelAlways = m_bShowSelAlways;
    state.nColumn = nSubItem;
    // Filled by position, so the order here must match the members of XLISTCOLORS.
    XLISTCOLORS colors{m_crBtnFace, m_crHighlight, m_crHighlightText, m_crWindow, m_crWindowText};
    ::GetCellColors(state, colors, crText, crBack);
}

void CXListCtrl::DrawCell(QPainter& painter, int nItem, int nSubItem, const QRect& rcCell)
{
    ++m_nPaintedCells;
    // Null for a row without records, which is then drawn in the list's colours with neither box
    // nor image.
    const XCELLDATA* pRecord = m_pModel->GetRecord(nItem, nSubItem);
    QColor crText = pRecord ? pRecord->crText : m_crWindowText;
    QColor crBack = pRecord ? pRecord->crBack : m_crWindow;
    GetCellColors(nItem, nSubItem, crText, crBack);
    const QString strText = m_pModel->GetText(nItem, nSubItem);
    // A cell with a box is finished here: its image index and the column's alignment play no part.
    if (pRecord && pRecord->nCheck != -1) {
        DrawCheckCell(painter, rcCell, strText, pRecord->nCheck, crText, crBack, m_crWindow, m_bEllipsis);
        return;
    }
    QRect rcText = rcCell;
    const int nImage = pRecord ? pRecord->nImage : -1;
    // The image's room comes off the left of the text. The gap is the header's own m_nSpacing, so
    // cells and headings change together.
    rcText.setLeft(rcText.left() + DrawCellImage(painter, rcCell, m_pSmallImages, nImage, crBack,
                                                 m_pHeader->m_nSpacing));
    // The alignment is read from the header at each draw, so no copy of it has to be kept in step.
    // Naming only the format saves fetching the heading's text for every cell.
    HDITEM item;
    item.mask = HDI_FORMAT;
    m_pHeader->GetItem(nSubItem, &item);
    DrawCellText(painter, rcText, strText, crText, crBack, ColumnAlignment(item.fmt), m_nTextMargin, m_bEllipsis);
}

void CXListCtrl::PaintEmptyNotice(QPainter& painter, const QRect& rcClip)
{
    painter.fillRect(rcClip, m_crWindow);
    // The header lies above the viewport, so the notice starts 10 pixels below
    // the viewport's top.
    QRect rcArea = viewport()->rect();
    rcArea.setTop(rcArea.top() + 10);
    DrawEmptyListNotice(painter, rcArea, m_crWindowText, m_crWindow,
                        QFontDatabase::systemFont(QFontDatabase::GeneralFont),
                        m_strEmptyText.isEmpty() ? QString::fromLatin1(XLIST_EMPTY_NOTICE) : m_strEmptyText);
}

// Fills what the rows leave free below and to the right. Nothing is erased beforehand, so a gap
// here would show stale pixels. nRowsBottom is the first pixel below the row while rcClip.bottom()
// is the last one inside: rows ending at 200 and a clip bottom of 299 give a height of 299 + 1 -
// 200 = 100.
void CXListCtrl::EraseOutsideRows(QPainter& painter, const QRect& rcClip, int nLastRow)
{
    const int nRowsBottom = rowViewportPosition(nLastRow) + rowHeight(nLastRow);
    const int nRowsRight = m_pHeader->length() - horizontalOffset();
    if (rcClip.bottom() >= nRowsBottom)
        painter.fillRect(QRect(rcClip.left(), nRowsBottom, rcClip.width(), rcClip.bottom() + 1 - nRowsBottom),
                         m_crWindow);
    if (rcClip.right() >= nRowsRight)
        painter.fillRect(QRect(nRowsRight, rcClip.top(), rcClip.right() + 1 - nRowsRight, rcClip.height()),
                         m_crWindow);
}

void CXListCtrl::DrawGridLines(QPainter& painter, int nFirstRow, int nLastRow)
{
    const int nTop = rowViewportPosition(nFirstRow);
    const int nBottom = rowViewportPosition(nLastRow) + rowHeight(nLastRow);
    const int nRight = m_pHeader->length() - horizontalOffset();
    // One-pixel rectangles, not lines: a rectangle covers exactly the device
    // pixels of its logical pixel at every scale, where a line of width 1 is
    // centred on its coordinate and at a device pixel ratio above 1 leaves
    // the lower half of its row unpainted.
    const int nLeft = 0 - horizontalOffset();
    for (int nRow = nFirstRow; nRow <= nLastRow; ++nRow) {
        // The pixel that RawCellRect leaves out: a row at 20 with height 20 has its cells on 20 to
        // 38 and its line on 39.
        const int y = rowViewportPosition(nRow) + rowHeight(nRow) - 1;
        painter.fillRect(QRect(nLeft, y, nRight - nLeft, 1), m_crBtnFace);
    }
    const int nColumns = GetColumnCount();
    for (int nCol = 0; nCol < nColumns; ++nCol) {
        // A column without width has no pixel for a line; x would fall on the last pixel of the
        // column before it.
        if (columnWidth(nCol) <= 0)
            continue;
        const int x = columnViewportPosition(nCol) + columnWidth(nCol) - 1;
        painter.fillRect(QRect(x, nTop, 1, nBottom - nTop), m_crBtnFace);
    }
}

// The layers go from back to front: the free area, the cells, the grid lines and last the focus
// frame, which crosses the cells. Qt clips the painter to the event's region, so filling its
// bounding box does not wipe parts that are not due.
void CXListCtrl::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRegion& region = pEvent->region();
    const QRect rcClip = region.boundingRect();
    const int nRows = GetItemCount();
    if (nRows == 0) {
        PaintEmptyNotice(painter, rcClip);
        return;
    }
    // rowAt gives -1 where there is no row; the first row is then taken as 0.
    const int nFirstRow = qMax(0, rowAt(rcClip.top()));
    int nLastRow = rowAt(rcClip.bottom());
    // No row at the lower edge means that the clip reaches past the end of the list.
    if (nLastRow < 0)
        nLastRow = nRows - 1;
    if (rowViewportPosition(nFirstRow) > rcClip.bottom()) {
        EraseOutsideRows(painter, rcClip, nRows - 1);
        return;
    }
    EraseOutsideRows(painter, rcClip, nLastRow);
    const int nColumns = GetColumnCount();
    for (int nRow = nFirstRow; nRow <= nLastRow; ++nRow) {
        for (int nCol = 0; nCol < nColumns; ++nCol) {
            QRect rcCell;
            GetCellRect(nRow, nCol, rcCell);
            // Tested against the region and not its bounding box: two changed cells in opposite
            // corners have a bounding box that covers everything between them, yet only those two
            // are drawn.
            if (rcCell.isEmpty() || !region.intersects(rcCell))
                continue;
            DrawCell(painter, nRow, nCol, rcCell);
        }
    }
    if (GridWidth() > 0)
        DrawGridLines(painter, nFirstRow, nLastRow);
    QRect rcFocus;
    if (GetFocusFrameRect(rcFocus) && region.intersects(rcFocus)) {
        const int nRow = currentIndex().row();
        QColor crText = m_crWindowText;
        QColor crBack = m_crWindow;
        // The frame is drawn in the text colour a cell of column 1 would have in this row. crBack
        // is only there because the call needs it.
        GetCellColors(nRow, 1, crText, crBack);
        DrawFocusFrame(painter, rcFocus, crText);
    }
}

// ---------------------------------------------------------------- input

void CXListCtrl::NotifyCheckBoxClicked(int nItem, int nSubItem)
{
    // sendEvent returns only after the parent has handled the event, so the event can live on the
    // stack. Without a parent nothing is sent.
    if (QWidget* pParent = parentWidget()) {
        CXListCheckBoxEvent event(nItem, nSubItem);
        QCoreApplication::sendEvent(pParent, &event);
    }
}

void CXListCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    const QPoint pt = pEvent->position().toPoint();
    const QModelIndex index = indexAt(pt);
    if (pEvent->button() == Qt::RightButton) {
        // A row without records never becomes the current row.
        if (index.isValid() && !m_pModel->HasRecords(index.row())) {
            pEvent->accept();
            return;
        }
        QTableView::mousePressEvent(pEvent);
        return;
    }
    // Other buttons and clicks beside the rows have no box to toggle and are left to the view.
    if (pEvent->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mousePressEvent(pEvent);
        return;
    }
    const int nRow = index.row();
    if (!m_pModel->HasRecords(nRow)) {
        pEvent->accept();
        return;
    }
    // The column is looked up with GetCellRect instead of being taken from the index, so that a
    // click counts exactly where the cell is painted. A click on a grid line hits no cell: it
    // selects the row but toggles nothing.
    int nHitCol = -1;
    const int nColumns = GetColumnCount();
    for (int nCol = 0; nCol < nColumns; ++nCol) {
        QRect rcCell;
        if (GetCellRect(nRow, nCol, rcCell) && rcCell.contains(pt)) {
            nHitCol = nCol;
            break;
        }
    }
    if (nHitCol >= 0) {
        // Anywhere in a cell with a box, its text included, the click toggles.
        ToggleCellCheck(nRow, nHitCol);
    }
    // The selection moves only after the toggle, so slots on checkChanged still see the row that
    // was selected before the click.
    QTableView::mousePressEvent(pEvent);
}

// The one path for ticks made by the user, shared by the mouse and the Space key. The cell is
// stored and painted before anyone is told. The heading follows last, so it also takes in whatever
// the listeners changed, but during their calls it still shows the old state.
BOOL CXListCtrl::ToggleCellCheck(int nItem, int nSubItem)
{
    const XCELLDATA* pRecord = m_pModel->GetRecord(nItem, nSubItem);
    if (!pRecord || pRecord->nCheck < 0)
        return FALSE;
    const int nNew = pRecord->nCheck == 0 ? 1 : 0;
    m_pModel->SetCheck(nItem, nSubItem, nNew);
    RedrawCell(nItem, nSubItem);
    NotifyAccessible(nItem, nSubItem, QAccessible::StateChanged);
    emit checkChanged(nItem, nSubItem, nNew);
    NotifyCheckBoxClicked(nItem, nSubItem);
    SyncHeaderCheck(nSubItem);
    return TRUE;
}

void CXListCtrl::contextMenuEvent(QContextMenuEvent* pEvent)
{
    if (pEvent->reason() == QContextMenuEvent::Mouse) {
        // A mouse request comes through the viewport, in its coordinates.
        const QModelIndex index = indexAt(pEvent->pos());
        if (index.isValid() && m_pModel->HasRecords(index.row()))
            emit rowMenuRequested(index.row(), pEvent->globalPos());
    } else {
        RequestRowMenuFromKeyboard();
    }
    // Accepted even when no menu was requested; otherwise the request would travel on to the
    // parent widget.
    pEvent->accept();
}

void CXListCtrl::RequestRowMenuFromKeyboard()
{
    // The current row comes first, and the selected one stands in when there is no current cell.
    const int nRow = currentIndex().isValid() ? currentIndex().row() : GetFirstSelected();
    if (nRow < 0 || !m_pModel->HasRecords(nRow))
        return;
    // Opened from the keyboard, the menu hangs below the row's Target cell,
    // where the eye already is.
    EnsureVisible(nRow, FALSE);
    QRect rc;
    // Read after the scroll, because the rectangle is in viewport coordinates and moves with the
    // rows.
    GetCellRect(nRow, 0, rc);
    emit rowMenuRequested(nRow, viewport()->mapToGlobal(QPoint(rc.left() + rc.width() / 2, rc.bottom())));
}

// Finds where the selection goes after a key has put it on a row without records: on in the
// direction of the key first, then back from the far end. With records only in rows 0 to 2 of 5,
// Down onto row 3 finds nothing in row 4 and returns to row 2.
int CXListCtrl::FindRowWithRecords(int nFrom, int nKey, int nFallback) const
{
    const int nRows = GetItemCount();
    if (nKey == Qt::Key_Down || nKey == Qt::Key_PageDown) {
        for (int nRow = nFrom + 1; nRow < nRows; ++nRow)
            if (m_pModel->HasRecords(nRow))
                return nRow;
        for (int nRow = nRows - 1; nRow >= 0; --nRow)
            if (m_pModel->HasRecords(nRow))
                return nRow;
    } else if (nKey == Qt::Key_Up || nKey == Qt::Key_PageUp) {
        for (int nRow = nFrom - 1; nRow >= 0; --nRow)
            if (m_pModel->HasRecords(nRow))
                return nRow;
        // Starting at 1 misses nothing: row 0 was either covered by the loop above or is nFrom
        // itself, which the caller found to have no records.
        for (int nRow = 1; nRow < nRows; ++nRow)
            if (m_pModel->HasRecords(nRow))
                return nRow;
    }
    // Keys without a direction, such as Home or End, go back to the fallback, the row selected
    // before the key.
    return nFallback;
}

void CXListCtrl::keyPressEvent(QKeyEvent* pEvent)
{
    // The first key press makes the focus frame appear, so the current row is painted again.
    // Without a current cell the row is -1, and UpdateRow ignores it.
    if (!m_bKeyboardCues) {
        m_bKeyboardCues = TRUE;
        UpdateRow(currentIndex().row());
    }
    // Keys on the numeric pad carry an extra modifier; without removing it they would fail the
    // comparisons below.
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers() & ~Qt::KeypadModifier;
    if (pEvent->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
        // As in any list view with boxes: Space ticks the focused row's box
        // as a click on it would. A row without a box is only selected.
        const QModelIndex current = currentIndex();
        if (current.isValid() && m_pModel->HasRecords(current.row())) {
            // Space acts on the box in column 0, whichever column holds the current cell.
            ToggleCellCheck(current.row(), 0);
            SelectAndFocus(current.row(), TRUE);
            pEvent->accept();
            return;
        }
    }
    if ((pEvent->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (pEvent->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        RequestRowMenuFromKeyboard();
        pEvent->accept();
        return;
    }
    // Taken before the view handles the key, as the row to return to if no other is suitable. The
    // view moves freely first, and the result is corrected afterwards.
    const int nBefore = GetFirstSelected();
    QTableView::keyPressEvent(pEvent);
    int nFirst = GetFirstSelected();
    if (nFirst < 0)
        return;
    if (!m_pModel->HasRecords(nFirst))
        nFirst = FindRowWithRecords(nFirst, pEvent->key(), nBefore);
    if (nFirst >= 0)
        SelectAndFocus(nFirst, TRUE);
}

QModelIndex CXListCtrl::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Without Control the table would move to the first or last column of the row; with it, Home
    // and End reach the first and last row, as in a plain list.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

void CXListCtrl::changeEvent(QEvent* pEvent)
{
    QTableView::changeEvent(pEvent);
    if (pEvent->type() == QEvent::PaletteChange)
        LoadSystemColors();
    else if (pEvent->type() == QEvent::FontChange)
        UpdateRowHeight();
}

void CXListCtrl::focusInEvent(QFocusEvent* pEvent)
{
    // As the desktop hides focus cues until the keyboard is used: the frame
    // shows once the focus came by a key (Tab, a mnemonic) or a key was
    // pressed here, not for a window that merely opened with the focus here.
    const Qt::FocusReason reason = pEvent->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        m_bKeyboardCues = TRUE;
    // The cue flag is set before the repaints below, so the frame appears in the same pass.
    // Nothing here clears it again.
    QTableView::focusInEvent(pEvent);
    // Two calls because the rows can differ: the selected row changes its colours with the focus,
    // and the current row gains or loses the frame.
    UpdateSelectedRow();
    UpdateRow(currentIndex().row());
}

void CXListCtrl::focusOutEvent(QFocusEvent* pEvent)
{
    QTableView::focusOutEvent(pEvent);
    UpdateSelectedRow();
    UpdateRow(currentIndex().row());
}

void CXListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The focus frame goes round the whole row, not only the current cell.
    UpdateRow(previous.row());
    UpdateRow(current.row());
}

void CXListCtrl::UpdateRow(int nRow)
{
    // An invalid index has row -1, so callers can pass on currentIndex().row() unchecked.
    if (nRow < 0 || nRow >= GetItemCount())
        return;
    viewport()->update(QRect(0, rowViewportPosition(nRow), viewport()->width(), rowHeight(nRow)));
}

BOOL CXListCtrl::GetFocusFrameRect(QRect& rect) const
{
    const QModelIndex current = currentIndex();
    if (!m_bKeyboardCues || !hasFocus() || !current.isValid() || !m_pModel->HasRecords(current.row()))
        return FALSE;
    const int nRow = current.row();
    const int nRight = m_pHeader->length() - horizontalOffset();
    // Inside the grid lines: the row's own pixels, below the line above and
    // left of the column line at the right.
    const int nGrid = GridWidth();
    // With columns 300 wide in total, scrolled by 40, under a 1 pixel grid, the frame starts at x
    // = -40 and is 260 + 40 - 1 = 299 wide: it scrolls with the row instead of clinging to the
    // viewport's edges.
    rect = QRect(-horizontalOffset(), rowViewportPosition(nRow), nRight + horizontalOffset() - nGrid,
                 rowHeight(nRow) - nGrid);
    // At 2 pixels or less, opposite sides of the frame would leave nothing between them, so no
    // frame is drawn.
    return rect.width() > 2 && rect.height() > 2;
}
