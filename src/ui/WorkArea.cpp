#include "ui/WorkArea.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Below the group box's lower edge the unfolded window keeps 8 pixels.
constexpr int kBelowGroup = 8;

} // namespace

QMargins ExpectedFrameMargins(const QWidget* pWindow)
{
    if (pWindow == nullptr)
        return QMargins();
    if (const QWindow* pHandle = pWindow->windowHandle()) {
        const QMargins frame = pHandle->frameMargins();
        if (!frame.isNull())
            return frame;
    }
    // Only X11 has a window manager that adds its frame after the window
    // is placed; Wayland's frames are the program's own and offscreen has none.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QMargins();
    const int cyTitle = std::max(24, 2 * QFontMetrics(pWindow->font()).height());
    return QMargins(4, cyTitle, 4, 4);
}

QRect WorkAreaOf(const QWidget* pWindow)
{
    const QScreen* pScreen = pWindow != nullptr ? pWindow->screen() : nullptr;
    if (pScreen == nullptr)
        pScreen = QGuiApplication::primaryScreen();
    return pScreen != nullptr ? pScreen->availableGeometry() : QRect();
}

QSize ClientRoomOf(const QRect& rcWork, const QMargins& frame)
{
    return QSize(std::max(1, rcWork.width() - frame.left() - frame.right()),
                 std::max(1, rcWork.height() - frame.top() - frame.bottom()));
}

int PaneCutToFit(int nUnfoldedHeight, int nRoomHeight, int nPaneHeight, int nMinPaneHeight)
{
    const int nExcess = nUnfoldedHeight - nRoomHeight;
    if (nExcess <= 0)
        return 0;
    return std::clamp(nExcess, 0, std::max(0, nPaneHeight - nMinPaneHeight));
}

int CutPaneToWorkArea(QWidget* pWindow, QWidget* pGroup, QWidget* pPane)
{
    if (pWindow == nullptr || pGroup == nullptr || pPane == nullptr)
        return 0;
    const QRect rcWork = WorkAreaOf(pWindow);
    if (rcWork.isEmpty())
        return 0;
    const int nRoom = ClientRoomOf(rcWork, ExpectedFrameMargins(pWindow)).height();
    const int nUnfolded = pGroup->geometry().bottom() + 1 + kBelowGroup;
    // Three lines of text and the pane's frame and scroll bar stay.
    const int nMinPane = 3 * QFontMetrics(pPane->font()).height() + (pPane->height() - pPane->contentsRect().height())
        + 16;
    const int nCut = PaneCutToFit(nUnfolded, nRoom, pPane->height(), nMinPane);
    if (nCut <= 0)
        return 0;
    pGroup->resize(pGroup->width(), pGroup->height() - nCut);
    pPane->resize(pPane->width(), pPane->height() - nCut);
    return nCut;
}
