#include "ui/AboutDlg.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* pParent)
    : QDialog(pParent)
{
    BuildDialogFromTemplate(this, IDD_ABOUTBOX);
    setModal(false);
    // OK is the template's default button, so Enter closes the box too.
    if (QPushButton* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
