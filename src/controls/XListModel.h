#pragma once
// The rows of the check-list: each row's cell texts and its array of cell
// records, and per column how many cells have a box and how many are ticked.
// Every change of a tick goes through the model, so those counts are true after
// any change. The model only stores; the control decides when to repaint, so the
// setters send no change signals (the control repaints the one cell itself).
//
// For assistive technology the model answers Qt's roles: a cell with a box is
// user-checkable with its state (Qt::CheckStateRole) and described by
// AccessibleBoxText, a cell's accessible text is its own accessible text
// (SetAccessibleText) followed by its display text when that is not blank, or
// by its spoken text (SetSpokenText) in its place where the display text
// holds signs meant for the eye. A cell's tooltip (SetToolTipText) is
// Qt::ToolTipRole; none by default. A heading's accessible description (for
// example the state of its header box) is kept with the heading.
#include "controls/XCellData.h"
#include "platform/basic_types.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

// What assistive technology hears for a check box, in a cell or a heading.
QString AccessibleBoxText(bool bTicked);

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
    // Records are changed only through the setters below.
    const XCELLDATA* GetRecord(int nRow, int nCol) const;
    // Store into a cell's record; FALSE when the row has none for that column.
    BOOL SetCheck(int nRow, int nCol, int nCheck);
    BOOL SetImage(int nRow, int nCol, int nImage);

    // Cells of a column (a record index) that have a box (nCheck not -1), and
    // that are ticked (nCheck 1). 0 for a column no row has records for.
    int CountBoxes(int nCol) const;
    int CountTicked(int nCol) const;

    // What assistive technology reads for a cell before its display text
    // (for example what the cell's image means). Empty: the display text alone.
    BOOL SetAccessibleText(int nRow, int nCol, const QString& strText);
    // What assistive technology reads in place of the display text; empty:
    // the display text.
    BOOL SetSpokenText(int nRow, int nCol, const QString& strText);
    QString SpokenText(int nRow, int nCol) const { return CellString(nRow, nCol, &CXListRow::vSpoken); }
    // The cell's tooltip; empty: none.
    BOOL SetToolTipText(int nRow, int nCol, const QString& strText);
    BOOL HasRecords(int nRow) const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QString GetText(int nRow, int nCol) const;
    BOOL SetText(int nRow, int nCol, const QString& strText);

    // Frees every row's records, then removes all rows.
    void RemoveAllRows();

private:
    struct CXListRow
    {
        std::vector<QString> vTexts;
        std::vector<QString> vAccessible; // by column, grown on demand
        std::vector<QString> vSpoken;     // likewise
        std::vector<QString> vToolTips;   // likewise
        std::unique_ptr<XCELLDATA[]> pRecords;
        int nRecords = 0;
    };

    XCELLDATA* RecordAt(int nRow, int nCol);
    // Stores a cell's string in one of the row's per-column strings, grown to
    // the column count on demand; FALSE for an invalid cell.
    BOOL StoreCellString(int nRow, int nCol, std::vector<QString> CXListRow::*pStrings, const QString& strText);
    // One of a cell's per-column strings; empty when it has none.
    QString CellString(int nRow, int nCol, std::vector<QString> CXListRow::*pStrings) const;
    // Adds (nSign 1) or takes away (-1) one cell state from the counts.
    void Count(int nCol, int nCheck, int nSign);
    QString AccessibleText(int nRow, int nCol) const;

    std::vector<CXListRow> m_vRows;
    std::vector<QString> m_vHeadings;
    std::vector<QString> m_vHeadingNotes; // accessible descriptions, grown on demand
    int m_nColumns = 0;
    std::vector<int> m_vBoxes;  // cells with a box, per record index
    std::vector<int> m_vTicked; // ticked cells, per record index
};
