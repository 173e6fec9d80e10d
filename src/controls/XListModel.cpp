#include "controls/XListModel.h"

#include <QGuiApplication>
#include <QPalette>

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
    if (!index.isValid() || (nRole != Qt::DisplayRole && nRole != Qt::AccessibleTextRole))
        return QVariant();
    return GetText(index.row(), index.column());
}

QVariant CXListModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= m_nColumns)
        return QVariant();
    if (nRole == Qt::DisplayRole || nRole == Qt::EditRole)
        return m_vHeadings[static_cast<size_t>(nSection)];
    return QVariant();
}

bool CXListModel::setHeaderData(int nSection, Qt::Orientation orientation, const QVariant& value, int nRole)
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= m_nColumns)
        return false;
    if (nRole != Qt::DisplayRole && nRole != Qt::EditRole)
        return false;
    m_vHeadings[static_cast<size_t>(nSection)] = value.toString();
    emit headerDataChanged(Qt::Horizontal, nSection, nSection);
    return true;
}

BOOL CXListModel::InsertColumn(int nCol, const QString& strHeading)
{
    if (nCol < 0 || nCol > m_nColumns)
        return FALSE;
    beginInsertColumns(QModelIndex(), nCol, nCol);
    m_vHeadings.insert(m_vHeadings.begin() + nCol, strHeading);
    for (CXListRow& row : m_vRows)
        row.vTexts.insert(row.vTexts.begin() + nCol, QString());
    ++m_nColumns;
    endInsertColumns();
    return TRUE;
}

int CXListModel::InsertRow(int nRow, const QString& strText)
{
    if (nRow < 0)
        return -1;
    if (nRow > GetRowCount())
        nRow = GetRowCount();
    CXListRow row;
    row.vTexts.resize(static_cast<size_t>(m_nColumns));
    if (m_nColumns > 0)
        row.vTexts[0] = strText;
    beginInsertRows(QModelIndex(), nRow, nRow);
    m_vRows.insert(m_vRows.begin() + nRow, std::move(row));
    endInsertRows();
    return nRow;
}

void CXListModel::AttachRecords(int nRow, std::unique_ptr<XCELLDATA[]> pRecords, int nCount)
{
    if (nRow < 0 || nRow >= GetRowCount())
        return;
    CXListRow& row = m_vRows[static_cast<size_t>(nRow)];
    row.pRecords = std::move(pRecords);
    row.nRecords = row.pRecords ? nCount : 0;
}

XCELLDATA* CXListModel::GetRecord(int nRow, int nCol)
{
    return const_cast<XCELLDATA*>(static_cast<const CXListModel*>(this)->GetRecord(nRow, nCol));
}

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
    if (nRow < 0 || nRow >= GetRowCount() || nCol < 0 || nCol >= m_nColumns)
        return FALSE;
    CXListRow& row = m_vRows[static_cast<size_t>(nRow)];
    if (static_cast<size_t>(nCol) >= row.vTexts.size())
        row.vTexts.resize(static_cast<size_t>(m_nColumns));
    row.vTexts[static_cast<size_t>(nCol)] = strText;
    return TRUE;
}

void CXListModel::RemoveAllRows()
{
    for (CXListRow& row : m_vRows) {
        row.pRecords.reset();
        row.nRecords = 0;
    }
    if (m_vRows.empty())
        return;
    // Rows removed, not a reset: the columns and their header items stay as they are.
    beginRemoveRows(QModelIndex(), 0, GetRowCount() - 1);
    m_vRows.clear();
    endRemoveRows();
}
