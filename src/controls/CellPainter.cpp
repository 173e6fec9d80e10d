#include "controls/CellPainter.h"

#include "controls/ImageList.h"
#include "controls/XHeaderCtrl.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <cmath>

const char* const XLIST_EMPTY_NOTICE = "There are no items to show in this view.";

namespace {

// Flags for a single line of cell text, with an ellipsis when it does not fit.
void DrawSingleLine(QPainter& painter, const QRect& rcText, const QString& strText, const QColor& crText,
                    int hAlign, BOOL bEllipsis)
{
    if (rcText.width() <= 0 || rcText.height() <= 0)
        return;
    QString strShown = strText;
    strShown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (bEllipsis)
        strShown = painter.fontMetrics().elidedText(strShown, Qt::ElideRight, rcText.width());
    painter.setPen(crText);
    painter.drawText(rcText, hAlign | Qt::AlignVCenter | Qt::TextSingleLine, strShown);
}

} // namespace

void GetCellColors(const XCELLSTATE& state, const XLISTCOLORS& colors, QColor& crText, QColor& crBack)
{
    if (!state.bSelected)
        return;
    if (!state.bFullRowSelect && state.nColumn != 0)
        return;
    if (state.bHasFocus) {
        crText = colors.crHighlightText;
        crBack = colors.crHighlight;
    } else if (state.bShowSelAlways) {
        crText = colors.crWindowText;
        crBack = InactiveSelectionColor(colors.crHighlight, colors.crWindow);
    }
}

QColor InactiveSelectionColor(const QColor& crHighlight, const QColor& crWindow)
{
    // Button face, the grid's colour, would hide the row among the grid lines;
    // a blend keeps the highlight's hue at a strength readable under window
    // text, in light and dark palettes alike.
    const auto Mix = [](int nHighlight, int nWindow) { return (nHighlight * 2 + nWindow * 3 + 2) / 5; };
    return QColor(Mix(crHighlight.red(), crWindow.red()), Mix(crHighlight.green(), crWindow.green()),
                  Mix(crHighlight.blue(), crWindow.blue()));
}

QRect CheckBoxRect(const QRect& rcCell, BOOL bHasText)
{
    // Edges as exclusive bounds: the box is as wide as it is high.
    const int nTop = rcCell.top();
    const int nBottom = rcCell.top() + rcCell.height() - 1;
    const int nSide = nBottom - nTop;
    int nLeft = rcCell.left() + XLIST_BOX_OFFSET;
    if (!bHasText)
        nLeft = rcCell.left() + rcCell.width() / 2 - nSide / 2 - 1;
    return QRect(nLeft, nTop, nSide, nSide);
}

