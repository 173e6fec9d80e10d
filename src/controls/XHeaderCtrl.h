#pragma once
// The check-list's column header. It paints everything itself through an
// off-screen buffer: a flat face, a raised frame over the items' width only,
// two-line dividers between neighbours in display order, and in each item an
// image (the column check box) at the left, an optional bitmap at the right and
// the text between them.
//
// Where item data lives: the header works against whatever model the view
// gives it. Text is the model's horizontal headerData (DisplayRole) and
// SetItem(HDI_TEXT) writes it there with setHeaderData; widths are the
// header's section sizes. Format, image index and bitmap are kept by the
// header itself, per logical section, in an array that follows the model's
// column insertions, removals and moves; a model reset keeps the entries of
// the sections that remain. A new section starts with
// fmt = HDF_LEFT | HDF_STRING, iImage 0 and no bitmap; a new model starts
// afresh.
//
// Text is drawn only while the item's format has HDF_STRING: keep that flag
// when changing the alignment (fmt = (fmt & ~HDF_JUSTIFYMASK) | HDF_CENTER).
#include "controls/ImageList.h"
#include "platform/basic_types.h"

#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;

// Header item fields named in HDITEM::mask.
constexpr unsigned HDI_WIDTH = 0x0001;
constexpr unsigned HDI_TEXT = 0x0002;
constexpr unsigned HDI_FORMAT = 0x0004;
constexpr unsigned HDI_BITMAP = 0x0010;
constexpr unsigned HDI_IMAGE = 0x0020;

// Header item formats.
constexpr int HDF_LEFT = 0;
constexpr int HDF_RIGHT = 1;
constexpr int HDF_CENTER = 2;
constexpr int HDF_JUSTIFYMASK = 3;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

// One header item. The header check box of a column is its iImage:
// 0 no box, 1 unticked box, 2 ticked box.
struct HDITEM
{
    unsigned mask = 0;
    int cxy = 0;                     // width in pixels
    QString strText;
    int fmt = 0;                     // HDF_* flags
    const QImage* pBitmap = nullptr; // shown at the right with HDF_BITMAP; not owned
    int iImage = 0;                  // index into the header's image list
};

class CXHeaderCtrl : public QHeaderView
{
    Q_OBJECT
public:
    // The size of the check box drawn when the header has no image list; it
    // looks like the check-list's cells' boxes and bitmap 131.
    static constexpr int kCheckBoxSize = 13;

    // Texts are cut to this many characters before they are drawn.
    static constexpr int kMaxTextChars = 79;

    explicit CXHeaderCtrl(QWidget* pParent = nullptr);
    ~CXHeaderCtrl() override;

    void setModel(QAbstractItemModel* pModel) override;

    int GetItemCount() const;
    // Fills the fields named in pItem->mask for logical item nIndex; the full
    // text is returned. FALSE for an invalid index or a null pItem.
    BOOL GetItem(int nIndex, HDITEM* pItem) const;
    // Sets only the fields named in item.mask and repaints the item (queued;
    // call viewport()->repaint() for at once). FALSE for an invalid index or
    // when the model refuses the text.
    BOOL SetItem(int nIndex, const HDITEM& item);
    // Rectangle of logical item nIndex in header coordinates, the header's
    // full height; a hidden item has width 0. FALSE for an invalid index.
    BOOL GetItemRect(int nIndex, QRect* pRect) const;
    // Logical index of the item shown at display position nOrder; -1 when
    // there is none.
    int OrderToIndex(int nOrder) const;

    // Gives the header its image list (not owned; null removes it) and returns
    // the previous one. The image size is recorded from image 0 when the new
    // list has one; otherwise m_cxImage and m_cyImage keep their values.
    CImageList* SetImageList(CImageList* pList);
    CImageList* GetImageList() const { return m_pImageList; }

    // Layout request: the rectangle the header would occupy. With
    // m_bExtendLayout the right edge is moved out by two border widths.
    QRect OnLayout(const QRect& rcLayout) const;

    // Paints the whole header into pDC, restricted to pDC's clip box (its
    // device when it has no clipping). An empty clip box paints nothing.
    void PaintItems(QPainter* pDC);
    // Owner-drawn items are handed here; it draws nothing.
    virtual void DrawItem(QPainter* pDC, const QRect& rcItem, int nIndex);
    // Draws one item into rect, which is already inset by m_nSpacing.
    virtual void DrawHeaderItem(QPainter* pDC, QRect rect, const HDITEM& item);
    // Image or hand-drawn box at the left edge; returns the width it takes,
    // 0 when nothing is drawn.
    int DrawItemImage(QPainter* pDC, QRect rect, const HDITEM& item);
    // bitmap at the right edge, vertically centred; returns its width, 0 when
    // it does not fit and is left out.
    int DrawItemBitmap(QPainter* pDC, QRect rect, const HDITEM& item, const QImage& bitmap);
    // Text in m_crItemText, aligned after the format, single line, vertically
    // centred, ending in an ellipsis when too long.
    void DrawItemText(QPainter* pDC, QRect rect, const HDITEM& item);

    // Reads the four frame and face colours from the palette again.
    void LoadSysColors();

    int m_nTextFormat = -1;          // -1: alignment from the item format; else Qt::Alignment bits
    QColor m_crItemText;             // ButtonText at construction; kept on palette changes
    BOOL m_bDividerLines = TRUE;
    BOOL m_bOffscreenPaint = TRUE;
    BOOL m_bExtendLayout = FALSE;
    int m_nSpacing = 6;              // inset of each item and gap between image, text and bitmap
    int m_cxImage = 0;               // size of image 0 of the image list
    int m_cyImage = 0;
    QColor m_crLight;                // palette Light: frame top/left, divider's right line
    QColor m_crDark;                 // palette Dark: frame bottom/right, divider's left line
    QColor m_crFace;                 // palette Button: the whole background
    QColor m_crFaceText;             // palette ButtonText

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    struct SECTIONDATA
    {
        int fmt = HDF_LEFT | HDF_STRING;
        int iImage = 0;
        const QImage* pBitmap = nullptr;
    };

    SECTIONDATA GetSection(int nIndex) const;
    void OnColumnsInserted(const QModelIndex& parent, int nFirst, int nLast);
    void OnColumnsRemoved(const QModelIndex& parent, int nFirst, int nLast);
    void OnColumnsMoved(const QModelIndex& parent, int nFirst, int nLast,
                        const QModelIndex& destination, int nColumn);
    void OnModelReset();

    QVector<SECTIONDATA> m_arrSections; // by logical index
    CImageList* m_pImageList = nullptr;
    QVector<QMetaObject::Connection> m_arrModelLinks;
};
