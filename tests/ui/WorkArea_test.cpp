// The work-area rules on their own: the room a framed window has, and what
// the pane gives up for an unfolded window that would reach below it.
#include "ui/WorkArea.h"

#include <gtest/gtest.h>

TEST(WorkArea, RoomIsTheWorkAreaLessTheFrameAndThePaneGivesUpNoMoreThanItCan)
{
    EXPECT_EQ(ClientRoomOf(QRect(0, 0, 1280, 1024), QMargins(4, 30, 4, 4)), QSize(1272, 990));
    EXPECT_EQ(ClientRoomOf(QRect(0, 40, 1920, 1040), QMargins()), QSize(1920, 1040));
    EXPECT_EQ(ClientRoomOf(QRect(0, 0, 10, 10), QMargins(20, 20, 20, 20)), QSize(1, 1));

    struct CASE
    {
        int nUnfolded, nRoom, nPane, nMinPane, nCut;
    } cases[] = {
        {900, 990, 300, 60, 0},    // fits: nothing taken
        {990, 990, 300, 60, 0},    // fits to the pixel
        {1100, 990, 300, 60, 110}, // the excess
        {1400, 990, 300, 60, 240}, // no more than the pane can spare
        {1400, 990, 50, 60, 0},    // a pane already at its least keeps it
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nUnfolded);
        EXPECT_EQ(PaneCutToFit(c.nUnfolded, c.nRoom, c.nPane, c.nMinPane), c.nCut);
    }
}
