#include "ui/MsgOutPut.h"

#include "platform/debug_output.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTimer>

#include <limits>

CMsgOutPut::CMsgOutPut(QWidget* pParent)
    : QPlainTextEdit(pParent)
{
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in any dialog.
    setTabChangesFocus(true);
    // The scroll bars are part of the pane: a right click on them reaches
    // the pane's own handler instead of opening a scrolling menu.
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
}

void CMsgOutPut::SetLimitText(int nMax)
{
    m_nLimitText = nMax > 0 ? nMax : std::numeric_limits<int>::max();
}

int CMsgOutPut::GetTextLength() const
{
    // characterCount() includes the document's final paragraph separator.
    return document()->characterCount() - 1;
}

void CMsgOutPut::AppendText(const QString& strText)
{
    const int nLength = GetTextLength();
    int nRoom = m_nLimitText - nLength;
    if (nRoom <= 0 || strText.isEmpty())
        return;

    QString strClean;
    if (strText.contains(QLatin1Char('\r'))) {
        strClean = strText;
        strClean.remove(QLatin1Char('\r'));
    }
    const QString& strInsert = strClean.isNull() ? strText : strClean;
    if (strInsert.isEmpty())
        return;

    // The caret moves to the end only when it is elsewhere: a caret already
    // there moves on with the inserted text by itself, and setting it anew
    // costs more than the insertion.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !cursor.atEnd()) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    ensureCursorVisible();
    if (strInsert.size() > nRoom) {
        // Never leave half of a surrogate pair at the cut.
        if (strInsert.at(nRoom - 1).isHighSurrogate())
            --nRoom;
        cursor.insertText(strInsert.left(nRoom));
    } else {
        cursor.insertText(strInsert);
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    HoldRepaintAfterAppend();
}

void CMsgOutPut::AppendNote(const QString& strLine)
{
    // As in AppendText: a caret already at the end moves on by itself.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !cursor.atEnd()) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    ensureCursorVisible();
    const QTextCharFormat plain;
    if (!cursor.atBlockStart())
        cursor.insertText(QStringLiteral("\n"), plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(strLine, bold);
    // The line break is plain, so the children's text after it is too.
    cursor.insertText(QStringLiteral("\n"), plain);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    HoldRepaintAfterAppend();
}

QMimeData* CMsgOutPut::createMimeDataFromSelection() const
{
    auto* pData = new QMimeData;
    pData->setText(textCursor().selection().toPlainText());
    return pData;
}

namespace {
// A flooding child appends one chunk per pass of the event loop; painting
// the pane after each would cost far more than reading the chunk. The text
// is in the pane at once, it is only shown at most once per frame.
constexpr int kRepaintIntervalMs = 16;
} // namespace

void CMsgOutPut::HoldRepaintAfterAppend()
{
    if (m_bRepaintHeld || !isVisible() || !m_lastPaint.isValid())
        return;
    const qint64 nSincePaint = m_lastPaint.elapsed();
    if (nSincePaint >= kRepaintIntervalMs)
        return;
    m_bRepaintHeld = true;
    SetRepaintEnabled(false);
    QTimer::singleShot(static_cast<int>(kRepaintIntervalMs - nSincePaint), this, &CMsgOutPut::ReleaseRepaint);
}

// The text area and both scroll bars change with every append. The pane
// itself may be a window of its own, and a window must keep its updates.
void CMsgOutPut::SetRepaintEnabled(bool bEnabled)
{
    viewport()->setUpdatesEnabled(bEnabled);
    verticalScrollBar()->setUpdatesEnabled(bEnabled);
    horizontalScrollBar()->setUpdatesEnabled(bEnabled);
}

void CMsgOutPut::ReleaseRepaint()
{
    m_bRepaintHeld = false;
    SetRepaintEnabled(true);
}

void CMsgOutPut::paintEvent(QPaintEvent* pEvent)
{
    m_lastPaint.start();
    QPlainTextEdit::paintEvent(pEvent);
}

bool CMsgOutPut::event(QEvent* pEvent)
{
    // A right click on a scroll bar arrives here (the scroll bars pass it on);
    // the scroll area itself would drop it.
    if (pEvent->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(pEvent));
        return true;
    }
    return QPlainTextEdit::event(pEvent);
}

void CMsgOutPut::contextMenuEvent(QContextMenuEvent* pEvent)
{
    DebugOutput("\nvoid CMsgOutPut::OnContextMenu(CWnd* pWnd,CPoint pos )");
    pEvent->accept();
}

namespace {

bool IsArrowKey(int nKey)
{
    return nKey == Qt::Key_Left || nKey == Qt::Key_Up || nKey == Qt::Key_Right || nKey == Qt::Key_Down;
}

// Keys that arrive as characters on the platform this pane imitates: typed
// text, Backspace, Enter and the clipboard control characters (Ctrl+C, X, V,
// A). Those are edits, not navigation, and keep working. The clipboard keys
// that are no characters (Shift+Insert, Shift+Delete, Ctrl+Insert) do not.
bool IsCharacterKey(const QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    if (nKey == Qt::Key_Backspace || nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
        return true;
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier))
        && (nKey == Qt::Key_C || nKey == Qt::Key_X || nKey == Qt::Key_V || nKey == Qt::Key_A))
        return true;
    const QString strText = pEvent->text();
    return !strText.isEmpty() && strText.at(0).isPrint();
}

} // namespace

void CMsgOutPut::keyPressEvent(QKeyEvent* pEvent)
{
    if (IsArrowKey(pEvent->key()) || IsCharacterKey(pEvent)) {
        QPlainTextEdit::keyPressEvent(pEvent);
        return;
    }
    if (pEvent->key() == Qt::Key_Escape) {
        // Esc belongs to the dialog around the pane.
        pEvent->ignore();
        return;
    }
    pEvent->accept();
}
