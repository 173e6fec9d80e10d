#include "ui/OutputFindBar.h"

#include "ui/MsgOutPut.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

COutputFindBar::COutputFindBar(CMsgOutPut* pPane)
    : QWidget(pPane)
    , m_pPane(pPane)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(2, 1, 2, 1);
    pLayout->setSpacing(4);
    auto* pLabel = new QLabel(QStringLiteral("Find:"), this);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setAccessibleName(QStringLiteral("Find in the build output"));
    pLabel->setBuddy(m_pEdit);
    m_pStatus = new QLabel(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pEdit, 1);
    pLayout->addWidget(m_pStatus);
    m_pEdit->installEventFilter(this);
    connect(m_pEdit, &QLineEdit::textEdited, this, &COutputFindBar::OnTextEdited);
    hide();
}

QString COutputFindBar::Needle() const
{
    return isVisible() || !isHidden() ? m_pEdit->text() : QString();
}

QString COutputFindBar::Status() const
{
    return m_pStatus->text();
}

void COutputFindBar::Open()
{
    show();
    m_pPane->LayoutFindBar();
    // What is selected is what the user most likely looks for.
    const QString strSelected = m_pPane->SelectedText();
    if (!strSelected.isEmpty() && !strSelected.contains(QLatin1Char('\n')))
        m_pEdit->setText(strSelected);
    m_pEdit->selectAll();
    m_pEdit->setFocus(Qt::ShortcutFocusReason);
    UpdateStatus(-1);
    m_pPane->viewport()->update();
}

void COutputFindBar::Close()
{
    hide();
    m_pPane->LayoutFindBar();
    m_pPane->setFocus(Qt::OtherFocusReason);
    m_pPane->viewport()->update();
}

bool COutputFindBar::FindNext(bool bForward)
{
    const int nAnchor = m_pPane->SelectionAnchor();
    const int nCaret = m_pPane->CaretPosition();
    const int nSelFrom = std::min(nAnchor, nCaret);
    if (bForward)
        return Search(nAnchor != nCaret ? nSelFrom + 1 : nCaret, true);
    return Search(nSelFrom - 1, false);
}

bool COutputFindBar::Search(int nFrom, bool bForward)
{
    const QString strNeedle = m_pEdit->text();
    if (strNeedle.isEmpty()) {
        UpdateStatus(-1);
        m_pPane->viewport()->update();
        return false;
    }
    const QString strText = m_pPane->toPlainText();
    qsizetype nAt = -1;
    if (bForward) {
        nAt = strText.indexOf(strNeedle, std::max(0, nFrom), Qt::CaseInsensitive);
        if (nAt < 0)
            nAt = strText.indexOf(strNeedle, 0, Qt::CaseInsensitive);
    } else {
        if (nFrom >= 0)
            nAt = strText.lastIndexOf(strNeedle, nFrom, Qt::CaseInsensitive);
        if (nAt < 0)
            nAt = strText.lastIndexOf(strNeedle, -1, Qt::CaseInsensitive);
    }
    m_pPane->viewport()->update();
    if (nAt < 0) {
        UpdateStatus(-1);
        return false;
    }
    const int nMatch = static_cast<int>(nAt);
    m_pPane->SetSelection(nMatch, nMatch + static_cast<int>(strNeedle.size()));
    m_pPane->EnsureVisible(nMatch);
    UpdateStatus(nMatch);
    return true;
}

void COutputFindBar::OnTextEdited()
{
    // Incremental: the match grows where the current one starts.
    Search(std::min(m_pPane->SelectionAnchor(), m_pPane->CaretPosition()), true);
}

void COutputFindBar::UpdateStatus(int nCurrent)
{
    const QString strNeedle = m_pEdit->text();
    if (strNeedle.isEmpty()) {
        m_pStatus->clear();
        return;
    }
    const QString strText = m_pPane->toPlainText();
    int nCount = 0;
    int nIndex = 0;
    for (qsizetype i = strText.indexOf(strNeedle, 0, Qt::CaseInsensitive); i >= 0;
         i = strText.indexOf(strNeedle, i + 1, Qt::CaseInsensitive)) {
        ++nCount;
        if (i == nCurrent)
            nIndex = nCount;
    }
    if (nCount == 0)
        m_pStatus->setText(QStringLiteral("No matches"));
    else if (nIndex > 0)
        m_pStatus->setText(QStringLiteral("%1 of %2").arg(nIndex).arg(nCount));
    else
        m_pStatus->setText(nCount == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(nCount));
}

bool COutputFindBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pEdit && pEvent->type() == QEvent::KeyPress) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
            FindNext(!(pKey->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}
