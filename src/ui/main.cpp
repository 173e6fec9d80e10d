#include "ui/MainApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("forgekit"));
    theApp.InitInstance();
    return 0;
}
