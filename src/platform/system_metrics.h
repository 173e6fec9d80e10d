#pragma once
// The platform's fixed metrics that windows are laid out by. The width of a
// vertical scroll bar is no fixed metric here: it is the widget style's, and
// is asked of the widget that shows it.

constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;

// The metric nIndex in pixels: a standard icon is 32 x 32, a 3-D edge 2
// pixels thick, a border 1 pixel. 0 for a metric not listed above.
constexpr int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    default:
        return 0;
    }
}
