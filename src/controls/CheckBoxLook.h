#pragma once
// The look of the check-list's check box: its frame and tick colours and the
// tick's strokes. One definition serves the cells and the header's box (both
// drawn by CellPainter) and the program that draws the header's bitmap 131,
// which builds without Qt; hence plain numbers here.
#include <cmath>

constexpr unsigned XLIST_BOX_FRAME_RGB = 0x336699; // RGB(51, 102, 153)
constexpr unsigned XLIST_TICK_RGB = 0x339933;      // RGB(51, 153, 51)

// The tick: seven vertical strokes of three pixels in box columns 3 to 9,
// each starting at its row below.
constexpr int XLIST_TICK_LEFT = 3;
constexpr int XLIST_TICK_STROKES = 7;
constexpr int XLIST_TICK_STROKE_LENGTH = 3;
inline constexpr int XLIST_TICK_STROKE_TOP[XLIST_TICK_STROKES] = {5, 6, 7, 6, 5, 4, 3};

// The same tick for pictures with more than one device pixel per pixel: the
// stroke through the centres of the strokes above, as wide as they are (three
// pixels measured upright on a line at 45 degrees), between the left edge of
// the first stroke and the right edge of the last. Coordinates are pixels
// from the box's top-left corner, pixel (x, y) covering [x, x+1) x [y, y+1).
// A device pixel belongs to the tick when its centre lies on the stroke, so
// the tick is drawn afresh at each scale, never enlarged from its pixels.
inline constexpr double XLIST_TICK_PATH[3][2] = {{3.5, 6.5}, {5.5, 8.5}, {9.5, 4.5}};
constexpr double XLIST_TICK_HALF_WIDTH = 1.5 / 1.41421356237;
constexpr double XLIST_TICK_FIRST_X = XLIST_TICK_LEFT;
constexpr double XLIST_TICK_LAST_X = XLIST_TICK_LEFT + XLIST_TICK_STROKES;

// The distance from (u, v) to the segment (ax, ay)-(bx, by).
inline double XListSegmentDistance(double u, double v, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    double t = ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = u - (ax + t * dx), ey = v - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// TRUE when the point (u, v) of a box, in pixels from its top-left corner,
// lies on the tick.
inline bool XListTickCovers(double u, double v)
{
    if (u < XLIST_TICK_FIRST_X || u >= XLIST_TICK_LAST_X)
        return false;
    for (int k = 0; k < 2; ++k) {
        if (XListSegmentDistance(u, v, XLIST_TICK_PATH[k][0], XLIST_TICK_PATH[k][1], XLIST_TICK_PATH[k + 1][0],
                                 XLIST_TICK_PATH[k + 1][1]) <= XLIST_TICK_HALF_WIDTH)
            return true;
    }
    return false;
}
