/*
 * Answers accessibility queries about the output pane by translating between character offsets and
 * places in the log. Offsets count within the pane's AccessibleText(), which may cover just part
 * of a long log, so requests pass through Pos() to a CLOGPOS and replies come back through
 * Offset(). The adapter keeps no text or selection of its own and reads both from the pane when
 * asked. InstallOutputAccessibility() registers the factory that creates it.
 */
#include "ui/MsgOutPutAccessible.h"

#include "ui/MsgOutPut.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

class CMsgOutPutAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CMsgOutPutAccessible(CMsgOutPut* pPane)
        : QAccessibleWidget(pPane, QAccessible::EditableText, QStringLiteral("Build output"))
    {
    }

    CMsgOutPut* Pane() const { return static_cast<CMsgOutPut*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType eType) override
    {
        // The static_cast has to come before the conversion to void*: with two base classes the
        // text interface lies at another address than the object itself, and Qt casts the void*
        // straight back to it.
        if (eType == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(eType);
    }

    QString text(QAccessible::Text eText) const override
    {
        if (eText == QAccessible::Name)
            return QStringLiteral("Build output");
        if (eText == QAccessible::Value)
            return Pane()->AccessibleText();
        return QAccessibleWidget::text(eText);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    int Offset(const CLOGPOS& pos) const { return Pane()->AccessibleOffset(pos); }
    CLOGPOS Pos(int nOffset) const { return Pane()->AccessiblePos(nOffset); }

    // Index 0 is the one selection there is. The ends are put in order, so anchor 9 and caret 4
    // give 4 and 9.
    void selection(int nIndex, int* pnStart, int* pnEnd) const override
    {
        *pnStart = *pnEnd = 0;
        const int nAnchor = Offset(Pane()->Anchor());
        const int nCaret = Offset(Pane()->Caret());
        if (nIndex == 0 && nAnchor != nCaret) {
            *pnStart = std::min(nAnchor, nCaret);
            *pnEnd = std::max(nAnchor, nCaret);
        }
    }
    int selectionCount() const override { return Pane()->Anchor() != Pane()->Caret() ? 1 : 0; }
    // With a single anchor and caret in the pane, adding a selection replaces the current one.
    void addSelection(int nStart, int nEnd) override { Pane()->SetSelection(Pos(nStart), Pos(nEnd)); }
    void removeSelection(int nIndex) override
    {
        if (nIndex == 0)
            Pane()->SetSelection(Pane()->Caret(), Pane()->Caret());
    }
    void setSelection(int nIndex, int nStart, int nEnd) override
    {
        if (nIndex == 0)
            Pane()->SetSelection(Pos(nStart), Pos(nEnd));
    }
    int cursorPosition() const override { return Offset(Pane()->Caret()); }
    void setCursorPosition(int nPosition) override { Pane()->SetSelection(Pos(nPosition), Pos(nPosition)); }
    QString text(int nStart, int nEnd) const override
    {
        const QString& strText = Pane()->AccessibleText();
        // A negative or too large end means the end of the text: of 10 characters, (4, -1) gives
        // the last 6. This also keeps nEnd at 0 or more, which std::clamp needs as its upper
        // bound; a start past the end gives an empty string.
        if (nEnd < 0 || nEnd > strText.size())
            nEnd = static_cast<int>(strText.size());
        nStart = std::clamp(nStart, 0, nEnd);
        return strText.mid(nStart, nEnd - nStart);
    }
    int characterCount() const override { return static_cast<int>(Pane()->AccessibleText().size()); }
    QRect characterRect(int nOffset) const override
    {
        const QRect rc = Pane()->CharacterRect(Pos(nOffset));
        return QRect(Pane()->viewport()->mapToGlobal(rc.topLeft()), rc.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Offset(Pane()->PosAt(Pane()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int nStart, int) override { Pane()->EnsureVisible(Pos(nStart)); }
    // The whole text is reported as one run without attributes.
    QString attributes(int nOffset, int* pnStart, int* pnEnd) const override
    {
        *pnStart = 0;
        *pnEnd = std::max(nOffset, characterCount());
        return QString();
    }
};

QAccessibleInterface* OutputAccessibleFactory(const QString& strClass, QObject* pObject)
{
    // The class name and the widget check guard the static_cast; null leaves other objects to Qt's
    // remaining factories.
    if (strClass == QLatin1String("CMsgOutPut") && pObject && pObject->isWidgetType())
        return new CMsgOutPutAccessible(static_cast<CMsgOutPut*>(pObject));
    return nullptr;
}

} // namespace

void InstallOutputAccessibility()
{
    static const bool s_bInstalled = [] {
        QAccessible::installFactory(OutputAccessibleFactory);
        return true;
    }();
    (void)s_bInstalled;
}
