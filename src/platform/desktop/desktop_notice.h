#pragma once
// A notice on the user's desktop: a short message that the desktop shows
// apart from any window, for a user who is looking elsewhere. Clicking it
// brings the program back; a newer notice takes the place of the one before
// instead of piling up. The way to the desktop is the implementation's
// business.
#include "platform/basic_types.h"

#include <QObject>
#include <QString>

#include <map>
#include <string>

struct DESKTOPNOTICE
{
    std::string strApplication;  // the program's name as people know it
    std::string strIcon;         // an icon name of the desktop's icon theme; may be empty
    std::string strDesktopEntry; // the program's desktop entry, without ".desktop"; may be empty
    std::string strSummary;      // the notice's one-line title
    std::string strBody;         // the text below it; may be empty
    std::string strActionLabel;  // the label of its default action (a click on it); empty: none
};

// One program's notices. Each Show replaces the notice this object showed
// before, while the desktop still shows it.
class CDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit CDesktopNotifier(QObject* pParent = nullptr);
    ~CDesktopNotifier() override;

    // Hands the notice to the desktop's notification service and returns at
    // once, without waiting for the service or for an answer. TRUE when it
    // was handed on; FALSE when there is no desktop session to hand it to. A
    // session without a notification service drops it. Writes nothing to any
    // output, whatever becomes of the notice. User-interface thread only.
    BOOL Show(const DESKTOPNOTICE& notice);

    // The id the service gave the notice shown last, while it is shown; 0
    // before the answer came, after it was closed, and without a service.
    unsigned ShownId() const { return m_nShownId; }

signals:
    // The user chose the shown notice's default action (clicked it).
    // strActivationToken is what the service handed over to let the window
    // take the focus; empty when it gave none.
    void activated(const QString& strActivationToken);

private slots:
    void OnActionInvoked(uint nId, const QString& strAction);
    void OnActivationToken(uint nId, const QString& strToken);
    void OnClosed(uint nId, uint nReason);

private:
    bool m_bListening = false;
    unsigned m_nShownId = 0;
    // Per notice, the token that comes just before its action.
    std::map<unsigned, QString> m_mapTokens;
};
