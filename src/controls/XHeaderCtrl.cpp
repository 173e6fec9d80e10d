/*
 * Paints a column header in its own style and keeps per-column data that the Qt model does not
 * hold: format, image index and bitmap. Item reads and writes go to three places: text to the
 * model's headerData, widths to the section sizes, the rest to m_arrSections. That array runs
 * parallel to the model's columns by logical index, so each column signal must change it in step
 * with QHeaderView's sections. A paint event leads to PaintItems, which walks the items in display
 * order, and from there to DrawHeaderItem, where image, bitmap and text each take their room from
 * what is left.
 */
#include "controls/XHeaderCtrl.h"

#include "controls/CellPainter.h"
#include "controls/OffscreenDC.h"
#include "controls/XListModel.h"
#include "platform/system_metrics.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>

namespace {

// How assistive technology hears a header box (iImage 1 unticked, 2 ticked).
QString HeaderBoxDescription(int iImage)
{
    return iImage == 1 || iImage == 2 ? AccessibleBoxText(iImage == 2) : QString();
}

} // namespace

CXHeaderCtrl::CXHeaderCtrl(QWidget* pParent)
    : QHeaderView(Qt::Horizontal, pParent)
{
    m_crItemText = palette().color(QPalette::ButtonText);
    LoadSysColors();
    setSectionsClickable(true);
    setHighlightSections(false);
    // Painting covers the whole clip box, so nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

CXHeaderCtrl::~CXHeaderCtrl() = default;

void CXHeaderCtrl::LoadSysColors()
{
    const QPalette& pal = palette();
    m_crLight = pal.color(QPalette::Light);
    m_crDark = pal.color(QPalette::Dark);
    m_crFace = pal.color(QPalette::Button);
    m_crFaceText = pal.color(QPalette::ButtonText);
}

// Qt calls slots in the order they were connected. The base class links itself to the model before
// this method adds its own links, so when our slots run, count() already gives the new number of
// columns.
void CXHeaderCtrl::setModel(QAbstractItemModel* pModel)
{
    if (pModel == model())
        return;
    for (const QMetaObject::Connection& link : m_arrModelLinks)
        disconnect(link);
    m_arrModelLinks.clear();
    QHeaderView::setModel(pModel);
    // Clearing before the resize matters: a resize alone would carry the old model's formats and
    // boxes over to the new model's columns.
    m_arrSections.clear();
    m_arrSections.resize(count());
    if (!pModel)
        return;
    m_arrModelLinks << connect(pModel, &QAbstractItemModel::columnsInserted, this, &CXHeaderCtrl::OnColumnsInserted)
                    << connect(pModel, &QAbstractItemModel::columnsRemoved, this, &CXHeaderCtrl::OnColumnsRemoved)
                    << connect(pModel, &QAbstractItemModel::columnsMoved, this, &CXHeaderCtrl::OnColumnsMoved)
                    << connect(pModel, &QAbstractItemModel::modelReset, this, &CXHeaderCtrl::OnModelReset);
}

void CXHeaderCtrl::OnColumnsInserted(const QModelIndex& parent, int nFirst, int nLast)
{
    if (parent.isValid() || nLast < nFirst)
        return;
    // The array may be shorter than the model's column count, so the position is clamped to keep
    // the insert within bounds.
    nFirst = std::clamp(nFirst, 0, int(m_arrSections.size()));
    m_arrSections.insert(nFirst, nLast - nFirst + 1, SECTIONDATA());
}

void CXHeaderCtrl::OnColumnsRemoved(const QModelIndex& parent, int nFirst, int nLast)
{
    if (parent.isValid())
        return;
    // Clamped at both ends: with 4 entries, removing columns 3 to 6 takes out entry 3 alone.
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, int(m_arrSections.size()) - 1);
    if (nLast >= nFirst)
        m_arrSections.remove(nFirst, nLast - nFirst + 1);
}

void CXHeaderCtrl::OnColumnsMoved(const QModelIndex& parent, int nFirst, int nLast,
                                  const QModelIndex& destination, int nColumn)
{
    if (parent.isValid() || destination.isValid())
        return;
    const int nSize = m_arrSections.size();
    if (nFirst < 0 || nLast >= nSize || nLast < nFirst || nColumn < 0 || nColumn > nSize)
        return;
    QVector<SECTIONDATA> arrMoved = m_arrSections.mid(nFirst, nLast - nFirst + 1);
    m_arrSections.remove(nFirst, arrMoved.size());
    // The destination is counted before the moved columns are taken out. Moving 0 to 1 of A B C D
    // before column 3 leaves C D, so 3 becomes 3 - 2 = 1 and the result is C A B D. A move to the
    // left needs no correction.
    if (nColumn > nLast)
        nColumn -= arrMoved.size();
    for (int k = 0; k < arrMoved.size(); ++k)
        m_arrSections.insert(nColumn + k, arrMoved[k]);
}

