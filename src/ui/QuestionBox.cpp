#include "ui/QuestionBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>

CQuestionBox::CQuestionBox(QWidget* pParent, const QString& strCaption, const QString& strText)
    : QMessageBox(QMessageBox::Question, strCaption, strText, QMessageBox::Yes | QMessageBox::No, pParent)
{
    setDefaultButton(QMessageBox::Yes);
    // Above its window without a loop that locks it; the message box sets
    // its flags anew for a modality, so this comes first.
    setWindowModality(Qt::NonModal);
    // Title only: no close button, as the box can only be answered.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void CQuestionBox::keyPressEvent(QKeyEvent* pEvent)
{
    // The message box would take Esc for No.
    if (pEvent->matches(QKeySequence::Cancel)) {
        pEvent->accept();
        return;
    }
    QMessageBox::keyPressEvent(pEvent);
}

void CQuestionBox::closeEvent(QCloseEvent* pEvent)
{
    pEvent->ignore();
}
