/*
 * Exercises the output pane CMsgOutPut through appends, keys, scrolling and context menu events,
 * and checks its text, caret, scroll range and painting. Appended text is indexed apart from the
 * append itself, so line counts, caret and geometry are read after WaitForIndex, while toPlainText
 * is also read without it. The helpers SetText and Append include that wait. Tests about focus,
 * keys and scrolling mostly place the pane in CHostWindow, which records keys the pane lets
 * through, and CPopupGuard detects a menu that opens.
 */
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

// Compared as a whole, so the leading line break, the missing one at the end and the odd spacing
// are all part of what is expected.
const char kTrace[] = "\nvoid CMsgOutPut::OnContextMenu(CWnd* pWnd,CPoint pos )";

// A window around the pane that records which key presses reach it.
class CHostWindow : public QWidget
{
public:
    // The pane is created before the line edit, and Qt's default tab order follows creation. The
    // Tab test relies on this to find the focus in m_pNext.
    CHostWindow()
    {
        resize(420, 260);
        m_pPane = new CMsgOutPut(this);
        m_pPane->setGeometry(10, 10, 300, 150);
        m_pPane->SetLimitText(1048576);
        m_pNext = new QLineEdit(this);
        m_pNext->setGeometry(10, 200, 200, 24);
    }
    // Both children belong to the window through Qt's parent link, so these pointers are valid as
    // long as the window is and must not be deleted.
    CMsgOutPut* m_pPane;
    QLineEdit* m_pNext;
    std::vector<int> m_vecKeys;

protected:
    // Qt hands a key press to the parent when the focused child ignores it, so an entry here means
    // the pane did not take that key.
    void keyPressEvent(QKeyEvent* pEvent) override { m_vecKeys.push_back(pEvent->key()); }
};

std::string Text(const CMsgOutPut& pane)
{
    return pane.toPlainText().toStdString();
}

// Starts from an empty pane and waits for the index, so that offsets passed to SetSelection right
// afterwards refer to the new text.
void SetText(CMsgOutPut& pane, const char* pszText)
{
    pane.clear();
    pane.AppendText(QString::fromUtf8(pszText));
    pane.WaitForIndex();
}

// Appends and waits until the view shows it.
void Append(CMsgOutPut& pane, const QString& strText)
{
    pane.AppendText(strText);
    pane.WaitForIndex();
}

// Closes any menu that opens while it lives, and remembers that one did.
class CPopupGuard
{
public:
    // A menu run with its own event loop would block the test. The timer also fires inside such a
    // loop, closes the menu and so lets the test go on to report it.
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
    // Stays true after the popup has been closed, so the check can come later.
    bool m_bOpened = false;

private:
    QTimer m_timer;
};

} // namespace

// The break after three arrives in two appends, the carriage return first and the line feed next.
// The pane has to treat the pair as one break across the calls, giving 4 lines and not 5.
TEST(MsgOutPutAppend, LineBreaksBecomeOneBreakAndNoCarriageReturnShows)
{
    CMsgOutPut pane;
    pane.SetLimitText(1 << 20);
    pane.AppendText("one\r\ntwo\n");
    pane.AppendText("three\r");
    pane.AppendText("\nfour");
    EXPECT_EQ(pane.toPlainText().toStdString(), "one\ntwo\nthree\nfour");
    ASSERT_TRUE(pane.WaitForIndex());
    EXPECT_EQ(pane.LineCount(), 4);
}

// The limit of 200 does not trim the log: 1000 terminated lines and an unterminated last one make
// 1001 lines, with the first still readable.
TEST(MsgOutPutAppend, FarBeyondTheLimitNothingLeavesTheLog)
{
    CMsgOutPut pane;
    EXPECT_EQ(pane.GetLimitText(), CMsgOutPut::kDefaultLimitText);
    pane.SetLimitText(200);
    for (int i = 0; i < 1000; ++i)
        pane.AppendText(QStringLiteral("line %1\n").arg(i));
    pane.AppendText(QStringLiteral("last"));
    ASSERT_TRUE(pane.WaitForIndex());
    EXPECT_EQ(pane.LineCount(), 1001);
    EXPECT_EQ(pane.LineText(0).toStdString(), "line 0");
    EXPECT_EQ(pane.LineText(999).toStdString(), "line 999");
    EXPECT_EQ(pane.LineText(1000).toStdString(), "last");
    EXPECT_GT(pane.GetTextLength(), 200);
    // Characters outside the basic plane come through whole.
    CMsgOutPut wide;
    // This character takes two UTF-16 units, so cutting the text by units could split it. The
    // expected string is built from 100 null characters, each replaced by the full pair.
    for (int i = 0; i < 100; ++i)
        wide.AppendText(QStringLiteral("\U0001F600"));
    EXPECT_EQ(wide.toPlainText(), QString(100, QChar()).replace(QChar(), QStringLiteral("\U0001F600")));
}