void CXHeaderCtrl::OnModelReset()
{
    // A reset that keeps the columns (a table emptied of its rows, say) keeps
    // their check boxes and formats, as the section sizes are kept.
    m_arrSections.resize(count());
}

// Returns a copy, and the defaults of a new section where the array has no entry, so callers need
// not compare its size with count().
CXHeaderCtrl::SECTIONDATA CXHeaderCtrl::GetSection(int nIndex) const
{
    if (nIndex >= 0 && nIndex < m_arrSections.size())
        return m_arrSections[nIndex];
    return SECTIONDATA();
}

int CXHeaderCtrl::GetItemCount() const
{
    return count();
}

// Fields that are not named in the mask keep what the caller had in them. Without a model the text
// comes back empty, and the call still succeeds.
BOOL CXHeaderCtrl::GetItem(int nIndex, HDITEM* pItem) const
{
    if (!pItem || nIndex < 0 || nIndex >= count())
        return FALSE;
    const SECTIONDATA section = GetSection(nIndex);
    if (pItem->mask & HDI_WIDTH)
        pItem->cxy = sectionSize(nIndex);
    if (pItem->mask & HDI_TEXT)
        pItem->strText = model() ? model()->headerData(nIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    if (pItem->mask & HDI_FORMAT)
        pItem->fmt = section.fmt;
    if (pItem->mask & HDI_BITMAP)
        pItem->pBitmap = section.pBitmap;
    if (pItem->mask & HDI_IMAGE)
        pItem->iImage = section.iImage;
    return TRUE;
}

BOOL CXHeaderCtrl::SetItem(int nIndex, const HDITEM& item)
{
    if (nIndex < 0 || nIndex >= count())
        return FALSE;
    // Grown before the reference is taken: GetItem copes with a short array, but a write needs a
    // real entry.
    if (m_arrSections.size() < count())
        m_arrSections.resize(count());
    SECTIONDATA& section = m_arrSections[nIndex];
    BOOL bResult = TRUE;
    if (item.mask & HDI_FORMAT)
        section.fmt = item.fmt;
    if (item.mask & HDI_BITMAP)
        section.pBitmap = item.pBitmap;
    if (item.mask & HDI_IMAGE) {
        section.iImage = item.iImage;
        // The box is drawn, not a widget: assistive technology learns its
        // state from the heading's description.
        if (model() != nullptr)
            model()->setHeaderData(nIndex, Qt::Horizontal, HeaderBoxDescription(item.iImage),
                                   Qt::AccessibleDescriptionRole);
    }
    // A refused text only changes the result. The other named fields are already stored by then,
    // and the width below is still applied, so FALSE does not mean that nothing changed.
    if ((item.mask & HDI_TEXT) && !(model() && model()->setHeaderData(nIndex, Qt::Horizontal, item.strText, Qt::DisplayRole)))
        bResult = FALSE;
    if (item.mask & HDI_WIDTH)
        resizeSection(nIndex, std::max(0, item.cxy));
    // Fetched after the resize, so the rectangle has the new width.
    QRect rcItem;
    if (GetItemRect(nIndex, &rcItem))
        viewport()->update(rcItem);
    return bResult;
}

BOOL CXHeaderCtrl::GetItemRect(int nIndex, QRect* pRect) const
{
    if (!pRect || nIndex < 0 || nIndex >= count())
        return FALSE;
    const int nLeft = sectionViewportPosition(nIndex);
    *pRect = QRect(nLeft, 0, isSectionHidden(nIndex) ? 0 : sectionSize(nIndex), viewport()->height());
    return TRUE;
}

int CXHeaderCtrl::OrderToIndex(int nOrder) const
{
    if (nOrder < 0 || nOrder >= count())
        return -1;
    return logicalIndex(nOrder);
}

CImageList* CXHeaderCtrl::SetImageList(CImageList* pList)
{
    QRect rcImage;
    // Without an image 0 the old size stays in force, and DrawItemImage goes on placing and
    // reserving room by it.
    if (pList && pList->GetImageRect(0, &rcImage)) {
        m_cxImage = rcImage.width();
        m_cyImage = rcImage.height();
    }
    CImageList* pOld = m_pImageList;
    m_pImageList = pList;
    viewport()->update();
    return pOld;
}

QRect CXHeaderCtrl::OnLayout(const QRect& rcLayout) const
{
    if (!m_bExtendLayout)
        return rcLayout;
    // Out by the platform's border width on either side.
    return rcLayout.adjusted(0, 0, 2 * GetSystemMetrics(SM_CXBORDER), 0);
}

void CXHeaderCtrl::paintEvent(QPaintEvent* pEvent)
{
    QPainter dc(viewport());
    dc.setClipRect(pEvent->rect());
    if (m_bOffscreenPaint) {
        COffscreenDC dcOffscreen(&dc, pEvent->rect());
        PaintItems(dcOffscreen.GetPainter());
    } else {
        PaintItems(&dc);
    }
}

void CXHeaderCtrl::PaintItems(QPainter* pDC)
{
    if (!pDC || !pDC->isActive())
        return;
    // Everything below works within this box; the face is filled over all of it because the
    // viewport is marked as opaque and Qt erases nothing.
    const QRect rcClip = PainterClipBox(pDC);
    if (rcClip.isEmpty())
        return;
    const QRect rcClient = viewport()->rect();
    pDC->fillRect(rcClip, m_crFace);

    const int n = GetItemCount();
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, false);
    pDC->setFont(font());
    pDC->setBackground(m_crFace);
    pDC->setPen(m_crFaceText);

    // Right edges are exclusive here, as the platform's rectangles are.
    const int nClipLeft = rcClip.x();
    const int nClipRight = rcClip.x() + rcClip.width();
    int nTotal = 0;
    for (int p = 0; p < n; ++p) {
        const int i = OrderToIndex(p);
        HDITEM item;
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        QRect r;
        if (i < 0 || !GetItem(i, &item) || !GetItemRect(i, &r))
            continue;
        item.strText.truncate(kMaxTextChars);
        const int nRight = r.x() + r.width();
        // Items that merely touch the clip box count as well. An item from 0 to 100 has its
        // divider's light line at x = 100, the first pixel of its neighbour, so a clip starting at
        // 100 must still visit it.
        if (nRight >= nClipLeft && r.x() <= nClipRight) {
            if (item.fmt & HDF_OWNERDRAW)
                DrawItem(pDC, r, i);
            else
                DrawHeaderItem(pDC, r.adjusted(m_nSpacing, 0, -m_nSpacing, 0), item);
            // The divider belongs to the item on its left, and the last item in display order has
            // none. In a header 20 pixels high the lines run from y = 2 to y = 17.
            if (p < n - 1 && m_bDividerLines) {
                const int cyLine = r.height() - 4;
                pDC->fillRect(QRect(nRight - 1, r.y() + 2, 1, cyLine), m_crDark);
                pDC->fillRect(QRect(nRight, r.y() + 2, 1, cyLine), m_crLight);
            }
        }
        // Items outside the clip box are added too, so the frame drawn at the end has the same
        // width in a partial repaint as in a full one.
        nTotal += item.cxy;
    }
    if (nTotal > 0)
        Draw3dRect(*pDC, QRect(rcClient.x(), rcClient.y(), nTotal, rcClient.height()), m_crLight, m_crDark);
    pDC->restore();
}

