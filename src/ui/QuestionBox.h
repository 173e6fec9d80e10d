#pragma once
// The Yes/No question after a failed build step. Only a button answers it:
// Esc does nothing, the box offers no close button and a close request from
// the window manager is refused, so the build never ends on an answer nobody
// gave. Yes is the default button. It blocks no other window: whoever shows
// it decides what stays usable meanwhile (see CContinueQuestion).
#include "platform/basic_types.h"

#include <QMessageBox>

class CQuestionBox : public QMessageBox
{
    Q_OBJECT
public:
    CQuestionBox(QWidget* pParent, const QString& strCaption, const QString& strText);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
};
