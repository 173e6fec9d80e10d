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
        if (eType == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(eType);
    }

    QString text(QAccessible::Text eText) const override
    {
        if (eText == QAccessible::Name)
            return QStringLiteral("Build output");
        if (eText == QAccessible::Value)
            return Pane()->toPlainText();
        return QAccessibleWidget::text(eText);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    void selection(int nIndex, int* pnStart, int* pnEnd) const override
    {
        *pnStart = *pnEnd = 0;
        const int nAnchor = Pane()->SelectionAnchor();
        const int nCaret = Pane()->CaretPosition();
        if (nIndex == 0 && nAnchor != nCaret) {
            *pnStart = std::min(nAnchor, nCaret);
            *pnEnd = std::max(nAnchor, nCaret);
        }
    }
    int selectionCount() const override { return Pane()->SelectionAnchor() != Pane()->CaretPosition() ? 1 : 0; }
    void addSelection(int nStart, int nEnd) override { Pane()->SetSelection(nStart, nEnd); }
    void removeSelection(int nIndex) override
    {
        if (nIndex == 0)
            Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int nIndex, int nStart, int nEnd) override
    {
        if (nIndex == 0)
            Pane()->SetSelection(nStart, nEnd);
    }
    int cursorPosition() const override { return Pane()->CaretPosition(); }
    void setCursorPosition(int nPosition) override { Pane()->SetSelection(nPosition, nPosition); }
    QString text(int nStart, int nEnd) const override { return Pane()->Store().TextRange(nStart, nEnd); }
    int characterCount() const override { return Pane()->GetTextLength(); }
    QRect characterRect(int nOffset) const override
    {
        const QRect rc = Pane()->CharacterRect(nOffset);
        return QRect(Pane()->viewport()->mapToGlobal(rc.topLeft()), rc.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Pane()->OffsetAt(Pane()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int nStart, int) override { Pane()->EnsureVisible(nStart); }
    QString attributes(int nOffset, int* pnStart, int* pnEnd) const override
    {
        *pnStart = 0;
        *pnEnd = std::max(nOffset, characterCount());
        return QString();
    }
};

QAccessibleInterface* OutputAccessibleFactory(const QString& strClass, QObject* pObject)
{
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