TEST(MsgOutPutAppend, AppendGoesToTheEndWhereverTheCaretIs)
{
    CMsgOutPut pane;
    pane.SetLimitText(1000);
    // The line break counts as one position: 3 + 1 + 3 puts the end, and the caret, at 7.
    Append(pane, "abc\ndef");
    // A caret at the end moves on with the text.
    EXPECT_EQ(pane.CaretPosition(), 7);
    Append(pane, "!");
    EXPECT_EQ(pane.CaretPosition(), 8);
    // A selection the user made stays while output comes.
    pane.SetSelection(1, 2);
    Append(pane, "?");
    EXPECT_EQ(pane.toPlainText().toStdString(), "abc\ndef!?");
    // Anchor 1 and caret 2 select the b. The question mark went to the end of the text without
    // moving or replacing that selection.
    EXPECT_EQ(pane.SelectionAnchor(), 1);
    EXPECT_EQ(pane.CaretPosition(), 2);
}

// Following depends on where the scroll bar stands when text arrives: at its maximum the view goes
// along, anywhere else it stays.
TEST(MsgOutPutAppend, TheViewFollowsTheEndOnlyWhileAtTheEnd)
{
    CHostWindow window;
    window.show();
    CMsgOutPut& pane = *window.m_pPane;
    for (int i = 0; i < 300; ++i)
        pane.AppendText(QStringLiteral("line %1\r\n").arg(i));
    Append(pane, "the last line");
    QScrollBar* pBar = pane.verticalScrollBar();
    // Guards the next check, which would hold trivially as 0 == 0 if the text fitted the pane.
    EXPECT_GT(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), pBar->maximum());
    EXPECT_TRUE(pane.viewport()->rect().intersects(pane.CharacterRect(pane.GetTextLength())));

    // Scrolled up by the user, the view stays on what the user reads.
    pBar->setValue(10);
    // Remembers the text offset near the top left corner. The bar value alone would not show that
    // the same text is still in view.
    const int nTopOffset = pane.OffsetAt(QPoint(3, 3));
    // Append waits for the index each time, so the view gets 50 separate chances to jump and must
    // take none.
    for (int i = 0; i < 50; ++i)
        Append(pane, QStringLiteral("\nmore %1").arg(i));
    EXPECT_EQ(pBar->value(), 10);
    EXPECT_EQ(pane.OffsetAt(QPoint(3, 3)), nTopOffset);
    EXPECT_EQ(pane.LineText(pane.PosAt(QPoint(3, 3)).nLine).toStdString(), "line 10");

    // Back at the end, it follows again.
    pBar->setValue(pBar->maximum());
    Append(pane, "\nthe end");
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

    // Returning false lets the paint go on to the viewport, so counting does not change what is
    // being measured.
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

    Append(pane, "first\n");
    // The first paint must be in before the count is noted, or it would be added to those of the
    // burst.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.m_nPaints > 0; }, 2000)) << "never painted";
    const int nPaintsBefore = counter.m_nPaints;
    for (int i = 0; i < 200; ++i) {
        pane.AppendText(QStringLiteral("line %1\n").arg(i));
        // Gives a pending repaint the chance to run after each append. Without it Qt could merge
        // the repaints itself and the test would not show the pane's own holding back.
        QCoreApplication::processEvents();
    }
    // One break from "first" and 200 from the loop: the text is complete even though most of the
    // paints are held back.
    EXPECT_EQ(pane.toPlainText().count(QLatin1Char('\n')), 201);
    // Longer than a frame, so the held repaint can come due without another append to trigger it.
    QTest::qWait(100);
    EXPECT_GT(counter.m_nPaints, nPaintsBefore);
    // A loose bound, half the number of appends, because the number of frames in the burst depends
    // on the machine's speed.
    EXPECT_LT(counter.m_nPaints - nPaintsBefore, 100) << "every append was painted";
}

