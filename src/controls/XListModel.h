#pragma once
// The rows of the check-list: each row's cell texts and its array of cell
// records. The model only stores; the control decides when to repaint, so the
// setters send no change signals (the control repaints the one cell itself).
#include "controls/XCellData.h"
#include "platform/basic_types.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

class CXListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CXListModel(QObject* pParent = nullptr);
    ~CXListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole = Qt::DisplayRole) const override;
    // Column headings are the header items' texts.
    bool setHeaderData(int nSection, Qt::Orientation orientation, const QVariant& value,
                       int nRole = Qt::EditRole) override;

    int GetRowCount() const { return static_cast<int>(m_vRows.size()); }
    int GetColumnCount() const { return m_nColumns; }

    // Inserts a column at nCol (0..count); every row gets an empty text there.
    // Cell records are not touched: they keep belonging to the column index they
    // were made for.
    BOOL InsertColumn(int nCol, const QString& strHeading);

    // Inserts a row at nRow (0..count) with the text of column 0, no records.
    // Returns the row's index, -1 when nRow is out of range.
    int InsertRow(int nRow, const QString& strText);
    // Gives the row its records (taking ownership) and remembers how many.
    void AttachRecords(int nRow, std::unique_ptr<XCELLDATA[]> pRecords, int nCount);
    // The record of a cell, nullptr when the row has none for that column.
    XCELLDATA* GetRecord(int nRow, int nCol);
    const XCELLDATA* GetRecord(int nRow, int nCol) const;
    BOOL HasRecords(int nRow) const;

    QString GetText(int nRow, int nCol) const;
    BOOL SetText(int nRow, int nCol, const QString& strText);

    // Frees every row's records, then removes all rows.
    void RemoveAllRows();

private:
    struct CXListRow
    {
        std::vector<QString> vTexts;
        std::unique_ptr<XCELLDATA[]> pRecords;
        int nRecords = 0;
    };

    std::vector<CXListRow> m_vRows;
    std::vector<QString> m_vHeadings;
    int m_nColumns = 0;
};