namespace {

// Within fnDraw, painter coordinates are device pixels: a rectangle of whole
// numbers covers exactly those device pixels, whatever the ratio.
template <class F> void InDevicePixels(QPainter& painter, F fnDraw)
{
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    fnDraw();
    painter.restore();
}

// TRUE when a pixel of painter is one device pixel, so the platform's pixel
// rules apply as they stand.
bool PaintsOneToOne(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// The tick's device pixels for a box whose top-left corner is the device
// pixel (nLeft, nTop) and whose pixels are dRatio device pixels wide: every
// one whose centre lies on the tick's stroke, in runs along each row.
void FillTickDevicePixels(QPainter& painter, int nLeft, int nTop, qreal dRatio, const QColor& crTick)
{
    const int nFirstX = static_cast<int>(std::floor(XLIST_TICK_FIRST_X * dRatio));
    const int nLastX = static_cast<int>(std::ceil(XLIST_TICK_LAST_X * dRatio));
    // The stroke lies within the top 12 rows of the box.
    const int nRows = static_cast<int>(std::ceil(12 * dRatio));
    for (int y = 0; y < nRows; ++y) {
        const double v = (y + 0.5) / dRatio;
        int nRun = -1;
        for (int x = nFirstX; x <= nLastX; ++x) {
            const bool bOn = x < nLastX && XListTickCovers((x + 0.5) / dRatio, v);
            if (bOn && nRun < 0)
                nRun = x;
            if (!bOn && nRun >= 0) {
                painter.fillRect(QRect(nLeft + nRun, nTop + y, x - nRun, 1), crTick);
                nRun = -1;
            }
        }
    }
}

} // namespace

void DrawCheckBox(QPainter& painter, const QRect& rcBox, BOOL bTicked, const QColor& crWindow)
{
    if (rcBox.width() <= 0 || rcBox.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (PaintsOneToOne(painter)) {
        painter.fillRect(rcBox, crWindow);
        painter.setPen(QPen(XListBoxFrameColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rcBox.adjusted(0, 0, -1, -1));
        if (bTicked)
            DrawTick(painter, rcBox.left(), rcBox.top(), XListTickColor());
        painter.restore();
        return;
    }
    // More device pixels than pixels, or a box off the device's grid: the
    // box is laid on whole device pixels, its frame as many device pixels
    // wide on every side, and the tick drawn for the ratio, as the artwork
    // draws its larger pictures.
    const qreal dRatio = PainterDeviceRatio(&painter);
    const QRect rcDevice = painter.deviceTransform().mapRect(QRectF(rcBox)).toRect();
    const int nFrame = std::max(1, static_cast<int>(dRatio + 0.25));
    InDevicePixels(painter, [&] {
        painter.fillRect(rcDevice, XListBoxFrameColor());
        painter.fillRect(rcDevice.adjusted(nFrame, nFrame, -nFrame, -nFrame), crWindow);
        if (bTicked)
            FillTickDevicePixels(painter, rcDevice.left(), rcDevice.top(), dRatio, XListTickColor());
    });
    painter.restore();
}

void DrawTick(QPainter& painter, int nBoxLeft, int nBoxTop, const QColor& crTick)
{
    if (!PaintsOneToOne(painter)) {
        const qreal dRatio = PainterDeviceRatio(&painter);
        const QPoint ptDevice = painter.deviceTransform().map(QPointF(nBoxLeft, nBoxTop)).toPoint();
        InDevicePixels(painter, [&] { FillTickDevicePixels(painter, ptDevice.x(), ptDevice.y(), dRatio, crTick); });
        return;
    }
    for (int k = 0; k < XLIST_TICK_STROKES; ++k)
        painter.fillRect(QRect(nBoxLeft + XLIST_TICK_LEFT + k, nBoxTop + XLIST_TICK_STROKE_TOP[k], 1,
                               XLIST_TICK_STROKE_LENGTH),
                         crTick);
}

void DrawCheckCell(QPainter& painter, const QRect& rcCell, const QString& strText, int nCheck,
                   const QColor& crText, const QColor& crBack, const QColor& crWindow, BOOL bEllipsis)
{
    if (rcCell.width() <= 0 || rcCell.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(rcCell, Qt::IntersectClip);
    painter.fillRect(rcCell, crBack);
    const BOOL bHasText = !strText.isEmpty();
    const QRect rcBox = CheckBoxRect(rcCell, bHasText);
    DrawCheckBox(painter, rcBox, nCheck == 1, crWindow);
    if (bHasText) {
        QRect rcText = rcCell;
        rcText.setLeft(rcBox.left() + rcBox.width() + XLIST_BOX_TEXT_GAP);
        DrawSingleLine(painter, rcText, strText, crText, Qt::AlignLeft, bEllipsis);
    }
    painter.restore();
}

int DrawCellImage(QPainter& painter, const QRect& rcCell, CImageList* pList, int nImage,
                  const QColor& crBack, int nSpacing)
{
    if (rcCell.width() <= 0 || rcCell.height() <= 0)
        return 0;
    painter.fillRect(rcCell, crBack);
    if (!pList || nImage < 0)
        return 0;
    const QSize size = pList->GetImageSize();
    const int w = qMax(0, size.width());
    const int h = qMax(0, size.height());
    const int nLeft = rcCell.left() + nSpacing;
    const int nRight = rcCell.left() + rcCell.width();
    const int nRoom = nRight - nLeft;
    if (nRoom <= 0)
        return 0;
    const int nTop = rcCell.top();
    const int nBottom = rcCell.top() + rcCell.height();
    const int y = (nTop + nBottom) / 2 - h / 2;
    const int cx = qMin(nRoom, w);
    const int cy = qMin(rcCell.height(), h);
    // The list is shared by every cell: lend it this cell's background and give
    // the previous one back.
    const QColor crSaved = pList->SetBkColor(crBack);
    pList->DrawEx(&painter, nImage, QPoint(nLeft, y), QSize(cx, cy));
    pList->SetBkColor(crSaved);
    return w + nSpacing;
}

void DrawCellText(QPainter& painter, const QRect& rcCell, const QString& strText, const QColor& crText,
                  const QColor& crBack, int hAlign, int nMargin, BOOL bEllipsis)
{
    if (rcCell.width() <= 0 || rcCell.height() <= 0)
        return;
    painter.fillRect(rcCell, crBack);
    if (strText.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rcCell, Qt::IntersectClip);
    DrawSingleLine(painter, rcCell.adjusted(nMargin, 0, -nMargin, 0), strText, crText, hAlign, bEllipsis);
    painter.restore();
}

int ColumnAlignment(int fmt)
{
    if (fmt & HDF_CENTER)
        return Qt::AlignHCenter;
    if (fmt & HDF_RIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void Draw3dRect(QPainter& painter, const QRect& rc, const QColor& crTopLeft, const QColor& crBottomRight)
{
    const int x = rc.x(), y = rc.y(), cx = rc.width(), cy = rc.height();
    painter.fillRect(QRect(x, y, cx - 1, 1), crTopLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), crTopLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), crBottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), crBottomRight);
}

void DrawEmptyListNotice(QPainter& painter, const QRect& rcArea, const QColor& crText, const QColor& crBack,
                         const QFont& font, const QString& strText)
{
    if (rcArea.width() <= 0 || rcArea.height() <= 0)
        return;
    painter.save();
    painter.fillRect(rcArea, crBack);
    painter.setFont(font);
    painter.setPen(crText);
    painter.drawText(rcArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                     strText);
    painter.restore();
}

void DrawFocusFrame(QPainter& painter, const QRect& rcFrame, const QColor& crFrame)
{
    if (rcFrame.width() < 2 || rcFrame.height() < 2)
        return;
    // Point by point rather than with a dashed pen: a dash pattern's phase
    // and its end caps differ between paint engines. The dots lie on a
    // checkerboard, so the corners and both sides look alike.
    QPolygon dots;
    const auto add = [&](int x, int y) {
        if ((x - rcFrame.left() + y - rcFrame.top()) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = rcFrame.left(); x <= rcFrame.right(); ++x) {
        add(x, rcFrame.top());
        add(x, rcFrame.bottom());
    }
    for (int y = rcFrame.top() + 1; y < rcFrame.bottom(); ++y) {
        add(rcFrame.left(), y);
        add(rcFrame.right(), y);
    }
    painter.setPen(QPen(crFrame, 1));
    painter.drawPoints(dots);
}