TEST(MsgOutPutView, LongLinesDoNotWrapAndBothScrollBarsShow)
{
    struct CASE
    {
        const char* pszName;
        // The second case reaches 40 * 1000 = 40000 characters on one line, so the range has to
        // grow with a line that was already shown.
        int nPieces;     // appends, each followed by a pass of the event loop
        int nPieceLength;
    } cases[] = {
        { "one append", 1, 2000 },
        // A line that keeps growing while frames are painted.
        { "a long line growing", 40, 1000 },
    };
    for (const CASE& c : cases) {
        CHostWindow window;
        window.show();
        CMsgOutPut& pane = *window.m_pPane;
        // Both bars are checked while the pane is still empty, so they must show without anything
        // to scroll.
        EXPECT_TRUE(pane.verticalScrollBar()->isVisible()) << c.pszName;
        EXPECT_TRUE(pane.horizontalScrollBar()->isVisible()) << c.pszName;

        for (int i = 0; i < c.nPieces; ++i) {
            pane.AppendText(QString(c.nPieceLength, QLatin1Char('W')));
            QTest::qWait(5);
        }
        Append(pane, QStringLiteral("END"));
        QTest::qWait(50);
        // A single line however long it is: the pane does not break it to fit its width.
        EXPECT_EQ(pane.LineCount(), 1) << c.pszName;
        QScrollBar* pBar = pane.horizontalScrollBar();
        EXPECT_GT(pBar->maximum(), 0) << c.pszName;
        pBar->setValue(pBar->maximum());
        EXPECT_EQ(pBar->value(), pBar->maximum()) << c.pszName;
        // At the far end, the line's last character is in view.
        const QRect rcLast = pane.CharacterRect(pane.GetTextLength() - 1);
        // The last character is the D of END. If the measured width fell short of the painted
        // text, scrolling to the maximum would not reach it.
        EXPECT_TRUE(pane.viewport()->rect().contains(rcLast.center())) << c.pszName;
        // The opposite bound: at the maximum less than 12 pixels may remain to the right of the
        // text.
        EXPECT_LT(pane.viewport()->rect().right() - rcLast.right(), 12) << c.pszName << ": the range goes past the end";
        EXPECT_FALSE(pane.viewport()->rect().contains(pane.CharacterRect(0).center())) << c.pszName;
    }
}

// Only rows the pane has shown are measured for the horizontal range (a
// flood is never measured line by line); a wide row scrolled into view
// widens it.
TEST(MsgOutPutView, TheHorizontalRangeGrowsToTheWidestRowShown)
{
    // The wide line comes first and 300 short ones follow. As the view follows the end, the wide
    // row starts out of sight and unmeasured.
    CHostWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CMsgOutPut& pane = *window.m_pPane;
    QString strText = QString(3000, QLatin1Char('W')) + QStringLiteral("END\n");
    for (int i = 0; i < 300; ++i)
        strText += QStringLiteral("short %1\n").arg(i);
    Append(pane, strText);
    QTest::qWait(50);
    QScrollBar* pH = pane.horizontalScrollBar();
    const int nBefore = pH->maximum();
    // A range smaller than the viewport shows that the 3000 wide characters have not been counted
    // yet.
    EXPECT_LT(nBefore, pane.viewport()->width());

    pane.verticalScrollBar()->setValue(0);
    QTest::qWait(50);
    // Showing row 0 paints and so measures the wide line. The margin of 1000 pixels keeps the
    // check independent of the exact font width.
    EXPECT_GT(pH->maximum(), nBefore + 1000);
    pH->setValue(pH->maximum());
    // The index of END plus 2 is its D, at offset 3002, the last character before the line break.
    const int nEnd = static_cast<int>(pane.toPlainText().indexOf(QStringLiteral("END"))) + 2;
    EXPECT_TRUE(pane.viewport()->rect().contains(pane.CharacterRect(nEnd).center()));
    // Back at the end the range stays: a row once shown still counts.
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
    QTest::qWait(50);
    EXPECT_GT(pH->maximum(), nBefore + 1000);
}

