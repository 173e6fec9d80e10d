#pragma once
// The About box: template 100, with the application icon, the version line
// and OK. It keeps no state. It is shown without a modal loop of its own, so
// a build that runs meanwhile keeps reading its child's output and "&Stop"
// keeps working; OK, Enter and Esc close it.
#include <QDialog>

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    // With a parent the box stays above it, and is not blocked while the
    // parent runs modally.
    explicit CAboutDlg(QWidget* pParent = nullptr);
    ~CAboutDlg() override;
};