void CXHeaderCtrl::DrawItem(QPainter* pDC, const QRect& rcItem, int nIndex)
{
    (void)pDC;
    (void)rcItem;
    (void)nIndex;
}

// Each part narrows rect for the next one, and a part that draws nothing costs no gap either. An
// item 100 wide at x = 0 arrives as x = 6, width 88. A 13 pixel box moves the left edge to 6 + 13
// + 6 = 25, and a 16 pixel bitmap takes 22 off the right, leaving 47 for the text. The image comes
// first, so in a narrow column the bitmap is the first to be left out.
void CXHeaderCtrl::DrawHeaderItem(QPainter* pDC, QRect rect, const HDITEM& item)
{
    const QImage* pBitmap = (item.fmt & HDF_BITMAP) && item.pBitmap && !item.pBitmap->isNull() ? item.pBitmap : nullptr;
    int w = DrawItemImage(pDC, rect, item);
    if (w != 0)
        rect.setLeft(rect.left() + w + m_nSpacing);
    if (pBitmap) {
        w = DrawItemBitmap(pDC, rect, item, *pBitmap);
        if (w != 0)
            rect.setRight(rect.right() - w - m_nSpacing);
    }
    DrawItemText(pDC, rect, item);
}

int CXHeaderCtrl::DrawItemImage(QPainter* pDC, QRect rect, const HDITEM& item)
{
    if (item.iImage == 0)
        return 0;
    const int W = rect.width();
    if (W <= 0)
        return 0;
    const int nBottom = rect.y() + rect.height();
    if (m_pImageList) {
        // Centres the image and rounds upwards: 13 pixels in a height of 20 start at 10 - 7 = 3.
        const int y = (rect.y() + nBottom) / 2 - ((m_cyImage + 1) >> 1);
        // The list belongs to someone else, so its background colour is changed for this one draw
        // and put back afterwards.
        const QColor crOld = m_pImageList->SetBkColor(pDC->background().color());
        // A missing image draws nothing but keeps its room.
        m_pImageList->DrawEx(pDC, item.iImage, QPoint(rect.x(), y), QSize(std::min(W, m_cxImage), m_cyImage));
        m_pImageList->SetBkColor(crOld);
        // The full width is returned even when less was drawn. With 8 pixels left and a 13 pixel
        // image, the text rectangle ends up with no width and DrawItemText skips it.
        return m_cxImage;
    }
    const QRect rcBox(rect.x(), rect.y() + (rect.height() - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize);
    // Without an image list only index 2 is ticked; any other index except 0 gives an unticked
    // box.
    DrawCheckBox(*pDC, rcBox, item.iImage == 2 ? TRUE : FALSE, palette().color(QPalette::Base));
    return kCheckBoxSize;
}

int CXHeaderCtrl::DrawItemBitmap(QPainter* pDC, QRect rect, const HDITEM& item, const QImage& bitmap)
{
    (void)item;
    const int cxBitmap = bitmap.isNull() ? 0 : bitmap.width();
    if (cxBitmap <= 0 || cxBitmap > rect.width())
        return 0;
    // QRect::right() is the last pixel inside the rectangle, so the edge is computed from x and
    // width instead.
    const int x = rect.x() + rect.width() - cxBitmap;
    const int y = (rect.y() + rect.y() + rect.height()) / 2 - (bitmap.height() >> 1);
    const QPainter::CompositionMode eMode = pDC->compositionMode();
    // Source mode copies the bitmap's pixels, alpha included, instead of blending them. The old
    // mode must return before the text is drawn with the same painter.
    pDC->setCompositionMode(QPainter::CompositionMode_Source);
    pDC->drawImage(QPoint(x, y), bitmap);
    pDC->setCompositionMode(eMode);
    return cxBitmap;
}

void CXHeaderCtrl::DrawItemText(QPainter* pDC, QRect rect, const HDITEM& item)
{
    if (rect.width() <= 0 || !(item.fmt & HDF_STRING))
        return;
    pDC->setPen(m_crItemText);
    // -1 cannot be taken for an alignment, so it stands for "follow the item". Any other value
    // overrides the format of every column.
    const int nAlign = m_nTextFormat == -1 ? ColumnAlignment(item.fmt) : m_nTextFormat;
    const QString strShown = pDC->fontMetrics().elidedText(item.strText, Qt::ElideRight, rect.width());
    pDC->drawText(rect, nAlign | Qt::AlignVCenter | Qt::TextSingleLine, strShown);
}

// For the left button the base class is not called, so its double-click signals, such as the one
// for a section's resize handle, are not sent.
void CXHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        QHeaderView::mouseDoubleClickEvent(pEvent);
        return;
    }
    // The second click of a double click counts as a click of its own: press
    // again, and the release that follows finishes it.
    QMouseEvent press(QEvent::MouseButtonPress, pEvent->position(), pEvent->scenePosition(),
                      pEvent->globalPosition(), pEvent->button(), pEvent->buttons(),
                      pEvent->modifiers(), pEvent->pointingDevice());
    mousePressEvent(&press);
    pEvent->accept();
}

void CXHeaderCtrl::changeEvent(QEvent* pEvent)
{
    QHeaderView::changeEvent(pEvent);
    // The palette already holds the new colours when this event arrives. m_crItemText is not among
    // those read again.
    if (pEvent->type() == QEvent::PaletteChange) {
        LoadSysColors();
        viewport()->update();
    }
}
