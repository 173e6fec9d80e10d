#pragma once
// The About box: template 100, with the application icon, the version line
// and OK. It keeps no state; one lives for one modal run.
#include <QDialog>

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    CAboutDlg();
    ~CAboutDlg() override;
};
