/*
 * Gives a test a session bus and a notification service whose traffic it can inspect.
 * CTestSessionBus runs the bus under a child process, reads the address from its output and puts
 * it in the environment; CNotificationStandIn connects to an address it is given. Calls arrive in
 * handleMessage, which records and answers them, and WaitForCalls and Calls read the record under
 * the same mutex. A constructor that fails just returns, so IsRunning and IsRegistered tell
 * whether the objects are usable.
 */
#include "session_bus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

// The early returns leave m_strAddress empty, which IsRunning reports as FALSE, and leave the
// environment variable as it was.
CTestSessionBus::CTestSessionBus()
{
    // The shell prints the bus address and then waits for its standard input
    // to close; when it ends, dbus-run-session ends the bus.
    m_session.start(QStringLiteral("dbus-run-session"),
                    { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null") });
    if (!m_session.waitForStarted(10000))
        return;
    QByteArray line;
    QDeadlineTimer deadline(10000);
    // The address may come in pieces, so output is gathered up to the newline. One deadline covers
    // all the waits together; a child that ends early stops the loop at once.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (m_session.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            line += m_session.readAllStandardOutput();
        else if (m_session.state() != QProcess::Running)
            break;
    }
    const QByteArray address = line.left(line.indexOf('\n')).trimmed();
    if (address.isEmpty())
        return;
    m_strAddress = QString::fromUtf8(address);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

CTestSessionBus::~CTestSessionBus()
{
    if (m_session.state() == QProcess::NotRunning)
        return;
    // End of input ends cat, which has taken the shell's place, and with it the bus. Killing is
    // only for a child that has not ended after 10 s.
    m_session.closeWriteChannel();
    if (!m_session.waitForFinished(10000)) {
        m_session.kill();
        m_session.waitForFinished(5000);
    }
}

namespace {

int g_nStandIns = 0;

} // namespace

CNotificationStandIn::CNotificationStandIn(const QString& strAddress)
    : m_strConnectionName(QStringLiteral("notification-stand-in-%1").arg(++g_nStandIns))
    , m_connection(QDBusConnection::connectToBus(strAddress, m_strConnectionName))
{
    if (!m_connection.isConnected())
        return;
    // The object is registered before the name, so a caller that finds the service also finds its
    // object.
    m_bRegistered = m_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
        && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

CNotificationStandIn::~CNotificationStandIn()
{
    Unregister();
    QDBusConnection::disconnectFromBus(m_strConnectionName);
}

// Calling it twice is harmless, as the flag is cleared at the end. The connection stays open, and
// the recorded calls are kept.
void CNotificationStandIn::Unregister()
{
    if (!m_bRegistered)
        return;
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bRegistered = false;
}

std::vector<CNotificationStandIn::CALL> CNotificationStandIn::WaitForCalls(size_t nCount, int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    // Processing events lets calls addressed to this object be delivered; the short sleep keeps
    // the loop from spinning. The result can hold more than nCount calls, or fewer after a
    // timeout.
    while (Calls().size() < nCount && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return Calls();
}

std::vector<CNotificationStandIn::CALL> CNotificationStandIn::Calls() const
{
    // Returns a copy made under the lock, so the caller can go through it while further calls are
    // added.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

QString CNotificationStandIn::introspect(const QString&) const
{
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"Notify\">"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/>"
        "</method></interface>");
}

bool CNotificationStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() != QLatin1String("org.freedesktop.Notifications"))
        return false;
    unsigned nId = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back({ message.member(), message.signature(), message.arguments() });
        const QVariantList args = message.arguments();
        // Only Notify carries an id to replace, as its second argument. With ids 1 and 2 given
        // out, m_nNextId is 3: replacing 2 answers 2, while 0 or 7 answers the fresh id 3.
        const unsigned nReplaces = message.member() == QLatin1String("Notify") && args.size() > 1 ? args[1].toUInt() : 0;
        if (nReplaces != 0 && nReplaces < m_nNextId)
            nId = nReplaces;
        else
            nId = m_nNextId++;
    }
    // The lock is released before sending. The id stays unsigned so that it travels as the D-Bus
    // type u that introspect declares.
    if (message.isReplyRequired())
        connection.send(message.createReply(QVariantList { QVariant::fromValue(nId) }));
    return true;
}

void CNotificationStandIn::EmitAction(unsigned nId, const QString& strAction, const QString& strToken)
{
    const QString strPath = QStringLiteral("/org/freedesktop/Notifications");
    const QString strInterface = QStringLiteral("org.freedesktop.Notifications");
    if (!strToken.isEmpty()) {
        QDBusMessage token = QDBusMessage::createSignal(strPath, strInterface, QStringLiteral("ActivationToken"));
        token << nId << strToken;
        m_connection.send(token);
    }
    QDBusMessage action = QDBusMessage::createSignal(strPath, strInterface, QStringLiteral("ActionInvoked"));
    action << nId << strAction;
    m_connection.send(action);
}

void CNotificationStandIn::EmitClosed(unsigned nId, unsigned nReason)
{
    QDBusMessage closed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("NotificationClosed"));
    closed << nId << nReason;
    m_connection.send(closed);
}
