// The repaint pacer on real widgets offscreen: changes within a frame of the
// last paint mark nothing until the frame is over, then the widget paints
// once and shows the last of them; where there is nothing to pace, nothing
// is held.
#include "controls/RepaintPacer.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Paints itself in one colour and counts its paints.
class CColourWidget : public QWidget
{
public:
    void SetColour(QColor colour)
    {
        m_colour = colour;
        update();
    }
    QColor m_colour = Qt::white;
    int m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++m_nPaints;
        QPainter(this).fillRect(rect(), m_colour);
    }
};

// The paced widget and another held with it (as a scroll bar is), both
// children of a window: a window keeps its own updates.
struct SHOWN
{
    std::unique_ptr<QWidget> pWindow = std::make_unique<QWidget>();
    CColourWidget* pWidget = new CColourWidget;
    QWidget* pOther = new QWidget;
};

std::unique_ptr<SHOWN> ShowPainted()
{
    auto pShown = std::make_unique<SHOWN>();
    pShown->pWidget->setParent(pShown->pWindow.get());
    pShown->pOther->setParent(pShown->pWindow.get());
    pShown->pWidget->setGeometry(0, 0, 40, 30);
    pShown->pOther->setGeometry(40, 0, 10, 30);
    pShown->pWindow->resize(50, 30);
    pShown->pWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pShown->pWindow.get()));
    CColourWidget* pWidget = pShown->pWidget;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pWidget->m_nPaints > 0; }));
    return pShown;
}

} // namespace

TEST(RepaintPacerTest, ChangesWithinAFrameArePaintedOnceAtItsEnd)
{
    std::unique_ptr<SHOWN> pShown = ShowPainted();
    SHOWN& shown = *pShown;
    // A frame long enough that the test's own steps always fall inside it.
    CRepaintPacer pacer(shown.pWidget, {shown.pWidget, shown.pOther}, 1500);
    shown.pWidget->SetColour(Qt::green);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.pWidget->grab().toImage().pixelColor(5, 5) == Qt::green; }));
    const int nPaintsBefore = shown.pWidget->m_nPaints;

    for (QColor colour : {Qt::red, Qt::yellow, Qt::blue}) {
        pacer.Hold();
        shown.pWidget->SetColour(colour);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(pacer.IsHeld());
    EXPECT_FALSE(shown.pWidget->updatesEnabled());
    EXPECT_FALSE(shown.pOther->updatesEnabled());
    EXPECT_EQ(shown.pWidget->m_nPaints, nPaintsBefore);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !pacer.IsHeld(); }, 10000));
    EXPECT_TRUE(shown.pWidget->updatesEnabled());
    EXPECT_TRUE(shown.pOther->updatesEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.pWidget->m_nPaints > nPaintsBefore; }));
    QTest::qWait(50);
    EXPECT_EQ(shown.pWidget->m_nPaints, nPaintsBefore + 1);
    EXPECT_EQ(shown.pWidget->m_colour, QColor(Qt::blue));
}

TEST(RepaintPacerTest, NothingIsHeldWithoutARecentPaint)
{
    struct CASE
    {
        const char* pszName;
        bool bPaintedFirst;
        bool bHidden;
        int nFrameMs;
    };
    const CASE cases[] = {
        {"a frame already over", true, false, 0},
        {"a hidden widget", true, true, 1500},
        {"a widget not painted since the pacer came", false, false, 1500},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<SHOWN> pShown = ShowPainted();
        SHOWN& shown = *pShown;
        CRepaintPacer pacer(shown.pWidget, {shown.pWidget}, c.nFrameMs);
        if (c.bPaintedFirst) {
            const int nPaints = shown.pWidget->m_nPaints;
            shown.pWidget->SetColour(Qt::green);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.pWidget->m_nPaints > nPaints; }));
        }
        if (c.bHidden)
            shown.pWidget->hide();
        pacer.Hold();
        EXPECT_FALSE(pacer.IsHeld());
        EXPECT_TRUE(shown.pWidget->updatesEnabled());
    }
}