// In "abc\ndef\nghi" the caret starts at 5, before the e in column 1 of the second line. Up gives
// 1 and Down 9, the same column; Home gives 4, End 7 and the end of the text is 11. With Shift the
// anchor stays at 5. Editing keys must leave text and selection as they were.
TEST(MsgOutPutKeys, TheReadersKeysMoveAndNothingChangesTheLog)
{
    struct CASE
    {
        const char* pszName;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool bSelectE;          // start with "e" selected instead of the caret before it
        int nPosition;          // afterwards; the text stays "abc\ndef\nghi"
        int nAnchor;
    } cases[] = {
        { "Left", Qt::Key_Left, Qt::NoModifier, false, 4, 4 },
        { "Right", Qt::Key_Right, Qt::NoModifier, false, 6, 6 },
        { "Up", Qt::Key_Up, Qt::NoModifier, false, 1, 1 },
        { "Down", Qt::Key_Down, Qt::NoModifier, false, 9, 9 },
        { "Shift+Left", Qt::Key_Left, Qt::ShiftModifier, false, 4, 5 },
        { "Shift+Right", Qt::Key_Right, Qt::ShiftModifier, false, 6, 5 },
        { "Shift+Up", Qt::Key_Up, Qt::ShiftModifier, false, 1, 5 },
        { "Shift+Down", Qt::Key_Down, Qt::ShiftModifier, false, 9, 5 },
        { "Home", Qt::Key_Home, Qt::NoModifier, false, 4, 4 },
        { "End", Qt::Key_End, Qt::NoModifier, false, 7, 7 },
        { "Shift+Home", Qt::Key_Home, Qt::ShiftModifier, false, 4, 5 },
        { "Shift+End", Qt::Key_End, Qt::ShiftModifier, false, 7, 5 },
        { "Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false, 0, 0 },
        { "Ctrl+End", Qt::Key_End, Qt::ControlModifier, false, 11, 11 },
        { "Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, false, 11, 5 },
        { "PageUp", Qt::Key_PageUp, Qt::NoModifier, false, 1, 1 },
        { "PageDown", Qt::Key_PageDown, Qt::NoModifier, false, 9, 9 },
        { "Delete", Qt::Key_Delete, Qt::NoModifier, true, 6, 5 },
        { "Insert", Qt::Key_Insert, Qt::NoModifier, false, 5, 5 },
        { "Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, false, 5, 5 },
        { "F2", Qt::Key_F2, Qt::NoModifier, false, 5, 5 },
        { "typed x", Qt::Key_X, Qt::NoModifier, false, 5, 5 },
        { "typed over selection", Qt::Key_Z, Qt::NoModifier, true, 6, 5 },
        { "Backspace", Qt::Key_Backspace, Qt::NoModifier, false, 5, 5 },
        { "Return", Qt::Key_Return, Qt::NoModifier, true, 6, 5 },
        { "Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 5, 5 },
        { "Ctrl+V", Qt::Key_V, Qt::ControlModifier, false, 5, 5 },
        { "Ctrl+X", Qt::Key_X, Qt::ControlModifier, true, 6, 5 },
        { "Ctrl+C", Qt::Key_C, Qt::ControlModifier, true, 6, 5 },
        { "Ctrl+A", Qt::Key_A, Qt::ControlModifier, false, 11, 0 },
    };
    CHostWindow window;
    window.show();
    CMsgOutPut& pane = *window.m_pPane;
    pane.setFocus();
    for (const CASE& c : cases) {
        // Seeded afresh for each case, so a key that copies or cuts when it should not shows up as
        // a changed clipboard.
        QApplication::clipboard()->setText(QStringLiteral("CLIP"));
        SetText(pane, "abc\ndef\nghi");
        pane.SetSelection(5, c.bSelectE ? 6 : 5);

        QTest::keyClick(&pane, c.key, c.modifiers);
        // The text is checked after navigation keys too, so no key in the table may edit the log.
        EXPECT_EQ(Text(pane), "abc\ndef\nghi") << c.pszName;
        EXPECT_EQ(pane.CaretPosition(), c.nPosition) << c.pszName;
        EXPECT_EQ(pane.SelectionAnchor(), c.nAnchor) << c.pszName;
        // Only a copy changes the clipboard, to the plain text selected.
        const std::string strClip = c.key == Qt::Key_C && c.modifiers == Qt::ControlModifier ? "e" : "CLIP";
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), strClip) << c.pszName;
    }
    // None of those reached the window around the pane.
    EXPECT_TRUE(window.m_vecKeys.empty());
}

// Two keys the pane must not keep: Escape has to reach the window, and Tab has to move the focus
// instead of entering a character.
TEST(MsgOutPutKeys, EscapeBelongsToTheWindowAndTabMovesOn)
{
    CHostWindow window;
    window.show();
    window.activateWindow();
    // A widget reports focus only when its window is active, so the focus checks below have to
    // wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CMsgOutPut& pane = *window.m_pPane;
    SetText(pane, "text");
    pane.setFocus();
    ASSERT_TRUE(pane.hasFocus());

    QTest::keyClick(&pane, Qt::Key_Escape);
    // Comparing the whole list shows that Escape arrived once and that nothing else reached the
    // window before it.
    EXPECT_EQ(window.m_vecKeys, std::vector<int> { Qt::Key_Escape });

    QTest::keyClick(&pane, Qt::Key_Tab);
    EXPECT_EQ(Text(pane), "text");
    EXPECT_TRUE(window.m_pNext->hasFocus());
}

// Carets of a compiler's message sit under the column they mark.
TEST(MsgOutPutView, TheFontIsFixedWidthSoCaretsLineUp)
{
    CHostWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CMsgOutPut& pane = *window.m_pPane;
    // Also when a dialog hands the pane its own proportional font.
    pane.setFont(QFont(QStringLiteral("Tahoma"), 9));
    // QFontInfo describes the font actually in use, whereas the requested font might be replaced
    // by a proportional one. The size that was asked for, 9 points, is kept.
    EXPECT_TRUE(QFontInfo(pane.TextFont()).fixedPitch());
    EXPECT_EQ(pane.TextFont().pointSizeF(), 9.0);
    // The narrow i and the wide W come before the semicolon, so in a proportional font it would
    // not stand above the caret, which has nothing but spaces before it.
    SetText(pane, "    int iiii = WWWW;\n                   ^\n");
    // The caret's column (19) is painted where the semicolon stands.
    const QRect rcSemicolon = pane.CharacterRect(CLOGPOS { 0, 19 });
    const QRect rcCaret = pane.CharacterRect(CLOGPOS { 1, 19 });
    // Equal left edges show that the measuring agrees. The picture below then shows that painting
    // follows the same measure.
    EXPECT_EQ(rcSemicolon.left(), rcCaret.left());
    const QImage image = pane.viewport()->grab().toImage();
    // Counts dark pixels in a cell. Callers clip the rectangle to the image first, because reading
    // a pixel outside it is invalid.
    auto inkIn = [&](const QRect& rc) {
        int nInk = 0;
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            for (int x = rc.left(); x <= rc.right(); ++x)
                nInk += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return nInk;
    };
    EXPECT_GT(inkIn(rcCaret.intersected(image.rect())), 0) << "no caret drawn where it is measured";
    // Column 18 of the same line is a space, so it must hold no ink. This catches a caret drawn
    // one column too early.
    EXPECT_EQ(inkIn(pane.CharacterRect(CLOGPOS { 1, 18 }).intersected(image.rect())), 0);
}

// Sends the event to the text area and to both scroll bars, since each is a widget of its own and
// could open a menu of its own.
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
        // A new capture for each target keeps the traces apart, so the comparison demands exactly
        // one per event.
        DebugCapture capture;
        CPopupGuard guard;
        const QPoint pos = t.pWidget->rect().center();
        // The event needs the position both in the widget and on the screen. It is sent straight
        // to the widget, without a mouse press.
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
    // The click goes to the window and not to the pane, so the point is converted to window
    // coordinates.
    const QPoint pos = pane.viewport()->mapTo(&window, pane.viewport()->rect().center());
    // Going through the window handle makes Qt find the target and produce the context menu event
    // itself. Exactly one trace must come of it, as with the events sent directly.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, pos);
    QApplication::processEvents();
    EXPECT_FALSE(guard.m_bOpened);
    EXPECT_EQ(capture.Lines(), std::vector<std::string> { kTrace });
    EXPECT_EQ(Text(pane), "some output");
}
