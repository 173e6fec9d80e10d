// The desktop notice through the freedesktop notification service on the
// session's message bus.
#include "platform/desktop/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
const char kDefaultAction[] = "default";

QString FromUtf8(const std::string& str)
{
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

} // namespace

CDesktopNotifier::CDesktopNotifier(QObject* pParent) : QObject(pParent) {}

CDesktopNotifier::~CDesktopNotifier() = default;

BOOL CDesktopNotifier::Show(const DESKTOPNOTICE& notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return FALSE;
    if (!m_bListening) {
        // The service's signals go to every client; each carries the id of
        // its notice, so only this object's are taken.
        bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
        bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("ActivationToken"), this, SLOT(OnActivationToken(uint, QString)));
        bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
        m_bListening = true;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!notice.strDesktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), FromUtf8(notice.strDesktopEntry));
    QStringList actions;
    if (!notice.strActionLabel.empty())
        actions << QLatin1String(kDefaultAction) << FromUtf8(notice.strActionLabel);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout): in place of the notice shown before, if any, with the
    // server's own time-out (-1).
    call << FromUtf8(notice.strApplication) << m_nShownId << FromUtf8(notice.strIcon) << FromUtf8(notice.strSummary)
         << FromUtf8(notice.strBody) << actions << hints << -1;
    // The answer, the notice's id, arrives later; nothing waits for it, and
    // a missing service costs nothing more than an error answer nobody reads.
    QDBusPendingCallWatcher* pWatcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pDone) {
        const QDBusPendingReply<uint> reply = *pDone;
        if (!reply.isError())
            m_nShownId = reply.value();
        pDone->deleteLater();
    });
    return TRUE;
}

void CDesktopNotifier::OnActivationToken(uint nId, const QString& strToken)
{
    if (nId != 0 && nId == m_nShownId)
        m_mapTokens[nId] = strToken;
}

void CDesktopNotifier::OnActionInvoked(uint nId, const QString& strAction)
{
    if (nId == 0 || nId != m_nShownId || strAction != QLatin1String(kDefaultAction))
        return;
    QString strToken;
    const auto it = m_mapTokens.find(nId);
    if (it != m_mapTokens.end()) {
        strToken = it->second;
        m_mapTokens.erase(it);
    }
    emit activated(strToken);
}

void CDesktopNotifier::OnClosed(uint nId, uint /*nReason*/)
{
    m_mapTokens.erase(nId);
    // A closed notice cannot be replaced: the next one is new.
    if (nId == m_nShownId)
        m_nShownId = 0;
}
