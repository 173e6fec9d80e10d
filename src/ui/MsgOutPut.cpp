#include "ui/MsgOutPut.h"

#include "platform/debug_output.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

CMsgOutPut::CMsgOutPut(QWidget* pParent)
    : QPlainTextEdit(pParent)
{
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CMsgOutPut::SetLimitText(int nMax)
{
    m_nLimitText = nMax > 0 ? nMax : kDefaultLimitText;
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

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
    if (strInsert.size() > nRoom) {
        // Never leave half of a surrogate pair at the cut.
        if (strInsert.at(nRoom - 1).isHighSurrogate())
            --nRoom;
        cursor.insertText(strInsert.left(nRoom));
    } else {
        cursor.insertText(strInsert);
    }
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
// text, Backspace, Enter and the clipboard control characters. Those are
// edits, not navigation, and keep working.
bool IsCharacterKey(const QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    if (nKey == Qt::Key_Backspace || nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
        return true;
    if (pEvent->matches(QKeySequence::Copy) || pEvent->matches(QKeySequence::Cut)
        || pEvent->matches(QKeySequence::Paste) || pEvent->matches(QKeySequence::SelectAll))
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
