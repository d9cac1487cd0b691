// A tray icon of our own on the StatusNotifierItem protocol: Qt settles on its tray
// backend once per run, so a panel that starts or restarts later would never see
// Qt's icon, and Qt's item is titled by the program's file name.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    StatusNotifierItem(const QIcon& icon, QString title, QObject* parent);
    ~StatusNotifierItem() override;
    // Asks the session's watcher to take the item; false when there is no bus.
    bool registerWithWatcher();
    // Asked for and not refused: the host has it, or is about to.
    bool usable() const { return !m_service.isEmpty() && !m_failed; }

    // What the host shows and asks for; the D-Bus adaptor reads these.
    QString title() const { return m_title; }
    const QIcon& icon() const { return m_icon; }
    void activate() { emit activated(); }

signals:
    // The host's activation (a click); the caller pairs them into double clicks.
    void activated();
    void registrationFailed();

private:
    QIcon m_icon;
    QString m_title;
    QString m_service;
    bool m_failed = false;
};
