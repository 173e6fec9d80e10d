#include "ui/BuildNotice.h"

#include "exec/BuildReport.h"
#include "platform/desktop/desktop_notice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDefaultThresholdSeconds = 10.0;
const char kNotifierName[] = "buildNotifier";

void AlertWindow(QWidget* pWindow)
{
    // 0: the mark stays until the window is activated.
    QApplication::alert(pWindow, 0);
}

PFNALERTWINDOW g_pfnAlert = AlertWindow;

// Brings the window back for the user who clicked its notice. On Wayland a
// window may take the focus only with a token from the one that had it (the
// notification service): Qt's Wayland platform uses the one it finds in
// XDG_ACTIVATION_TOKEN for the next activation.
void BringBack(QWidget* pWindow, const QString& strToken)
{
    if (!strToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", strToken.toUtf8());
    if (pWindow->isMinimized())
        pWindow->showNormal();
    pWindow->raise();
    pWindow->activateWindow();
}

// The window's notifier, made with it on its first notice: each notice of
// the window replaces the one before.
CDesktopNotifier* NotifierOf(QWidget* pWindow)
{
    CDesktopNotifier* pNotifier = pWindow->findChild<CDesktopNotifier*>(QLatin1String(kNotifierName),
                                                                       Qt::FindDirectChildrenOnly);
    if (pNotifier != nullptr)
        return pNotifier;
    pNotifier = new CDesktopNotifier(pWindow);
    pNotifier->setObjectName(QLatin1String(kNotifierName));
    QObject::connect(pNotifier, &CDesktopNotifier::activated, pWindow,
                     [pWindow](const QString& strToken) { BringBack(pWindow, strToken); });
    return pNotifier;
}

} // namespace

PFNALERTWINDOW SetAlertWindowHook(PFNALERTWINDOW pfnAlert)
{
    const PFNALERTWINDOW pfnOld = g_pfnAlert;
    g_pfnAlert = pfnAlert != nullptr ? pfnAlert : AlertWindow;
    return pfnOld;
}

double NoticeThresholdSeconds()
{
    const char* pszValue = std::getenv("FORGEKIT_NOTIFY_AFTER");
    if (pszValue == nullptr || *pszValue == '\0')
        return kDefaultThresholdSeconds;
    char* pszEnd = nullptr;
    const double dValue = std::strtod(pszValue, &pszEnd);
    if (*pszEnd != '\0' || !std::isfinite(dValue) || dValue < 0)
        return kDefaultThresholdSeconds;
    return dValue;
}

bool BuildDeservesNotice(const BUILDSUMMARY& summary, double dThreshold)
{
    if (summary.bAnyStepFailed && !summary.bStopped)
        return true;
    return summary.nMilliseconds >= dThreshold * 1000.0;
}

BOOL NoticeBuildEnded(QWidget* pWindow, const QString& strProject, const BUILDSUMMARY& summary)
{
    if (pWindow == nullptr || pWindow->isActiveWindow())
        return FALSE;
    g_pfnAlert(pWindow);
    if (!BuildDeservesNotice(summary, NoticeThresholdSeconds()))
        return FALSE;

    DESKTOPNOTICE notice;
    notice.strApplication = "Forgekit";
    // The program's desktop entry, whose icon is installed under the same
    // name; empty where main() gave none (in tests).
    notice.strDesktopEntry = QGuiApplication::desktopFileName().toStdString();
    notice.strIcon = notice.strDesktopEntry;
    notice.strSummary = strProject.isEmpty() ? notice.strApplication : strProject.toStdString();
    notice.strBody = FormatSummaryText(summary);
    notice.strActionLabel = "Show Forgekit";
    return NotifierOf(pWindow)->Show(notice);
}
