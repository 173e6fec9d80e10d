// The desktop notice through the freedesktop notification service on the
// session's message bus.
#include "platform/desktop/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace {

QString FromUtf8(const std::string& str)
{
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

} // namespace

BOOL ShowDesktopNotice(const DESKTOPNOTICE& notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return FALSE;

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!notice.strDesktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), FromUtf8(notice.strDesktopEntry));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout): a new notice (id 0), no actions, the server's own
    // time-out (-1).
    call << FromUtf8(notice.strApplication) << 0u << FromUtf8(notice.strIcon) << FromUtf8(notice.strSummary)
         << FromUtf8(notice.strBody) << QStringList() << hints << -1;
    // Sent without waiting for the answer: a method call sent this way asks
    // for no reply, so a missing service costs nothing and says nothing.
    return bus.send(call) ? TRUE : FALSE;
}
