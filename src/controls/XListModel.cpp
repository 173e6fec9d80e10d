/*
 * Stores the check-list's rows, each with its texts, optional helper strings and cell records, and
 * answers the view's role queries from them. A row starts without records, and until AttachRecords
 * hands it an array, record lookups on it give nullptr and the record setters refuse. Ticks are
 * tallied per column as they change, so a column's totals are read without walking the rows; this
 * holds only while check states change through SetCheck, AttachRecords and RemoveAllRows. The cell
 * setters emit no dataChanged, so their caller must see to repainting and notifications.
 */
#include "controls/XListModel.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

QString AccessibleBoxText(bool bTicked)
{
    return bTicked ? QStringLiteral("ticked") : QStringLiteral("not ticked");
}

// A new record has no image and no box, and takes the application's active colours at this moment.
// A later palette change does not reach records that already exist.
XCELLDATA::XCELLDATA()
    : nImage(-1), nCheck(-1)
{
    const QPalette palette = QGuiApplication::palette();
    crText = palette.color(QPalette::Active, QPalette::Text);
    crBack = palette.color(QPalette::Active, QPalette::Base);
}

CXListModel::CXListModel(QObject* pParent)
    : QAbstractTableModel(pParent)
{
}

CXListModel::~CXListModel() = default;

// A valid parent means a cell, and cells of a table have no children, so both counts answer 0 for
// it.
int CXListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetRowCount();
}

int CXListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nColumns;
}

QVariant CXListModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid())
        return QVariant();
    switch (nRole) {
    case Qt::DisplayRole:
        return GetText(index.row(), index.column());
    case Qt::AccessibleTextRole:
        return AccessibleText(index.row(), index.column());
    case Qt::ToolTipRole: {
        const QString strTip = CellString(index.row(), index.column(), &CXListRow::vToolTips);
        // An invalid QVariant, not an empty string, tells the view that the cell has no tooltip.
        return strTip.isEmpty() ? QVariant() : QVariant(strTip);
    }
    case Qt::AccessibleDescriptionRole: {
        // Not every bridge passes the checkable state on: the description
        // tells a box (and its state) from a cell without one.
        const XCELLDATA* pRecord = GetRecord(index.row(), index.column());
        if (pRecord == nullptr || pRecord->nCheck == -1)
            return QVariant();
        return AccessibleBoxText(pRecord->nCheck == 1);
    }
    case Qt::CheckStateRole: {
        const XCELLDATA* pRecord = GetRecord(index.row(), index.column());
        // No value at all means "no check box" to Qt; returning Qt::Unchecked here would announce
        // a box in cells that have none.
        if (pRecord == nullptr || pRecord->nCheck == -1)
            return QVariant();
        return pRecord->nCheck == 1 ? Qt::Checked : Qt::Unchecked;
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags CXListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags nFlags = QAbstractTableModel::flags(index);
    const XCELLDATA* pRecord = index.isValid() ? GetRecord(index.row(), index.column()) : nullptr;
    if (pRecord != nullptr && pRecord->nCheck != -1)
        nFlags |= Qt::ItemIsUserCheckable;
    return nFlags;
}

// pStrings picks which of the row's string vectors is read. These vectors may be shorter than the
// column count, because StoreCellString grows them on first use, so a column beyond the end reads
// as an empty string.
QString CXListModel::CellString(int nRow, int nCol, std::vector<QString> CXListRow::*pStrings) const
{
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0)
        return QString();
    const std::vector<QString>& strings = m_vRows[static_cast<size_t>(nRow)].*pStrings;
    return static_cast<size_t>(nCol) < strings.size() ? strings[static_cast<size_t>(nCol)] : QString();
}

// The spoken text, if any, replaces the cell's text, and the cell's own accessible text goes
// before the result. Own "Failed" with text " " gives "Failed"; own "Failed" with text "main "
// gives "Failed, main"; without an own text the cell's text is returned untrimmed.
QString CXListModel::AccessibleText(int nRow, int nCol) const
{
    const QString strSpoken = CellString(nRow, nCol, &CXListRow::vSpoken);
    const QString strText = strSpoken.isEmpty() ? GetText(nRow, nCol) : strSpoken;
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0)
        return strText;
    const QString strOwn = CellString(nRow, nCol, &CXListRow::vAccessible);
    // The status column holds a blank as its text: a screen reader should
    // say what the image means, not "blank".
    if (strText.trimmed().isEmpty())
        return strOwn.isEmpty() ? strText : strOwn;
    if (strOwn.isEmpty())
        return strText;
    return strOwn + QStringLiteral(", ") + strText.trimmed();
}

BOOL CXListModel::SetAccessibleText(int nRow, int nCol, const QString& strText)
{
    return StoreCellString(nRow, nCol, &CXListRow::vAccessible, strText);
}

