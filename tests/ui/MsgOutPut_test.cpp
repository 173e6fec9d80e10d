#include "ui/MsgOutPut.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>

namespace {

const char kTrace[] = "\nvoid CMsgOutPut::OnContextMenu(CWnd* pWnd,CPoint pos )";

// A window around the pane that records which key presses reach it.
class CHostWindow : public QWidget
{
public:
    CHostWindow()
    {
        resize(420, 260);
        m_pPane = new CMsgOutPut(this);
        m_pPane->setGeometry(10, 10, 300, 150);
        m_pPane->SetLimitText(1048576);
        m_pNext = new QLineEdit(this);
        m_pNext->setGeometry(10, 200, 200, 24);
    }
    CMsgOutPut* m_pPane;
    QLineEdit* m_pNext;
    std::vector<int> m_vecKeys;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override { m_vecKeys.push_back(pEvent->key()); }
};

std::string Text(const CMsgOutPut& pane)
{
    return pane.toPlainText().toStdString();
}

void SetText(CMsgOutPut& pane, const char* pszText)
{
    pane.clear();
    pane.AppendText(QString::fromUtf8(pszText));
}

// Closes any menu that opens while it lives, and remembers that one did.
class CPopupGuard
{
public:
    CPopupGuard()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* pPopup = QApplication::activePopupWidget()) {
                m_bOpened = true;
                pPopup->close();
            }
        });
        m_timer.start(10);
    }
    bool m_bOpened = false;

private:
    QTimer m_timer;
};

} // namespace

