#include "ui/AboutDlg.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QPushButton>

CAboutDlg::CAboutDlg()
    : QDialog(nullptr)
{
    BuildDialogFromTemplate(this, IDD_ABOUTBOX);
    if (QPushButton* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
