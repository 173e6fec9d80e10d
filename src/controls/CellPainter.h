#pragma once
// Painting of one check-list cell, as plain functions of a painter, a rectangle,
// colours and the cell's state, so each can be drawn into a QImage on its own.
//
// Rectangles are Qt rectangles (right() and bottom() are the last pixel inside).
// All drawing is without antialiasing; the caller's painter state is restored.
#include "controls/CheckBoxLook.h"
#include "platform/basic_types.h"

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QFont;
class CImageList;

// The control's five system colours.
struct XLISTCOLORS
{
    QColor crBtnFace;
    QColor crHighlight;
    QColor crHighlightText;
    QColor crWindow;
    QColor crWindowText;
};

// What decides a cell's selection colours.
struct XCELLSTATE
{
    BOOL bSelected = FALSE;       // the cell's row is selected
    BOOL bFullRowSelect = FALSE;  // the list highlights whole rows
    BOOL bHasFocus = FALSE;       // the list has the keyboard focus
    BOOL bShowSelAlways = TRUE;   // a selection stays visible without the focus
    int nColumn = 0;
};

// Fixed look of the cell check box.
constexpr int XLIST_BOX_OFFSET = 9;  // box distance from the cell's left edge
constexpr int XLIST_BOX_TEXT_GAP = 4; // gap between the box and the text
inline QColor XListBoxFrameColor() { return QColor(XLIST_BOX_FRAME_RGB); }
inline QColor XListTickColor() { return QColor(XLIST_TICK_RGB); }

// Turns a cell's own colours into the colours it is drawn with: a selected row
// (in every column with full-row selection, else in column 0) takes the highlight
// colours with the focus, and window text on InactiveSelectionColor without it
// when the selection is always shown.
void GetCellColors(const XCELLSTATE& state, const XLISTCOLORS& colors, QColor& crText, QColor& crBack);

// The background of a selected row while the list has no focus: two fifths
// highlight, three fifths window colour, so it stands apart from the window and
// from the grid lines (button face).
QColor InactiveSelectionColor(const QColor& crHighlight, const QColor& crWindow);

// The box of a check-box cell: 9 pixels from the left edge, or centred when the
// cell has no text; square, one pixel less than the cell is high.
QRect CheckBoxRect(const QRect& rcCell, BOOL bHasText);

// Draws a box frame on a window-colour fill and, when ticked, the tick. The tick
// keeps its size whatever the box size.
void DrawCheckBox(QPainter& painter, const QRect& rcBox, BOOL bTicked, const QColor& crWindow);

// The tick of a box whose top-left corner is (nBoxLeft, nBoxTop), in crTick.
void DrawTick(QPainter& painter, int nBoxLeft, int nBoxTop, const QColor& crTick);

// A cell with a check box: background, box, and the text 4 pixels after the box.
void DrawCheckCell(QPainter& painter, const QRect& rcCell, const QString& strText, int nCheck,
                   const QColor& crText, const QColor& crBack, const QColor& crWindow, BOOL bEllipsis);

// Fills the cell and draws image nImage of pList at its left, after nSpacing pixels,
// with the masked pixels in crBack. Returns the width taken (image width plus
// nSpacing), 0 when no image was drawn.
int DrawCellImage(QPainter& painter, const QRect& rcCell, CImageList* pList, int nImage,
                  const QColor& crBack, int nSpacing);

// Fills the cell and draws its text on one line, vertically centred, aligned
// horizontally by hAlign (Qt::AlignLeft, AlignHCenter or AlignRight), nMargin pixels
// kept free on either side, ending in an ellipsis when it does not fit and
// bEllipsis is set.
void DrawCellText(QPainter& painter, const QRect& rcCell, const QString& strText, const QColor& crText,
                  const QColor& crBack, int hAlign, int nMargin, BOOL bEllipsis);

// The horizontal alignment (Qt::AlignLeft, AlignHCenter or AlignRight) of a
// column format's justify bits, which header items (HDF_*) and list columns
// (LVCFMT_*) share; centre wins over right.
int ColumnAlignment(int fmt);

// A raised frame one pixel wide: crTopLeft on the top and left edges,
// crBottomRight on the bottom and right ones, which own the corners they
// meet, as the platform's lines leave out their end points.
void Draw3dRect(QPainter& painter, const QRect& rc, const QColor& crTopLeft, const QColor& crBottomRight);

// The notice of an empty list, centred and word-wrapped in rcArea.
extern const char* const XLIST_EMPTY_NOTICE;
// The keyboard focus around rcFrame: a one-pixel dotted line just inside it,
// every other pixel in crFrame starting at its top left corner, the pixels
// between left as they are.
void DrawFocusFrame(QPainter& painter, const QRect& rcFrame, const QColor& crFrame);

void DrawEmptyListNotice(QPainter& painter, const QRect& rcArea, const QColor& crText, const QColor& crBack,
                         const QFont& font, const QString& strText = QString::fromLatin1(XLIST_EMPTY_NOTICE));
