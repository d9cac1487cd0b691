// Our icon in an XEmbed tray (the system tray protocol over X11): a small window
// that asks whatever tray owns the selection to take it in, and counts as shown
// only once a tray has reparented it. It asks nobody on the session bus, so no
// watcher, however silent, can hold it; it follows trays that come, go or restart
// through the X server's notices, and never looks on its own.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractNativeEventFilter;
class QWidget;

class XEmbedIcon : public QObject {
    Q_OBJECT
public:
    XEmbedIcon(const QIcon& icon, const QString& toolTip, QObject* parent = nullptr);
    ~XEmbedIcon() override;

    // Up: docked in the tray that owns the selection, now or once one does. Down: gone.
    void setUp(bool up);

signals:
    // A tray took the icon in, or let it go.
    void embeddedChanged(bool embedded);
    // A press, release or double click on the icon, as TrayClicks' kinds.
    void pressed(int button);
    void doubleClicked();

private:
    friend class ReparentFilter;
    // Asks the server who owns the tray's selection, and docks anew where that changed.
    void look();
    void lookLater();
    void dock(unsigned long tray);
    void undock();
    void reparented(unsigned long window, unsigned long parent);
    void setEmbedded(bool embedded);

    QIcon m_icon;
    QString m_toolTip;
    bool m_up = false;
    bool m_embedded = false;
    bool m_lookPending = false;    // a look is queued: more notices add none
    unsigned long m_tray = 0;      // the tray's window that the icon was offered to
    unsigned long m_selection = 0; // the atom of the tray's selection on our screen
    unsigned long m_manager = 0;   // the atom of a new tray's announcement
    QPointer<QWidget> m_widget;
    std::unique_ptr<QAbstractNativeEventFilter> m_filter;
};
