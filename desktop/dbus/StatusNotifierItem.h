// The item that a StatusNotifierItem host shows: its properties and its calls, as
// the D-Bus adaptor exports them. Offering it to a watcher is TrayPresence's work.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    StatusNotifierItem(const QIcon& icon, QString title, QObject* parent);

    // What the host shows and asks for; the D-Bus adaptor reads these.
    QString title() const { return m_title; }
    const QIcon& icon() const { return m_icon; }
    void activate() { emit activated(); }
    void secondaryActivate() { emit secondaryActivated(); }

signals:
    // The host's Activate: the user's primary click on the item.
    void activated();
    // The host's SecondaryActivate (a middle click), which the caller pairs into
    // double clicks.
    void secondaryActivated();

private:
    QIcon m_icon;
    QString m_title;
};
