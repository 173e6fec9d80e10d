#pragma once
// A session message bus of the test's own and a stand-in notification
// service on it, for tests of what the program hands to the desktop.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QVariantList>

#include <mutex>
#include <vector>

// Starts a bus with dbus-run-session and points this process's
// DBUS_SESSION_BUS_ADDRESS at it. A process takes its session bus once, so
// this must come before anything in the process uses the session bus. The
// bus ends with the object.
class CTestSessionBus
{
public:
    CTestSessionBus();
    ~CTestSessionBus();
    CTestSessionBus(const CTestSessionBus&) = delete;
    CTestSessionBus& operator=(const CTestSessionBus&) = delete;

    bool IsRunning() const { return !m_strAddress.isEmpty(); }
    const QString& Address() const { return m_strAddress; }

private:
    QProcess m_session;
    QString m_strAddress;
};

// The notification service as a desktop offers it: the well-known name
// org.freedesktop.Notifications on a connection of its own (so a call to it
// crosses the bus), answering Notify with a fresh id (or, for a notice that
// replaces one it knows, that one's id) and keeping every call. It can play
// the user's click on a notice and its closing, as signals on the bus.
class CNotificationStandIn : public QDBusVirtualObject
{
public:
    struct CALL
    {
        QString strMember;
        QString strSignature;
        QVariantList args;
    };

    explicit CNotificationStandIn(const QString& strAddress);
    ~CNotificationStandIn() override;

    // TRUE once the name and the object are registered.
    bool IsRegistered() const { return m_bRegistered; }
    // Gives the name up, as a session without the service has none.
    void Unregister();

    // Handles events until at least nCount calls have come or nMilliseconds
    // have passed; returns the calls that came.
    std::vector<CALL> WaitForCalls(size_t nCount, int nMilliseconds);
    std::vector<CALL> Calls() const;

    // The user chose action strAction of notice nId: ActivationToken with
    // strToken first when it is not empty, as a service of version 1.2 does,
    // then ActionInvoked.
    void EmitAction(unsigned nId, const QString& strAction, const QString& strToken);
    // Notice nId was closed (nReason: 1 expired, 2 dismissed, 3 by a call).
    void EmitClosed(unsigned nId, unsigned nReason);

    QString introspect(const QString& strPath) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString m_strConnectionName;
    QDBusConnection m_connection;
    bool m_bRegistered = false;
    mutable std::mutex m_lock;
    std::vector<CALL> m_calls;
    unsigned m_nNextId = 1;
};
