// The program's one icon in the tray, on whichever kind of tray the desktop has: our
// StatusNotifierItem where a watcher with a host takes it, Qt's icon (XEmbed)
// otherwise, never both. It says whether an icon is known to be shown and asks for
// the window back; it never reaches into the window. No bus call waits for an answer.
#pragma once

#include "TrayClicks.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class StatusNotifierItem;
class QDBusMessage;

class TrayPresence : public QObject {
    Q_OBJECT
public:
    // How long the bus or a watcher may take to answer before it counts as absent.
    static constexpr int kAnswerMs = 3000;

    TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent = nullptr,
                 int answerMs = kAnswerMs);
    ~TrayPresence() override;

    // An icon is known to be shown: hiding the window leaves a way back.
    bool usable() const;
    // Still finding out which icon can be shown: usable() may soon change.
    bool settling() const;
    // Both icons off, for the program's end; nothing waits for the bus.
    void withdraw();
    // Qt's icon may be made from now on. Making it talks to the X server and the tray
    // for some milliseconds, which the start spends on the window and the first
    // request instead; until then only our item can show.
    void releaseQtIcon();

    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }
    // Qt's icon, made only once Qt's own tray check can no longer stall on the bus
    // or pick the bus itself: null until then, and where the platform is not X11.
    QSystemTrayIcon* qtIcon() const { return m_qtIcon; }
    bool itemShown() const { return m_item == Item::Shown; }

signals:
    // The user asked for the window back (a double click, or two activations).
    void restoreRequested();
    // usable() or settling() may have changed.
    void changed();

private:
    enum class Bus {
        Unknown,  // waiting for the bus to say whether a watcher is there
        Answered, // the bus answers, so Qt's own tray check will not hang on it
        Silent,   // the bus did not answer in time; asked again without a bound
        None,     // no session bus
    };
    enum class Item {
        Off,    // not offered: no watcher, none that answers, no host, or refused
        Asking, // its bus name requested and the watcher asked to take it
        Shown,  // the watcher took it and a host shows it
    };

    void askForWatcher(int timeoutMs);
    // Bounded (timeoutMs >= 0) while the choice waits for it; unbounded for a late watcher.
    void askForHost(int timeoutMs);
    void offerItem();
    void withdrawItem();
    void watcherOwnerChanged(const QString& newOwner);
    void clicked(TrayClicks::Kind kind);
    bool qtIconMayBeMade() const;
    void update();
    // Sends `call` and runs `done` with its reply, unless the watcher changed meanwhile.
    void ask(const QDBusMessage& call, int timeoutMs,
             const std::function<void(const QDBusMessage&)>& done);

private slots:
    void hostRegistered();
    void hostUnregistered();
    void xembedTrayChanged();

private:
    QIcon m_icon;
    QString m_toolTip;
    int m_answerMs;
    QDBusConnection m_bus;
    Bus m_busState = Bus::Unknown;
    Item m_item = Item::Off;
    bool m_watcherPresent = false;
    bool m_watcherSilent = false;
    bool m_hostShown = false; // the watcher says a host shows items
    bool m_hostPending = false;
    bool m_refused = false;
    bool m_qtIconReleased = false;
    int m_generation = 0; // one per watcher owner: replies of earlier ones are stale
    int m_offers = 0;
    QString m_itemName;
    StatusNotifierItem* m_notifierItem = nullptr;
    QSystemTrayIcon* m_qtIcon = nullptr;
    TrayClicks m_clicks;
    bool m_lastUsable = false;
    bool m_lastSettling = true;
};
