// The program's one icon in the tray, on whichever kind of tray the desktop has: our
// StatusNotifierItem where a watcher with a host takes it, our XEmbed icon
// otherwise, never both. TrayChoice decides; this object only puts its questions
// to the bus and carries out its steps. It says whether an icon is known to be
// shown and asks for the window back; it never reaches into the window. No bus
// call waits for an answer.
#pragma once

#include "desktop/Desktop.h"
#include "desktop/TrayChoice.h"
#include "desktop/TrayClicks.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class StatusNotifierItem;
class XEmbedIcon;
class QDBusMessage;

class TrayPresence : public Tray, protected QDBusContext {
    Q_OBJECT
public:
    // `answerMs`: how long the bus or a watcher may take to answer before it counts
    // as absent.
    TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent, int answerMs);
    ~TrayPresence() override;

    bool usable() const override { return m_choice.usable(); }
    bool settling() const override { return m_choice.settling(); }
    void withdraw() override;
    // Docking the XEmbed icon talks to the X server and the tray for some
    // milliseconds, which the start spends on the window and the first request
    // instead; until then only our item can show.
    void releaseXEmbedIcon() override;

    QIcon icon() const override { return m_icon; }
    QString toolTip() const override { return m_toolTip; }
    // The XEmbed icon, made only where XEmbed trays exist (X11): null elsewhere.
    XEmbedIcon* xembedIcon() const { return m_xembed; }

private:
    void take(TrayChoice::Fact fact);
    void askForWatcher(int timeoutMs);
    void askForHost(int timeoutMs);
    void offerItem();
    void releaseItemName();
    void watcherOwnerChanged(const QString& newOwner);
    void clicked(TrayClicks::Kind kind);
    // Sends `call` and runs `done` with its reply, unless the watcher changed meanwhile.
    void ask(const QDBusMessage& call, int timeoutMs,
             const std::function<void(const QDBusMessage&)>& done);

private slots:
    void hostSignal();
    // The watcher's StatusNotifierItemUnregistered: counts only from the watcher's
    // owner, and only for our item.
    void itemUnregistered(const QString& service);

private:
    QIcon m_icon;
    QString m_toolTip;
    int m_answerMs;
    QDBusConnection m_bus;
    TrayChoice m_choice;
    int m_generation = 0;   // one per watcher owner: replies of earlier ones are stale
    QString m_watcherOwner; // its unique name on the bus, once known
    int m_offers = 0;
    QString m_itemName;
    StatusNotifierItem* m_notifierItem = nullptr;
    XEmbedIcon* m_xembed = nullptr;
    TrayClicks m_clicks;
    bool m_lastUsable = false;
    bool m_lastSettling = true;
};
