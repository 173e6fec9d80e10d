// The growth rule of controls at fixed places: each anchor moves or stretches
// its own edge only, no growth gives the base to the pixel, and a window
// smaller than its base counts as not grown.
#include "ui/GrowLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(GrowLayoutTest, EachAnchorTakesItsShareOfTheGrowth)
{
    const QRect rcBase(10, 20, 100, 50);
    struct CASE
    {
        unsigned fAnchors;
        int dx;
        int dy;
        QRect rcExpected;
    } cases[] = {
        { 0, 40, 30, rcBase },
        { GROW_MOVE_X, 40, 30, QRect(50, 20, 100, 50) },
        { GROW_WIDTH, 40, 30, QRect(10, 20, 140, 50) },
        { GROW_HEIGHT, 40, 30, QRect(10, 20, 100, 80) },
        { GROW_WIDTH | GROW_HEIGHT, 40, 30, QRect(10, 20, 140, 80) },
        { GROW_MOVE_X | GROW_HEIGHT, 7, 3, QRect(17, 20, 100, 53) },
        { GROW_WIDTH | GROW_HEIGHT, 0, 0, rcBase },
        { GROW_MOVE_X | GROW_WIDTH | GROW_HEIGHT, -25, -9, rcBase },
        { GROW_WIDTH | GROW_HEIGHT, -25, 12, QRect(10, 20, 100, 62) },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << "anchors " << c.fAnchors << ", growth " << c.dx << "," << c.dy);
        EXPECT_EQ(GrowRect(rcBase, c.fAnchors, c.dx, c.dy), c.rcExpected);
    }
}

TEST(GrowLayoutTest, PlacesRealChildrenFromTheirBaseEveryTime)
{
    QWidget window;
    window.resize(400, 300);
    QWidget* pLeft = new QWidget(&window);
    QWidget* pPane = new QWidget(&window);
    QWidget* pGone = new QWidget(&window);
    pLeft->setGeometry(5, 5, 50, 20);
    pPane->setGeometry(5, 40, 300, 200);
    pGone->setGeometry(320, 5, 60, 20);

    CGrowLayout layout;
    EXPECT_TRUE(layout.IsEmpty());
    layout.Add(nullptr, GROW_WIDTH);
    EXPECT_TRUE(layout.IsEmpty());
    layout.Add(pLeft, 0);
    layout.Add(pPane, GROW_WIDTH | GROW_HEIGHT);
    layout.Add(pGone, GROW_MOVE_X);
    EXPECT_EQ(layout.BaseRect(pPane), QRect(5, 40, 300, 200));
    EXPECT_TRUE(layout.BaseRect(&window).isNull());

    layout.Apply(100, 60);
    EXPECT_EQ(pLeft->geometry(), QRect(5, 5, 50, 20));
    EXPECT_EQ(pPane->geometry(), QRect(5, 40, 400, 260));
    EXPECT_EQ(pGone->geometry(), QRect(420, 5, 60, 20));

    // Growth is measured from the base, not added to the last placing.
    delete pGone;
    layout.Apply(30, 10);
    EXPECT_EQ(pPane->geometry(), QRect(5, 40, 330, 210));
    layout.Apply(0, 0);
    EXPECT_EQ(pPane->geometry(), QRect(5, 40, 300, 200));
    EXPECT_EQ(layout.BaseRect(pPane), QRect(5, 40, 300, 200));
}
