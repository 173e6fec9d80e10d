#include "ui/BuildNotice.h"

#include "platform/desktop/desktop_notice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace {

void AlertWindow(QWidget* pWindow)
{
    // 0: the mark stays until the window is activated.
    QApplication::alert(pWindow, 0);
}

PFNALERTWINDOW g_pfnAlert = AlertWindow;

} // namespace

PFNALERTWINDOW SetAlertWindowHook(PFNALERTWINDOW pfnAlert)
{
    const PFNALERTWINDOW pfnOld = g_pfnAlert;
    g_pfnAlert = pfnAlert != nullptr ? pfnAlert : AlertWindow;
    return pfnOld;
}

BOOL NoticeBuildEnded(QWidget* pWindow, const QString& strProject, const QString& strSummary)
{
    if (pWindow == nullptr || pWindow->isActiveWindow())
        return FALSE;
    g_pfnAlert(pWindow);

    DESKTOPNOTICE notice;
    notice.strApplication = "Forgekit";
    // The program's desktop entry, whose icon is installed under the same
    // name; empty where main() gave none (in tests).
    notice.strDesktopEntry = QGuiApplication::desktopFileName().toStdString();
    notice.strIcon = notice.strDesktopEntry;
    notice.strSummary = strProject.isEmpty() ? notice.strApplication : strProject.toStdString();
    notice.strBody = strSummary.toStdString();
    ShowDesktopNotice(notice);
    return TRUE;
}