TEST(MsgOutPutAppend, LineBreaksBecomeOneBreakAndNoCarriageReturnShows)
{
    CMsgOutPut pane;
    pane.SetLimitText(1 << 20);
    pane.AppendText("one\r\ntwo\n");
    pane.AppendText("three\r");
    pane.AppendText("\nfour");
    EXPECT_EQ(pane.toPlainText().toStdString(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(pane.GetTextLength(), pane.toPlainText().size());
    EXPECT_EQ(pane.Store().RowCount(), 4);
}

TEST(MsgOutPutAppend, BeyondTheLimitTheOldestLinesLeave)
{
    CMsgOutPut pane;
    EXPECT_EQ(pane.GetLimitText(), CMsgOutPut::kDefaultLimitText);
    pane.SetLimitText(200);
    for (int i = 0; i < 100; ++i)
        pane.AppendText(QStringLiteral("line %1\n").arg(i));
    pane.AppendText(QStringLiteral("last"));
    EXPECT_LE(pane.GetTextLength(), 200);
    EXPECT_EQ(pane.GetTextLength(), pane.toPlainText().size());
    const QStringList lines = pane.toPlainText().split(QLatin1Char('\n'));
    const int nLeft = 100 - (static_cast<int>(lines.size()) - 2);
    EXPECT_EQ(lines.front().toStdString(), "[" + std::to_string(nLeft) + " earlier lines left the pane; Ctrl+S saves the whole output]");
    EXPECT_EQ(lines.back().toStdString(), "last");
    EXPECT_EQ(lines.at(lines.size() - 2).toStdString(), "line 99");

    // A character outside the basic plane is never cut in half.
    CMsgOutPut wide;
    wide.SetLimitText(100);
    for (int i = 0; i < 100; ++i)
        wide.AppendText(QStringLiteral("\U0001F600"));
    const QString strWide = wide.toPlainText();
    const QString strHeld = strWide.mid(strWide.indexOf(QLatin1Char('\n')) + 1);
    EXPECT_FALSE(strHeld.isEmpty());
    EXPECT_TRUE(strHeld.front().isHighSurrogate());
    EXPECT_TRUE(strHeld.back().isLowSurrogate());

    // Zero lifts the limit as far as it goes.
    wide.SetLimitText(0);
    EXPECT_EQ(wide.GetLimitText(), INT_MAX);
}

TEST(MsgOutPutAppend, LengthCountsWithoutCopyingAndMatchesTheText)
{
    CMsgOutPut pane;
    pane.SetLimitText(1 << 20);
    EXPECT_EQ(pane.GetTextLength(), 0);
    pane.AppendText(QStringLiteral("a\tb\n\u00e9\u20ac\U0001F600\r\n\n"));
    EXPECT_EQ(pane.GetTextLength(), pane.toPlainText().size());
    EXPECT_EQ(pane.GetTextLength(), 10);
}

TEST(MsgOutPutAppend, AppendGoesToTheEndWhereverTheCaretIs)
{
    CMsgOutPut pane;
    pane.SetLimitText(1000);
    pane.AppendText("abc\ndef");
    // A caret at the end moves on with the text.
    EXPECT_EQ(pane.CaretPosition(), 7);
    pane.AppendText("!");
    EXPECT_EQ(pane.CaretPosition(), 8);
    // A selection the user made stays while output comes.
    pane.SetSelection(1, 2);
    pane.AppendText("?");
    EXPECT_EQ(pane.toPlainText().toStdString(), "abc\ndef!?");
    EXPECT_EQ(pane.SelectionAnchor(), 1);
    EXPECT_EQ(pane.CaretPosition(), 2);
}

TEST(MsgOutPutAppend, TheViewFollowsTheEndOnlyWhileAtTheEnd)
{
    CHostWindow window;
    window.show();
    CMsgOutPut& pane = *window.m_pPane;
    for (int i = 0; i < 300; ++i)
        pane.AppendText(QStringLiteral("line %1\r\n").arg(i));
    pane.AppendText("the last line");
    QScrollBar* pBar = pane.verticalScrollBar();
    EXPECT_GT(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), pBar->maximum());
    EXPECT_TRUE(pane.viewport()->rect().intersects(pane.CharacterRect(pane.GetTextLength())));

    // Scrolled up by the user, the view stays on what the user reads.
    pBar->setValue(10);
    const int nTopOffset = pane.OffsetAt(QPoint(3, 3));
    for (int i = 0; i < 50; ++i)
        pane.AppendText(QStringLiteral("\nmore %1").arg(i));
    EXPECT_EQ(pBar->value(), 10);
    EXPECT_EQ(pane.OffsetAt(QPoint(3, 3)), nTopOffset);

    // Also while the oldest lines leave: the same text stays in view.
    pane.SetLimitText(pane.GetTextLength());
    pBar->setValue(100);
    const QString strTop = pane.Store().RowText(pBar->value()).toString();
    for (int i = 0; i < 5; ++i)
        pane.AppendText(QStringLiteral("\nyet more %1").arg(i));
    ASSERT_TRUE(pane.Store().HasMarker());
    EXPECT_EQ(pane.Store().RowText(pBar->value()).toString(), strTop);

    // Back at the end, it follows again.
    pBar->setValue(pBar->maximum());
    pane.AppendText("\nthe end");
    EXPECT_EQ(pBar->value(), pBar->maximum());
    EXPECT_TRUE(pane.viewport()->rect().intersects(pane.CharacterRect(pane.GetTextLength())));
}

// A flood of appends is painted at most once per frame, but the last text
// is always painted: the held repaint is released on its own.
TEST(MsgOutPutView, AppendsInABurstArePaintedOnceTheBurstEnds)
{
    CMsgOutPut pane;
    pane.SetLimitText(1 << 20);
    pane.resize(300, 200);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    struct CPaintCounter : QObject
    {
        int m_nPaints = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            if (pEvent->type() == QEvent::Paint)
                ++m_nPaints;
            return false;
        }
    } counter;
    pane.viewport()->installEventFilter(&counter);

    pane.AppendText("first\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.m_nPaints > 0; }, 2000)) << "never painted";
    const int nPaintsBefore = counter.m_nPaints;
    for (int i = 0; i < 200; ++i) {
        pane.AppendText(QStringLiteral("line %1\n").arg(i));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(pane.toPlainText().count(QLatin1Char('\n')), 201);
    QTest::qWait(100);
    EXPECT_TRUE(pane.verticalScrollBar()->updatesEnabled());
    EXPECT_GT(counter.m_nPaints, nPaintsBefore);
    EXPECT_LT(counter.m_nPaints - nPaintsBefore, 100) << "every append was painted";
}

TEST(MsgOutPutView, LongLinesDoNotWrapAndBothScrollBarsShow)
{
    struct CASE
    {
        const char* pszName;
        int nPieces;     // appends, each followed by a pass of the event loop
        int nPieceLength;
    } cases[] = {
        { "one append", 1, 2000 },
        // A line that keeps growing while frames are painted: its width is
        // taken exactly once the output rests.
        { "a long line growing", 40, 1000 },
    };
    for (const CASE& c : cases) {
        CHostWindow window;
        window.show();
        CMsgOutPut& pane = *window.m_pPane;
        EXPECT_TRUE(pane.verticalScrollBar()->isVisible()) << c.pszName;
        EXPECT_TRUE(pane.horizontalScrollBar()->isVisible()) << c.pszName;

        for (int i = 0; i < c.nPieces; ++i) {
            pane.AppendText(QString(c.nPieceLength, QLatin1Char('W')));
            QTest::qWait(5);
        }
        pane.AppendText(QStringLiteral("END"));
        QTest::qWait(250);
        EXPECT_EQ(pane.Store().RowCount(), 1) << c.pszName;
        QScrollBar* pBar = pane.horizontalScrollBar();
        EXPECT_GT(pBar->maximum(), 0) << c.pszName;
        pBar->setValue(pBar->maximum());
        EXPECT_EQ(pBar->value(), pBar->maximum()) << c.pszName;
        // At the far end, the line's last character is in view.
        const QRect rcLast = pane.CharacterRect(pane.GetTextLength() - 1);
        EXPECT_TRUE(pane.viewport()->rect().contains(rcLast.center())) << c.pszName;
        EXPECT_LT(pane.viewport()->rect().right() - rcLast.right(), 12) << c.pszName << ": the range goes past the end";
        EXPECT_FALSE(pane.viewport()->rect().contains(pane.CharacterRect(0).center())) << c.pszName;
    }
}

// Only rows the pane has shown are measured for the horizontal range (a
// flood is never measured line by line); a wide row scrolled into view
// widens it.
TEST(MsgOutPutView, TheHorizontalRangeGrowsToTheWidestRowShown)
{
    CHostWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CMsgOutPut& pane = *window.m_pPane;
    QString strText = QString(3000, QLatin1Char('W')) + QStringLiteral("END\n");
    for (int i = 0; i < 300; ++i)
        strText += QStringLiteral("short %1\n").arg(i);
    pane.AppendText(strText);
    QTest::qWait(50);
    QScrollBar* pH = pane.horizontalScrollBar();
    const int nBefore = pH->maximum();
    EXPECT_LT(nBefore, pane.viewport()->width());

    pane.verticalScrollBar()->setValue(0);
    QTest::qWait(50);
    EXPECT_GT(pH->maximum(), nBefore + 1000);
    pH->setValue(pH->maximum());
    const int nEnd = static_cast<int>(pane.toPlainText().indexOf(QStringLiteral("END"))) + 2;
    EXPECT_TRUE(pane.viewport()->rect().contains(pane.CharacterRect(nEnd).center()));
    // Back at the end the range stays: a row once shown still counts.
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
    QTest::qWait(50);
    EXPECT_GT(pH->maximum(), nBefore + 1000);
}

TEST(MsgOutPutKeys, OnlyArrowsNavigateWhileCharactersStillEdit)
{
    struct CASE
    {
        const char* pszName;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool bSelectE;          // start with "e" selected instead of the caret before it
        const char* pszText;    // afterwards
        int nPosition;
        int nAnchor;
    } cases[] = {
        { "Left", Qt::Key_Left, Qt::NoModifier, false, "abc\ndef\nghi", 4, 4 },
        { "Right", Qt::Key_Right, Qt::NoModifier, false, "abc\ndef\nghi", 6, 6 },
        { "Up", Qt::Key_Up, Qt::NoModifier, false, "abc\ndef\nghi", 1, 1 },
        { "Down", Qt::Key_Down, Qt::NoModifier, false, "abc\ndef\nghi", 9, 9 },
        { "Shift+Left", Qt::Key_Left, Qt::ShiftModifier, false, "abc\ndef\nghi", 4, 5 },
        { "Shift+Right", Qt::Key_Right, Qt::ShiftModifier, false, "abc\ndef\nghi", 6, 5 },
        { "Shift+Up", Qt::Key_Up, Qt::ShiftModifier, false, "abc\ndef\nghi", 1, 5 },
        { "Shift+Down", Qt::Key_Down, Qt::ShiftModifier, false, "abc\ndef\nghi", 9, 5 },
        { "Delete", Qt::Key_Delete, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Delete on selection", Qt::Key_Delete, Qt::NoModifier, true, "abc\ndef\nghi", 6, 5 },
        { "Home", Qt::Key_Home, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "End", Qt::Key_End, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Ctrl+End", Qt::Key_End, Qt::ControlModifier, false, "abc\ndef\nghi", 5, 5 },
        { "PageUp", Qt::Key_PageUp, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "PageDown", Qt::Key_PageDown, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Shift+End", Qt::Key_End, Qt::ShiftModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Insert", Qt::Key_Insert, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, false, "abc\ndef\nghi", 5, 5 },
        { "Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, true, "abc\ndef\nghi", 6, 5 },
        { "F2", Qt::Key_F2, Qt::NoModifier, false, "abc\ndef\nghi", 5, 5 },
        { "typed x", Qt::Key_X, Qt::NoModifier, false, "abc\ndxef\nghi", 6, 6 },
        { "typed over selection", Qt::Key_X, Qt::NoModifier, true, "abc\ndxf\nghi", 6, 6 },
        { "Backspace", Qt::Key_Backspace, Qt::NoModifier, false, "abc\nef\nghi", 4, 4 },
        { "Return", Qt::Key_Return, Qt::NoModifier, false, "abc\nd\nef\nghi", 6, 6 },
        { "Enter", Qt::Key_Enter, Qt::KeypadModifier, false, "abc\nd\nef\nghi", 6, 6 },
        { "Ctrl+V", Qt::Key_V, Qt::ControlModifier, false, "abc\ndCLIPef\nghi", 9, 9 },
        { "Ctrl+X", Qt::Key_X, Qt::ControlModifier, true, "abc\ndf\nghi", 5, 5 },
        { "Ctrl+A", Qt::Key_A, Qt::ControlModifier, false, "abc\ndef\nghi", 11, 0 },
    };
    CHostWindow window;
    window.show();
    CMsgOutPut& pane = *window.m_pPane;
    pane.setFocus();
    for (const CASE& c : cases) {
        QApplication::clipboard()->setText(QStringLiteral("CLIP"));
        SetText(pane, "abc\ndef\nghi");
        pane.SetSelection(5, c.bSelectE ? 6 : 5);

        QTest::keyClick(&pane, c.key, c.modifiers);
        EXPECT_EQ(Text(pane), c.pszText) << c.pszName;
        EXPECT_EQ(pane.CaretPosition(), c.nPosition) << c.pszName;
        EXPECT_EQ(pane.SelectionAnchor(), c.nAnchor) << c.pszName;
        // Only a cut may change the clipboard.
        const std::string strClip = c.key == Qt::Key_X && c.modifiers == Qt::ControlModifier ? "e" : "CLIP";
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), strClip) << c.pszName;
    }
    // None of those reached the window around the pane.
    EXPECT_TRUE(window.m_vecKeys.empty());
}

TEST(MsgOutPutKeys, EscapeBelongsToTheWindowAndTabMovesOn)
{
    CHostWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CMsgOutPut& pane = *window.m_pPane;
    SetText(pane, "text");
    pane.setFocus();
    ASSERT_TRUE(pane.hasFocus());

    QTest::keyClick(&pane, Qt::Key_Escape);
    EXPECT_EQ(window.m_vecKeys, std::vector<int> { Qt::Key_Escape });

    QTest::keyClick(&pane, Qt::Key_Tab);
    EXPECT_EQ(Text(pane), "text");
    EXPECT_TRUE(window.m_pNext->hasFocus());
}

TEST(MsgOutPutContextMenu, NoMenuOpensAndTheTraceGoesToTheDebugChannel)
{
    CHostWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CMsgOutPut& pane = *window.m_pPane;
    SetText(pane, "some output");

    struct TARGET
    {
        const char* pszName;
        QWidget* pWidget;
    } targets[] = {
        { "text area", pane.viewport() },
        { "vertical scroll bar", pane.verticalScrollBar() },
        { "horizontal scroll bar", pane.horizontalScrollBar() },
    };
    for (const TARGET& t : targets) {
        DebugCapture capture;
        CPopupGuard guard;
        const QPoint pos = t.pWidget->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, t.pWidget->mapToGlobal(pos));
        QApplication::sendEvent(t.pWidget, &event);
        QApplication::processEvents();
        EXPECT_FALSE(guard.m_bOpened) << t.pszName;
        EXPECT_EQ(capture.Lines(), std::vector<std::string> { kTrace }) << t.pszName;
        EXPECT_EQ(Text(pane), "some output") << t.pszName;
    }

    // A real right click, through the window system's path.
    DebugCapture capture;
    CPopupGuard guard;
    const QPoint pos = pane.viewport()->mapTo(&window, pane.viewport()->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, pos);
    QApplication::processEvents();
    EXPECT_FALSE(guard.m_bOpened);
    EXPECT_EQ(capture.Lines(), std::vector<std::string> { kTrace });
    EXPECT_EQ(Text(pane), "some output");
}
