#pragma once
// Keeping a window on the screen's work area (the screen less its panels and
// docks): how much room a window has there once the window manager's frame
// is around it, and, for a window whose controls would reach below it (a
// large desktop font makes the whole dialog larger), how much its output
// pane gives up so that the unfolded window fits.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The frame around pWindow: the window manager's real one once the window
// has been mapped and the frame is known. Before that, where a window
// manager draws frames (X11), a generous guess from the font (a title bar
// twice the text's height, 4-pixel borders), so the first placement does
// not reach below the work area; none where the platform draws no frame.
QMargins ExpectedFrameMargins(const QWidget* pWindow);

// The work area of pWindow's screen (the primary screen without one); an
// empty rectangle when there is no screen.
QRect WorkAreaOf(const QWidget* pWindow);

// The largest client size whose frame fits rcWork; at least 1 x 1.
QSize ClientRoomOf(const QRect& rcWork, const QMargins& frame);

// How many pixels a window nUnfoldedHeight high must give up to fit
// nRoomHeight, at most what the pane can spare above nMinPaneHeight: 0 when
// it fits.
int PaneCutToFit(int nUnfoldedHeight, int nRoomHeight, int nPaneHeight, int nMinPaneHeight);

// Makes pGroup and pPane (inside it) shorter by what PaneCutToFit gives for
// pWindow on its work area, the unfolded window's lower edge being 8 pixels
// below pGroup, and the pane keeping room for three lines of its font.
// Returns the pixels taken. Call before the window's layout is taken as its
// base, so the cut becomes its default size.
int CutPaneToWorkArea(QWidget* pWindow, QWidget* pGroup, QWidget* pPane);
