#include "ui/WindowGeometry.h"

#include "controls/XListCtrl.h"
#include "ui/WindowSettings.h"
#include "ui/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

CWindowGeometry::CWindowGeometry(QWidget* pWindow, CXListCtrl* pList)
    : m_pWindow(pWindow)
    , m_pList(pList)
{
}

void CWindowGeometry::SetHeight(int nHeight, bool bUnfolded)
{
    QWidget* const w = m_pWindow;
    if (!m_sizeDefault.isValid()) {
        w->resize(w->width(), nHeight);
        return;
    }
    // A limit that excludes the current size resizes the window by itself,
    // before the fold state and the height agree: the limits are first
    // widened to take in the new height, then narrowed to the new state.
    const auto setLimits = [w](const QSize& sizeMin, const QSize& sizeMax) {
        if (w->minimumSize() != sizeMin)
            w->setMinimumSize(sizeMin);
        if (w->maximumSize() != sizeMax)
            w->setMaximumSize(sizeMax);
    };
    setLimits(QSize(m_sizeDefault.width(), std::min(w->minimumHeight(), nHeight)),
              QSize(QWIDGETSIZE_MAX, std::max(w->maximumHeight(), nHeight)));
    w->resize(w->width(), nHeight);
    // Folded, the fold rule alone sets the height.
    if (bUnfolded)
        setLimits(m_sizeDefault, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    else
        setLimits(QSize(m_sizeDefault.width(), nHeight), QSize(QWIDGETSIZE_MAX, nHeight));
}

void CWindowGeometry::TakeLayout(bool bUnfolded)
{
    m_sizeDefault = QSize(m_pWindow->width(), UnfoldedHeight());
    m_nGrowX = m_nGrowY = 0;
    SetHeight(m_pWindow->height(), bUnfolded);
}

void CWindowGeometry::RestoreSize()
{
    QSize sizeKept = LoadMainDialogSize();
    if (!sizeKept.isValid() || !m_sizeDefault.isValid())
        return;
    // A size kept on a larger screen is cut to this one's work area, with
    // the frame around it.
    const QRect rcWork = WorkAreaOf(m_pWindow);
    if (!rcWork.isEmpty())
        sizeKept = sizeKept.boundedTo(ClientRoomOf(rcWork, ExpectedFrameMargins(m_pWindow)));
    const int nGrowX = std::max(0, sizeKept.width() - m_sizeDefault.width());
    const int nGrowY = std::max(0, sizeKept.height() - m_sizeDefault.height());
    if (nGrowX == 0 && nGrowY == 0)
        return;
    ApplyGrowth(nGrowX, nGrowY);
    m_pWindow->resize(m_sizeDefault.width() + nGrowX, m_pWindow->height());
}

void CWindowGeometry::OnResized(bool bUnfolded)
{
    if (!m_sizeDefault.isValid())
        return;
    // Folded, the window's height is the fold's, and the pane keeps the
    // extra height it had.
    const int nGrowY = bUnfolded ? m_pWindow->height() - m_sizeDefault.height() : m_nGrowY;
    ApplyGrowth(m_pWindow->width() - m_sizeDefault.width(), nGrowY);
}

void CWindowGeometry::ApplyGrowth(int nGrowX, int nGrowY)
{
    nGrowX = std::max(0, nGrowX);
    nGrowY = std::max(0, nGrowY);
    // The column takes the change, so a width the user gave it by dragging
    // the header divider is kept.
    const int nChange = nGrowX - m_nGrowX;
    if (nChange != 0 && m_pList != nullptr)
        m_pList->SetColumnWidth(1, std::max(0, m_pList->GetColumnWidth(1) + nChange));
    m_nGrowX = nGrowX;
    m_nGrowY = nGrowY;
    m_growLayout.Apply(nGrowX, nGrowY);
}

void CWindowGeometry::SaveSize() const
{
    if (!m_sizeDefault.isValid())
        return;
    const bool bGrown = m_nGrowX != 0 || m_nGrowY != 0;
    SaveMainDialogSize(bGrown ? m_sizeDefault + QSize(m_nGrowX, m_nGrowY) : QSize());
}

void CWindowGeometry::Center()
{
    QScreen* pScreen = m_pWindow->screen();
    if (pScreen == nullptr)
        pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return;
    const QWindow* pHandle = m_pWindow->windowHandle();
    const QMargins frame = pHandle != nullptr ? pHandle->frameMargins() : QMargins();
    // The client's own position: how a position that includes the frame is
    // carried out differs between window managers and moments.
    const QSize size = m_pWindow->size();
    const QPoint ptFrame = PlaceFrame(pScreen->availableGeometry(), frame, size, UnfoldedHeight());
    m_pWindow->setGeometry(QRect(ptFrame + QPoint(frame.left(), frame.top()), size));
    m_bPlacePending = frame.isNull();
    m_ptPlaced = m_pWindow->geometry().topLeft();
}

void CWindowGeometry::OnWindowEvent()
{
    const QWindow* pHandle = m_pWindow->windowHandle();
    if (m_bPlacePending && pHandle != nullptr && !pHandle->frameMargins().isNull()) {
        m_bPlacePending = false;
        if (m_pWindow->geometry().topLeft() == m_ptPlaced)
            Center();
    }
}

int CWindowGeometry::UnfoldedHeight() const
{
    if (m_pGroup == nullptr)
        return m_pWindow->height();
    return m_pGroup->geometry().y() + m_pGroup->geometry().height() + 8;
}

QPoint PlaceFrame(const QRect& rcWork, const QMargins& frame, const QSize& sizeClient, int nUnfoldedHeight)
{
    const int cxFrame = sizeClient.width() + frame.left() + frame.right();
    const int cyFrame = sizeClient.height() + frame.top() + frame.bottom();
    const int cyUnfolded = std::max(sizeClient.height(), nUnfoldedHeight) + frame.top() + frame.bottom();
    int x = rcWork.x() + (rcWork.width() - cxFrame) / 2;
    int y = rcWork.y() + (rcWork.height() - cyFrame) / 2;
    // Unfolding moves only the lower edge: start high enough that it stays
    // on the work area, but never above its top.
    const int yLast = rcWork.y() + rcWork.height() - cyUnfolded;
    y = std::max(rcWork.y(), std::min(y, yLast));
    x = std::max(rcWork.x(), x);
    return QPoint(x, y);
}
