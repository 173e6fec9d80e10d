#pragma once
// The look of the check-list's check box: its frame and tick colours and the
// tick's strokes. One definition serves the cells and the header's box (both
// drawn by CellPainter) and the program that draws the header's bitmap 131,
// which builds without Qt; hence plain numbers here.

constexpr unsigned XLIST_BOX_FRAME_RGB = 0x336699; // RGB(51, 102, 153)
constexpr unsigned XLIST_TICK_RGB = 0x339933;      // RGB(51, 153, 51)

// The tick: seven vertical strokes of three pixels in box columns 3 to 9,
// each starting at its row below.
constexpr int XLIST_TICK_LEFT = 3;
constexpr int XLIST_TICK_STROKES = 7;
constexpr int XLIST_TICK_STROKE_LENGTH = 3;
inline constexpr int XLIST_TICK_STROKE_TOP[XLIST_TICK_STROKES] = {5, 6, 7, 6, 5, 4, 3};