BOOL CXListModel::SetSpokenText(int nRow, int nCol, const QString& strText)
{
    return StoreCellString(nRow, nCol, &CXListRow::vSpoken, strText);
}

BOOL CXListModel::SetToolTipText(int nRow, int nCol, const QString& strText)
{
    return StoreCellString(nRow, nCol, &CXListRow::vToolTips, strText);
}

// The shared setter behind the texts, spoken texts, accessible texts and tooltips. A vector too
// short for nCol grows to the full column count at once, so rows that never get such a string hold
// no entries for it.
BOOL CXListModel::StoreCellString(int nRow, int nCol, std::vector<QString> CXListRow::*pStrings, const QString& strText)
{
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0 || nCol >= m_nColumns)
        return FALSE;
    std::vector<QString>& strings = m_vRows[static_cast<size_t>(nRow)].*pStrings;
    if (static_cast<size_t>(nCol) >= strings.size())
        strings.resize(static_cast<size_t>(m_nColumns));
    strings[static_cast<size_t>(nCol)] = strText;
    return TRUE;
}

QVariant CXListModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= m_nColumns)
        return QVariant();
    if (nRole == Qt::DisplayRole || nRole == Qt::EditRole)
        return m_vHeadings[static_cast<size_t>(nSection)];
    if (nRole == Qt::AccessibleDescriptionRole && static_cast<size_t>(nSection) < m_vHeadingNotes.size())
        return m_vHeadingNotes[static_cast<size_t>(nSection)];
    return QVariant();
}

bool CXListModel::setHeaderData(int nSection, Qt::Orientation orientation, const QVariant& value, int nRole)
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= m_nColumns)
        return false;
    // Heading notes are kept apart from the headings and get their entries only when the first
    // note is set; headerData checks the size for that reason.
    if (nRole == Qt::AccessibleDescriptionRole) {
        if (m_vHeadingNotes.size() < m_vHeadings.size())
            m_vHeadingNotes.resize(m_vHeadings.size());
        m_vHeadingNotes[static_cast<size_t>(nSection)] = value.toString();
        emit headerDataChanged(Qt::Horizontal, nSection, nSection);
        return true;
    }
    if (nRole != Qt::DisplayRole && nRole != Qt::EditRole)
        return false;
    m_vHeadings[static_cast<size_t>(nSection)] = value.toString();
    emit headerDataChanged(Qt::Horizontal, nSection, nSection);
    return true;
}

// nCol may equal the column count, which appends; anything larger is refused, unlike InsertRow,
// which clamps.
BOOL CXListModel::InsertColumn(int nCol, const QString& strHeading)
{
    if (nCol < 0 || nCol > m_nColumns)
        return FALSE;
    beginInsertColumns(QModelIndex(), nCol, nCol);
    m_vHeadings.insert(m_vHeadings.begin() + nCol, strHeading);
    // A notes vector that ends before nCol needs no shift: the missing entries already read as no
    // note.
    if (static_cast<size_t>(nCol) < m_vHeadingNotes.size())
        m_vHeadingNotes.insert(m_vHeadingNotes.begin() + nCol, QString());
    for (CXListRow& row : m_vRows) {
        row.vTexts.insert(row.vTexts.begin() + nCol, QString());
        if (static_cast<size_t>(nCol) < row.vAccessible.size())
            row.vAccessible.insert(row.vAccessible.begin() + nCol, QString());
    }
    ++m_nColumns;
    endInsertColumns();
    return TRUE;
}

int CXListModel::InsertRow(int nRow, const QString& strText)
{
    if (nRow < 0)
        return -1;
    // With 3 rows, an index of 10 becomes 3 and the row is appended; the index returned is the one
    // really used.
    if (nRow > GetRowCount())
        nRow = GetRowCount();
    CXListRow row;
    // One text per column from the start, which InsertColumn relies on when it inserts at nCol.
    row.vTexts.resize(static_cast<size_t>(m_nColumns));
    if (m_nColumns > 0)
        row.vTexts[0] = strText;
    beginInsertRows(QModelIndex(), nRow, nRow);
    m_vRows.insert(m_vRows.begin() + nRow, std::move(row));
    endInsertRows();
    return nRow;
}

// Takes ownership of the array, which must hold at least nCount records. A null array is allowed
// and leaves the row without records.
void CXListModel::AttachRecords(int nRow, std::unique_ptr<XCELLDATA[]> pRecords, int nCount)
{
    if (nRow < 0 || nRow >= GetRowCount())
        return;
    CXListRow& row = m_vRows[static_cast<size_t>(nRow)];
    // The old records leave the tallies before they are freed by the assignment below; otherwise
    // their boxes would stay counted.
    for (int nCol = 0; nCol < row.nRecords; ++nCol)
        Count(nCol, row.pRecords[static_cast<size_t>(nCol)].nCheck, -1);
    row.pRecords = std::move(pRecords);
    row.nRecords = row.pRecords ? nCount : 0;
    for (int nCol = 0; nCol < row.nRecords; ++nCol)
        Count(nCol, row.pRecords[static_cast<size_t>(nCol)].nCheck, 1);
}

