#pragma once
// The main window's size and place: the fold's height, the growth from the
// size it opens with, centring in the work area, and the size kept for the
// next start. The dialog says what its controls are and when the fold
// changes; this decides every edge.
//
// Once TakeLayout has run, the window may be made wider in both states and
// taller while unfolded, never smaller than it opened: extra width goes to
// the list's "Comments" column and the controls anchored to take it, extra
// height to those anchored for height, so the fold rule still sets the
// lower edge. The growth is kept per user (WindowSettings.h) and comes back
// at the next start, folded as always.
#include "ui/GrowLayout.h"

#include <QMargins>
#include <QPoint>
#include <QSize>

class CXListCtrl;
class QWidget;

class CWindowGeometry
{
public:
    // pWindow is the dialog, pList its check-list, pGroup the control whose
    // lower edge (plus 8 pixels) is the unfolded window's.
    CWindowGeometry(QWidget* pWindow, CXListCtrl* pList);
    CWindowGeometry(const CWindowGeometry&) = delete;
    CWindowGeometry& operator=(const CWindowGeometry&) = delete;

    void SetUnfoldedEdge(const QWidget* pGroup) { m_pGroup = pGroup; }

    // The window's lower edge at nHeight, folded or not; before TakeLayout
    // only the height changes.
    void SetHeight(int nHeight, bool bUnfolded);

    // The controls' base places, taken now; from here on the window grows
    // from its present size. Call Add for each control first.
    void Add(QWidget* pControl, unsigned fAnchors) { m_growLayout.Add(pControl, fAnchors); }
    void TakeLayout(bool bUnfolded);
    // The size kept by an earlier start, cut to this screen's work area.
    void RestoreSize();
    // Keeps the present growth for the next start (none: nothing kept).
    void SaveSize() const;
    // The window was resized (by the user, the window manager or the fold).
    void OnResized(bool bUnfolded);

    // Centres the frame in the work area, high enough for the unfolded
    // window to fit below it (PlaceFrame). The frame's margins are known
    // only once a window manager has mapped the window: OnWindowEvent places
    // it again then, unless it has been moved meanwhile.
    void Center();
    void OnWindowEvent();

    QSize DefaultSize() const { return m_sizeDefault; } // unfolded; invalid before TakeLayout
    QSize Growth() const { return QSize(m_nGrowX, m_nGrowY); }
    int UnfoldedHeight() const;

private:
    void ApplyGrowth(int nGrowX, int nGrowY);

    QWidget* const m_pWindow;
    CXListCtrl* const m_pList;
    const QWidget* m_pGroup = nullptr;
    CGrowLayout m_growLayout;
    QSize m_sizeDefault;
    int m_nGrowX = 0;
    int m_nGrowY = 0;
    bool m_bPlacePending = false; // placed before the frame's size was known
    QPoint m_ptPlaced;            // where Center put the client area
};

// The top-left corner of a window's frame (the client plus the window
// manager's margins) centred in the work area, moved up when the window's
// unfolded height would reach below the work area, and never above or left
// of it.
QPoint PlaceFrame(const QRect& rcWork, const QMargins& frame, const QSize& sizeClient, int nUnfoldedHeight);
