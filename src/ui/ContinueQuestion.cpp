/*
 * Shows the box without blocking its window and waits for the answer in a local event loop; a Yes
 * given with the tick answers later calls until Reset.
 */
#include "ui/ContinueQuestion.h"

#include "exec/BuildReport.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QAbstractButton>

#include <cstdio>

QString CContinueQuestion::QuestionText(DWORD dwCode)
{
    char szText[96];
    std::snprintf(szText, sizeof szText, "Compiling error: 0x%08X.\n\nDo you wish to continue?     ",
                  static_cast<unsigned>(dwCode));
    return QString::fromLatin1(szText);
}

BOOL CContinueQuestion::Ask(QWidget* pParent, const BUILDSTEP& step, DWORD dwCode)
{
    if (m_bDontAsk)
        return TRUE;
    CQuestionBox box(pParent, QStringLiteral("Forgeworks"), QuestionText(dwCode));
    box.setInformativeText(QString::fromStdString(FormatFailure(step, dwCode)));
    QCheckBox* pDontAsk = new QCheckBox(QStringLiteral("Don't ask again during this build"), &box);
    box.setCheckBox(pDontAsk);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    if (QAbstractButton* pYes = box.button(QMessageBox::Yes))
        pYes->setFocus(Qt::OtherFocusReason);
    // A quit sent before exec is lost, so a box closed already while being shown must skip the
    // loop or it would wait forever.
    if (box.isVisible())
        loop.exec();
    const bool bNo = box.clickedButton() == box.button(QMessageBox::No);
    // A box closed without a clicked button goes on this once but silences nothing.
    if (!bNo && box.clickedButton() != nullptr && pDontAsk->isChecked())
        m_bDontAsk = true;
    return bNo ? FALSE : TRUE;
}
