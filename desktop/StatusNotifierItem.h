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

signals:
    // The host's activation (a click); the caller pairs them into double clicks.
    void activated();

private:
    QIcon m_icon;
    QString m_title;
};