// Casting away const is sound because the call starts from a non-const model. Writing nCheck
// through the pointer bypasses the tallies, so SetCheck wraps its write in two Count calls.
XCELLDATA* CXListModel::RecordAt(int nRow, int nCol)
{
    return const_cast<XCELLDATA*>(static_cast<const CXListModel*>(this)->GetRecord(nRow, nCol));
}

// Adds (nSign 1) or takes away (nSign -1) one cell's state. A cell without a box counts in neither
// tally, an unticked one only in m_vBoxes, a ticked one in both. The vectors grow to the highest
// column seen with a box.
void CXListModel::Count(int nCol, int nCheck, int nSign)
{
    if (nCheck == -1)
        return;
    const size_t n = static_cast<size_t>(nCol);
    if (n >= m_vBoxes.size()) {
        m_vBoxes.resize(n + 1, 0);
        m_vTicked.resize(n + 1, 0);
    }
    m_vBoxes[n] += nSign;
    if (nCheck == 1)
        m_vTicked[n] += nSign;
}

BOOL CXListModel::SetCheck(int nRow, int nCol, int nCheck)
{
    XCELLDATA* pRecord = RecordAt(nRow, nCol);
    if (pRecord == nullptr)
        return FALSE;
    // Old state out, new state in: going from 0 to 1 leaves the boxes unchanged and raises the
    // ticked count by one, while going from 1 to -1 lowers both.
    Count(nCol, pRecord->nCheck, -1);
    pRecord->nCheck = nCheck;
    Count(nCol, nCheck, 1);
    return TRUE;
}

BOOL CXListModel::SetImage(int nRow, int nCol, int nImage)
{
    XCELLDATA* pRecord = RecordAt(nRow, nCol);
    if (pRecord == nullptr)
        return FALSE;
    pRecord->nImage = nImage;
    return TRUE;
}

// A column that never had a box may have no entry yet, so it counts as 0, as an invalid index
// does.
int CXListModel::CountBoxes(int nCol) const
{
    return nCol >= 0 && static_cast<size_t>(nCol) < m_vBoxes.size() ? m_vBoxes[static_cast<size_t>(nCol)] : 0;
}

int CXListModel::CountTicked(int nCol) const
{
    return nCol >= 0 && static_cast<size_t>(nCol) < m_vTicked.size() ? m_vTicked[static_cast<size_t>(nCol)] : 0;
}

// The limit is the row's own record count, not the column count, so a column without a record in
// this row gives nullptr.
const XCELLDATA* CXListModel::GetRecord(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0)
        return nullptr;
    const CXListRow& row = m_vRows[static_cast<size_t>(nRow)];
    if (!row.pRecords || nCol >= row.nRecords)
        return nullptr;
    return &row.pRecords[static_cast<size_t>(nCol)];
}

BOOL CXListModel::HasRecords(int nRow) const
{
    if (nRow < 0 || nRow >= GetRowCount())
        return FALSE;
    return m_vRows[static_cast<size_t>(nRow)].pRecords != nullptr;
}

QString CXListModel::GetText(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0 || nCol >= m_nColumns)
        return QString();
    const CXListRow& row = m_vRows[static_cast<size_t>(nRow)];
    if (static_cast<size_t>(nCol) >= row.vTexts.size())
        return QString();
    return row.vTexts[static_cast<size_t>(nCol)];
}

BOOL CXListModel::SetText(int nRow, int nCol, const QString& strText)
{
    return StoreCellString(nRow, nCol, &CXListRow::vTexts, strText);
}

void CXListModel::RemoveAllRows()
{
    // Records go before the removal is announced, so whoever reacts to that signal finds the rows
    // still there but GetRecord giving nullptr.
    for (CXListRow& row : m_vRows) {
        row.pRecords.reset();
        row.nRecords = 0;
    }
    std::fill(m_vBoxes.begin(), m_vBoxes.end(), 0);
    std::fill(m_vTicked.begin(), m_vTicked.end(), 0);
    // With no rows the range below would run from 0 to -1, which beginRemoveRows does not accept.
    if (m_vRows.empty())
        return;
    // Rows removed, not a reset: the columns and their header items stay as they are.
    beginRemoveRows(QModelIndex(), 0, GetRowCount() - 1);
    m_vRows.clear();
    endRemoveRows();
}
